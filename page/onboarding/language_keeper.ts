// What a change of language keeps on the signed-out screens: the values typed in their forms and
// the company lookup of the sign-up form (registered with the frame by install_onboarding).
import { state } from "../core/state";
import type { RestoreInput } from "../core/language_change";
import { found_text, LOOKUP_FIELD_ID, LOOKUP_STATUS_ID } from "./company_lookup";
import { onboarding_state } from "./state";

/** The forms of the sign-in screens whose typed values survive a change of language. */
export const KEPT_FORM_IDS = ["signup", "login", "reset"] as const;

interface RecordedInput {
  name: string;
  id: string;
  form_id: string;
  value: string;
  checked: boolean;
}

function record_inputs(): RecordedInput[] {
  const recorded: RecordedInput[] = [];
  for (const form_id of KEPT_FORM_IDS) {
    const form = document.getElementById(form_id);
    if (!form) continue;
    for (const input of Array.from(form.querySelectorAll("input"))) {
      recorded.push({ name: input.name, id: input.id, form_id, value: input.value, checked: input.checked });
    }
  }
  return recorded;
}

function find_input(entry: RecordedInput): HTMLInputElement | null {
  if (entry.id) {
    const element = document.getElementById(entry.id);
    return element instanceof HTMLInputElement ? element : null;
  }
  const form = document.getElementById(entry.form_id);
  if (!form || !entry.name) return null;
  return Array.from(form.querySelectorAll("input")).find((input) => input.name === entry.name) ?? null;
}

function restore_inputs(recorded: readonly RecordedInput[]): void {
  for (const entry of recorded) {
    const input = find_input(entry);
    if (!input) continue;
    input.value = entry.value;
    input.checked = entry.checked;
  }
}

function resume_company_lookup(kept: typeof onboarding_state.lookup_result): void {
  const number = document.getElementById(LOOKUP_FIELD_ID);
  if (!(number instanceof HTMLInputElement) || number.value === "") return;
  if (kept) {
    onboarding_state.lookup_result = kept;
    const status = document.getElementById(LOOKUP_STATUS_ID);
    if (status) status.textContent = found_text(kept.source);
    return;
  }
  // The lookup had not answered yet: start it again for the number the user typed.
  number.dispatchEvent(new Event("input", { bubbles: true }));
}

/** Before the redraw: without a member, records the forms and the lookup found. */
export function keep_signed_out_input(): RestoreInput | void {
  if (state.member !== null) return;
  const recorded = record_inputs();
  const kept_lookup = onboarding_state.lookup_result;
  return () => {
    restore_inputs(recorded);
    if (onboarding_state.auth_screen === "signup") resume_company_lookup(kept_lookup);
  };
}
