// Test support for driving the onboarding forms as a user does.
import type { FakeService } from "./service";

export function input(selector: string): HTMLInputElement {
  const element = document.querySelector<HTMLInputElement>(selector);
  if (!element) throw new Error(`no input ${selector}`);
  return element;
}

/** Sets the value and fires the input event the page listens to. */
export function type(selector: string, value: string): void {
  const field = input(selector);
  field.value = value;
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

export function submit(form_selector: string): void {
  const form = document.querySelector<HTMLFormElement>(form_selector);
  if (!form) throw new Error(`no form ${form_selector}`);
  form.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
}

export function click(selector: string): void {
  const element = document.querySelector<HTMLElement>(selector);
  if (!element) throw new Error(`no element ${selector}`);
  element.click();
}

export function text_of(selector: string): string | null {
  return document.querySelector(selector)?.textContent ?? null;
}

export function choose_language(code: string): void {
  const select = document.querySelector<HTMLSelectElement>("select[data-language]");
  if (!select) throw new Error("no language selector");
  select.value = code;
  select.dispatchEvent(new Event("change"));
}

/** The company fields of a form by name, with their values. */
export function company_values(form_selector: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const field of Array.from(document.querySelectorAll<HTMLInputElement>(`${form_selector} .company-details input`))) {
    values[field.name] = field.value;
  }
  return values;
}

export const TYPED_PROFILE = {
  legal_name: "Garage Nord SARL",
  trade_name: "Garage Nord",
  address: "1 rue du Port",
  postal_code: "59000",
  city: "Lille",
  country: "FR",
  company_number: "912345675",
  tax_number: "FR65912345675",
  legal_representative: "Camille Durand",
  contact_name: "Alex Martin",
  email: "billing@garage-nord.fr",
  phone: "+33 3 20 00 00 00",
};

export function fill_company(form_selector: string, profile: Record<string, string> = TYPED_PROFILE): void {
  for (const [name, value] of Object.entries(profile)) type(`${form_selector} input[name="${name}"]`, value);
}

export function bodies(service: FakeService, prefix: string): unknown[] {
  return service.calls_to(prefix).map((call) => call.body);
}
