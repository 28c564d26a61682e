// Activate (the form's submission) and Resume activation (a sale's "Resume" button). Both
// post to "/activate" under the page-wide activation flag, reload the sales page and show the
// result. A failed submission keeps the quote, the receipt, the tick and the activation id, so
// pressing the button again repeats the very same request.
import { current_language, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { refresh_chrome } from "../core/chrome";
import { load_sales } from "../core/loading";
import { ROUTES } from "../core/routes";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { error_message, show_error, show_toast } from "../core/toasts";
import { activate_button_content, activation_form, update_activate_button } from "./activation_form";
import { ACTIVATION_ERROR_SELECTOR } from "./proof_upload";
import { show_activation_result, type ActivationResult } from "./result_screen";
import { sales_state } from "./state";

export interface ActivationRequest {
  id: string;
  first_name: string;
  last_name: string;
  email: string;
  kind: string;
  plan: string;
  proof_id: string;
  transfer_date: string;
  transfer_cents: number;
  attested: true;
  terms_version: unknown;
  language: string;
}

const value_of = (form: HTMLFormElement, selector: string): string =>
  form.querySelector<HTMLInputElement | HTMLSelectElement>(selector)?.value ?? "";

/** The request body in its field order; null while the quote or the receipt is missing. */
export function activation_request_of(form: HTMLFormElement): ActivationRequest | null {
  const quote = sales_state.current_quote;
  const proof = sales_state.uploaded_proof;
  if (!quote || !proof || !sales_state.activation_id) return null;
  return {
    id: sales_state.activation_id,
    first_name: value_of(form, "#first_name").trim(),
    last_name: value_of(form, "#last_name").trim(),
    email: value_of(form, "#email").trim().toLowerCase(),
    kind: value_of(form, "#kind"),
    plan: value_of(form, 'input[name="plan"]:checked'),
    proof_id: proof.id,
    transfer_date: value_of(form, "#transfer_date"),
    transfer_cents: quote.pricing.total_cents,
    attested: true,
    terms_version: state.declaration?.version,
    language: current_language(),
  };
}

function form_controls(form: HTMLFormElement): (HTMLInputElement | HTMLSelectElement | HTMLButtonElement)[] {
  return Array.from(form.querySelectorAll<HTMLInputElement | HTMLSelectElement | HTMLButtonElement>("input, select, button"));
}

function show_busy(form: HTMLFormElement): void {
  for (const control of form_controls(form)) control.disabled = true;
  const button = form.querySelector<HTMLButtonElement>("#activate-button");
  if (button) {
    button.innerHTML = `<i data-lucide="loader-circle"></i><span>${escape_html(localize(
      "Activation et génération de la facture…", "Activating and generating invoice…"))}</span>`;
  }
  refresh_chrome(form);
}

function show_ready(form: HTMLFormElement): void {
  for (const control of form_controls(form)) control.disabled = false;
  const button = form.querySelector<HTMLButtonElement>("#activate-button");
  if (button) button.innerHTML = activate_button_content();
  update_activate_button();
  refresh_chrome(form);
}

const INTERRUPTED_HINT = (): string => localize(
  "Si la réponse a été interrompue, retrouvez cette activation dans Ventes avant de recommencer.",
  "If the response was interrupted, find this activation in Sales before starting again.",
);

export async function submit_activation(form: HTMLFormElement): Promise<void> {
  if (state.activation_in_progress) return;
  if (!form.reportValidity()) return;
  const body = activation_request_of(form);
  if (!body) return;

  state.activation_in_progress = true;
  state.form_dirty = false;
  show_busy(form);
  try {
    const result = await api_request<ActivationResult>(ROUTES.activate.path, { method: "POST", body });
    await load_sales();
    show_activation_result(result);
  } catch (error) {
    show_error(ACTIVATION_ERROR_SELECTOR, error);
    show_toast(INTERRUPTED_HINT(), true);
    state.form_dirty = true;
  } finally {
    state.activation_in_progress = false;
    const still_here = activation_form();
    if (still_here) show_ready(still_here);
  }
}

export async function resume_activation(sale_id: string): Promise<void> {
  if (is_admin(state.member)) {
    show_toast(localize("Le revendeur peut reprendre cette activation depuis son compte.",
      "The reseller can resume this activation from their account."), true);
    return;
  }
  if (state.activation_in_progress) return;
  state.activation_in_progress = true;
  try {
    const result = await api_request<ActivationResult>(ROUTES.activate.path, { method: "POST", body: { id: sale_id } });
    await load_sales();
    show_activation_result(result);
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    state.activation_in_progress = false;
  }
}

