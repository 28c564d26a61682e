// The change handler of every language selector: refuses while work would be lost, redraws
// in the new language and puts back what was typed on the sign-in screens.
import { apply_language, current_language, localize } from "../i18n/index";
import { show_auth_screen } from "../onboarding/show_auth_screen";
import { close_dialog } from "./dialog";
import { update_offline_banner } from "./offline";
import { state } from "./state";
import { show_toast } from "./toasts";
import { render_workspace } from "./workspace";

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

function resume_company_lookup(kept: typeof state.lookup_result): void {
  const number = document.getElementById("company-number");
  if (!(number instanceof HTMLInputElement) || number.value === "") return;
  if (kept) {
    state.lookup_result = kept;
    const status = document.getElementById("lookup-status");
    if (status) status.textContent = `${localize("Entreprise reconnue", "Company found")} · ${String(kept.source ?? "")}`;
    return;
  }
  // The lookup had not answered yet: start it again for the number the user typed.
  number.dispatchEvent(new Event("input", { bubbles: true }));
}

export function on_language_change(select: HTMLSelectElement): void {
  if (state.activation_in_progress || state.form_dirty) {
    select.value = current_language();
    show_toast(
      localize("Terminez ou enregistrez le formulaire avant de changer de langue.", "Finish or save the form before changing language."),
      true,
    );
    return;
  }
  const signed_out = state.member === null;
  const recorded = signed_out ? record_inputs() : [];
  const kept_lookup = signed_out ? state.lookup_result : null;

  apply_language(select.value);
  close_dialog();

  if (state.member) render_workspace();
  else show_auth_screen(state.auth_screen);

  restore_inputs(recorded);
  if (signed_out && state.auth_screen === "signup") resume_company_lookup(kept_lookup);
  update_offline_banner();
}
