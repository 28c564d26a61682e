// Submit registration: the submission of the sign-up form.
//   build_registration_request(form)  the request held as pending_registration
//   submit_registration(form)         sign up when signed out, then POST "/register"
import { current_language, localize } from "../i18n/index";
import { api_request } from "../core/api";
import { backend } from "../core/backend";
import { load_workspace } from "../core/loading";
import type { RegistrationRequest } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { show_error } from "../core/toasts";
import { collect_company_details } from "./company_details";
import { LOOKUP_FIELD_ID, lookup_pending } from "./company_lookup";
import { show_confirmation_screen } from "./confirmation_screen";
import { REGISTRATION_METADATA_KEY } from "./kept_registration";
import { input_value, named_input, while_submitting } from "./form_busy";
import { AUTH_ERROR_SELECTOR } from "./sign_in";
import { onboarding_state } from "./state";

export function build_registration_request(form: ParentNode): RegistrationRequest {
  const result = onboarding_state.lookup_result;
  const country = result?.country;
  return {
    profile: collect_company_details(form),
    authorized: named_input(form, "authorized")?.checked === true,
    // Without a registry answer the number says nothing the profile does not: it is not sent.
    lookup_number: result ? (form.querySelector<HTMLInputElement>(`#${LOOKUP_FIELD_ID}`)?.value.trim() ?? "") : "",
    lookup_country: result && typeof country === "string" ? country : "",
    language: current_language(),
  };
}

/** Creates the account; false when the address must be confirmed before a session exists. */
async function sign_up(form: ParentNode, request: RegistrationRequest): Promise<boolean> {
  const password = input_value(form, "new_password");
  if (password !== input_value(form, "confirm_password")) {
    throw new Error(localize("Les mots de passe ne correspondent pas.", "The passwords do not match."));
  }
  const { data, error } = await backend().auth.signUp({
    email: input_value(form, "login_email").trim(),
    password,
    options: { data: { [REGISTRATION_METADATA_KEY]: request } },
  });
  if (error) throw error;
  state.session = data.session;
  return data.session !== null;
}

export async function submit_registration(form: HTMLFormElement): Promise<void> {
  await while_submitting(form, async () => {
    const line = document.querySelector(AUTH_ERROR_SELECTOR);
    if (line) line.textContent = "";
    try {
      if (lookup_pending(form)) {
        throw new Error(localize("Attendez le résultat de la recherche.", "Wait for the company lookup to finish."));
      }
      const request = build_registration_request(form);
      onboarding_state.pending_registration = request;
      if (!state.session && !(await sign_up(form, request))) {
        show_confirmation_screen();
        return;
      }
      await api_request(ROUTES.register.path, { method: "POST", body: onboarding_state.pending_registration });
      onboarding_state.pending_registration = null;
      await load_workspace();
    } catch (error) {
      show_error(AUTH_ERROR_SELECTOR, error);
    }
  });
}
