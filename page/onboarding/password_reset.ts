// The two steps of a password reset, through the password-reset function (called directly, not
// through the reseller service client):
//   request_password_reset(form)  "Forgot password?" on the sign-in form
//   set_new_password(form)        the reset form: token from the pasted link, new password
import { current_language, localize } from "../i18n/index";
import { HEADER_API_KEY, HEADER_CONTENT_TYPE, JSON_CONTENT_TYPE, PASSWORD_RESET_URL } from "../core/routes";
import { PUBLISHABLE_KEY } from "../core/settings";
import { show_error, show_toast, error_message } from "../core/toasts";
import { input_value, while_submitting } from "./form_busy";
import { reset_token_from } from "./reset_link";
import { show_auth_screen } from "./show_auth_screen";
import { AUTH_ERROR_SELECTOR } from "./sign_in";

export const RESET_ERROR_SELECTOR = "#reset-error";

interface SetPasswordAnswer {
  ok?: unknown;
  message?: unknown;
}

function call_reset_function(body: Record<string, string>): Promise<Response> {
  return fetch(PASSWORD_RESET_URL, {
    method: "POST",
    headers: { [HEADER_API_KEY]: PUBLISHABLE_KEY, [HEADER_CONTENT_TYPE]: JSON_CONTENT_TYPE },
    body: JSON.stringify(body),
  });
}

export async function request_password_reset(form: ParentNode): Promise<void> {
  const email = input_value(form, "email").trim();
  if (email === "") {
    show_error(AUTH_ERROR_SELECTOR, localize("Entrez d’abord votre e-mail.", "Enter your email first."));
    return;
  }
  try {
    const response = await call_reset_function({ action: "request", email, lang: current_language() });
    if (!response.ok) throw new Error(localize("La demande a échoué. Réessayez plus tard.", "The request failed. Try again later."));
    show_auth_screen("reset");
    show_toast(localize(
      "Si un compte existe, un e-mail de réinitialisation sera envoyé.",
      "If an account exists, a password reset email will be sent.",
    ));
  } catch (error) {
    show_error(AUTH_ERROR_SELECTOR, error);
  }
}

async function change_password(form: ParentNode): Promise<void> {
  const token = reset_token_from(input_value(form, "reset_link"));
  if (token === null) throw new Error(localize("Collez le lien complet reçu par e-mail.", "Paste the complete link received by email."));
  const password = input_value(form, "new_password");
  if (password !== input_value(form, "confirm_password")) {
    throw new Error(localize("Les mots de passe ne correspondent pas.", "The passwords do not match."));
  }
  const response = await call_reset_function({ action: "set", token, password, lang: current_language() });
  const answer = (await response.json()) as SetPasswordAnswer | null;
  if (!response.ok || answer?.ok !== true) {
    const message = answer?.message;
    throw new Error(typeof message === "string" && message !== ""
      ? message
      : localize("Le changement a échoué. Demandez un nouveau lien.", "The change failed. Request a new link."));
  }
}

export async function set_new_password(form: HTMLFormElement): Promise<void> {
  const line = document.querySelector(RESET_ERROR_SELECTOR);
  await while_submitting(form, async () => {
    if (line) line.textContent = "";
    try {
      await change_password(form);
    } catch (error) {
      // The function words its own messages in the language it was sent: shown as they come.
      if (line) line.textContent = error_message(error);
      return;
    }
    show_auth_screen("login");
    show_toast(localize("Mot de passe changé. Connectez-vous avec le nouveau mot de passe.", "Password changed. Sign in with your new password."));
  });
}
