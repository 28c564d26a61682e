// Sign in: the submission of the sign-in form. A successful sign-in loads the workspace, which
// opens it or, for an account without a reseller member, continues the registration.
import { backend } from "../core/backend";
import { load_workspace } from "../core/loading";
import { state } from "../core/state";
import { show_error } from "../core/toasts";
import { input_value, while_submitting } from "./form_busy";

export const AUTH_ERROR_SELECTOR = "#auth-error";

function clear_auth_error(): void {
  const line = document.querySelector(AUTH_ERROR_SELECTOR);
  if (line) line.textContent = "";
}

export async function sign_in(form: HTMLFormElement): Promise<void> {
  await while_submitting(form, async () => {
    clear_auth_error();
    try {
      const { data, error } = await backend().auth.signInWithPassword({
        email: input_value(form, "email").trim(),
        // The password is sent exactly as typed: spaces may be part of it.
        password: input_value(form, "password"),
      });
      if (error) throw error;
      state.session = data.session;
      await load_workspace();
    } catch (error) {
      show_error(AUTH_ERROR_SELECTOR, error);
    }
  });
}
