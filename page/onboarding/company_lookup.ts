// The company lookup of the sign-up form: debounced and numbered, so that only the answer to
// the latest text is used.
//   on_lookup_input(form)        every input event of #company-number
//   lookup_company(number, seq)  POST "/company" and fill the registry fields
//   not_listed(form)             "My company is not listed": manual entry
//   lookup_pending(form)         a search is still under way for a typed number
import { localize, translate_error } from "../i18n/index";
import { api_request } from "../core/api";
import type { CompanyLookupResult } from "../core/records";
import { ROUTES } from "../core/routes";
import { error_message } from "../core/toasts";
import { company_input, COMPANY_FIELDS, is_company_key, REGISTRY_FILLABLE_KEYS } from "./company_details";
import { country_prefix, lookup_text_complete } from "./lookup_text";
import { onboarding_state } from "./state";

/** Typing pauses shorter than this belong to the same number. */
export const LOOKUP_DEBOUNCE_MS = 650;

export const LOOKUP_FIELD_ID = "company-number";
export const LOOKUP_STATUS_ID = "lookup-status";
export const SIGNUP_FORM_ID = "signup";
const FAIL_CLASS = "fail";
const FILL_FLASH_CLASS = "autofill";
// The searching text is the only lookup status that carries an ellipsis, in every language.
const SEARCHING_MARK = "…";

function searching_text(): string {
  return localize("Recherche dans le registre officiel…", "Searching the official registry…");
}

export function found_text(source: unknown): string {
  return `${localize("Entreprise reconnue", "Company found")} · ${source === null || source === undefined ? "" : String(source)}`;
}

function lookup_field(root: ParentNode): HTMLInputElement | null {
  return root.querySelector<HTMLInputElement>(`#${LOOKUP_FIELD_ID}`);
}

function set_status(text: string, failed: boolean): void {
  const status = document.getElementById(LOOKUP_STATUS_ID);
  if (!status) return;
  status.textContent = text;
  status.classList.toggle(FAIL_CLASS, failed);
}

function cancel_debounce(): void {
  if (onboarding_state.debounce_timer !== null) clearTimeout(onboarding_state.debounce_timer);
  onboarding_state.debounce_timer = null;
}

/** Replays the fill flash even on a field that flashed a moment ago. */
function flash(input: HTMLElement): void {
  input.classList.remove(FILL_FLASH_CLASS);
  void input.offsetWidth;
  input.classList.add(FILL_FLASH_CLASS);
}

export function on_lookup_input(form: ParentNode): void {
  cancel_debounce();
  const text = lookup_field(form)?.value.trim() ?? "";
  onboarding_state.lookup_seq += 1;
  onboarding_state.lookup_result = null;
  for (const key of REGISTRY_FILLABLE_KEYS) {
    const input = company_input(form, key);
    if (input) input.value = "";
  }
  if (!lookup_text_complete(text)) {
    set_status(localize("Saisissez votre numéro complet.", "Enter your complete business number."), false);
    return;
  }
  set_status(searching_text(), false);
  const seq = onboarding_state.lookup_seq;
  onboarding_state.debounce_timer = setTimeout(() => {
    onboarding_state.debounce_timer = null;
    void lookup_company(text, seq);
  }, LOOKUP_DEBOUNCE_MS);
}

function fill_from(form: ParentNode, result: CompanyLookupResult): void {
  for (const [key, value] of Object.entries(result)) {
    if (typeof value !== "string" || !is_company_key(key)) continue;
    const input = company_input(form, key);
    if (!input) continue;
    input.value = value;
    flash(input);
  }
}

export async function lookup_company(number: string, seq: number): Promise<void> {
  let result: CompanyLookupResult;
  try {
    result = await api_request<CompanyLookupResult>(ROUTES.company.path, {
      method: "POST",
      body: { number },
      publicCall: true,
    });
  } catch (error) {
    if (seq !== onboarding_state.lookup_seq) return;
    // A prefixed number names its country even when no registry knows the company.
    const prefix = country_prefix(number);
    const form = document.getElementById(SIGNUP_FORM_ID);
    const country = form ? company_input(form, "country") : null;
    if (prefix && country) country.value = prefix;
    set_status(translate_error(error_message(error)), true);
    return;
  }
  if (seq !== onboarding_state.lookup_seq) return;
  onboarding_state.lookup_result = result && typeof result === "object" ? result : {};
  const form = document.getElementById(SIGNUP_FORM_ID);
  if (!form) return;
  fill_from(form, onboarding_state.lookup_result);
  set_status(found_text(onboarding_state.lookup_result.source), false);
}

export function not_listed(form: ParentNode): void {
  cancel_debounce();
  onboarding_state.lookup_seq += 1;
  onboarding_state.lookup_result = null;
  const field = lookup_field(form);
  if (field) field.value = "";
  set_status(
    localize(
      "Complétez vos informations ci-dessous. Calvora vérifiera votre entreprise manuellement.",
      "Complete the fields below. Calvora will review your company manually.",
    ),
    false,
  );
  const first = COMPANY_FIELDS[0];
  if (first) company_input(form, first.key)?.focus();
}

export function lookup_pending(form: ParentNode): boolean {
  const status = document.getElementById(LOOKUP_STATUS_ID)?.textContent ?? "";
  return status.includes(SEARCHING_MARK) && (lookup_field(form)?.value.trim() ?? "") !== "";
}
