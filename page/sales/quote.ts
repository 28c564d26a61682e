// Request quote: POST "/quote" for the form's customer, sale type and plan, once the typing has
// paused. Each request is numbered; an answer is used only while its number is the latest and
// the form is still on screen.
import { localize, translate_error } from "../i18n/index";
import { escape_html } from "../html/escape";
import { api_request } from "../core/api";
import { refresh_chrome } from "../core/chrome";
import type { QuoteRecord } from "../core/records";
import { ROUTES } from "../core/routes";
import { state } from "../core/state";
import { error_message } from "../core/toasts";
import { activation_form, update_activate_button } from "./activation_form";
import { quote_money_lines_html } from "./money_lines";
import { transfer_amount_text } from "./pricing";
import { sales_state } from "./state";

// The address rule of HTML e-mail inputs, so that the page and the browser agree on "valid".
const VALID_EMAIL =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

export function valid_email(value: string): boolean {
  return VALID_EMAIL.test(value);
}

export interface QuoteRequest {
  email: string;
  kind: string;
  plan: string;
}

export function quote_request_of(form: HTMLFormElement): QuoteRequest {
  return {
    email: form.querySelector<HTMLInputElement>("#email")?.value ?? "",
    kind: form.querySelector<HTMLSelectElement>("#kind")?.value ?? "",
    plan: form.querySelector<HTMLInputElement>('input[name="plan"]:checked')?.value ?? "",
  };
}

function quote_area(): HTMLElement | null {
  return document.getElementById("quote-output");
}

export async function request_quote(): Promise<void> {
  const form = activation_form();
  if (!form) return;
  const request = quote_request_of(form);
  if (request.email.trim() === "" || !valid_email(request.email.trim())) return;

  sales_state.quote_seq += 1;
  const seq = sales_state.quote_seq;
  const area = quote_area();
  if (area) area.innerHTML = `<p class="loading-line">${escape_html(localize("Calcul du montant…", "Calculating amount…"))}</p>`;

  try {
    const quote = await api_request<QuoteRecord>(ROUTES.quote.path, { method: "POST", body: request });
    if (seq !== sales_state.quote_seq || !activation_form()) return;
    sales_state.current_quote = quote;
    const amount = document.querySelector<HTMLInputElement>("#transfer_amount");
    if (amount) amount.value = transfer_amount_text(quote);
    const output = quote_area();
    if (output) {
      output.innerHTML = quote_money_lines_html(quote, state.catalog);
      refresh_chrome(output);
    }
  } catch (error) {
    if (seq !== sales_state.quote_seq || !activation_form()) return;
    sales_state.current_quote = null;
    const amount = document.querySelector<HTMLInputElement>("#transfer_amount");
    if (amount) amount.value = "";
    const output = quote_area();
    if (output) output.innerHTML = `<div class="error">${escape_html(translate_error(error_message(error)))}</div>`;
  } finally {
    update_activate_button();
  }
}
