// The brand kit's one-at-a-time downloads and its clipboard copies.
//   run_kit_task(button, task)   runs a download with the shared busy state (kit_export_in_flight)
//   copy_to_clipboard(text)      writes the text to the clipboard and says so in a toast
import { refresh_chrome } from "../../core/chrome";
import { escape_html } from "../../html/escape";
import { brand_state } from "../state";
import { error_message, show_toast } from "../../core/toasts";
import { localize } from "../../i18n/index";

/** Marks every button that a running kit task disables. */
export const KIT_BUTTON_SELECTOR = "[data-kit]";

function set_kit_buttons_disabled(disabled: boolean): void {
  for (const button of Array.from(document.querySelectorAll<HTMLButtonElement>(KIT_BUTTON_SELECTOR))) {
    button.disabled = disabled;
  }
}

function preparing_markup(): string {
  return `<i data-lucide="loader-circle"></i><span>${escape_html(localize("Préparation…", "Preparing…"))}</span>`;
}

export async function run_kit_task(button: HTMLElement | null, task: () => Promise<void>): Promise<void> {
  // A click that reaches us while a task runs (the buttons are disabled, but a click may be queued) is dropped.
  if (brand_state.kit_export_in_flight) return;
  brand_state.kit_export_in_flight = true;
  set_kit_buttons_disabled(true);
  const saved = button?.innerHTML ?? null;
  if (button) {
    button.innerHTML = preparing_markup();
    button.setAttribute("aria-busy", "true");
    refresh_chrome(button);
  }
  try {
    await task();
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    brand_state.kit_export_in_flight = false;
    if (button && saved !== null) {
      button.innerHTML = saved;
      button.removeAttribute("aria-busy");
    }
    set_kit_buttons_disabled(false);
    refresh_chrome();
  }
}

export async function copy_to_clipboard(text: string): Promise<void> {
  try {
    if (!navigator.clipboard) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
  } catch {
    show_toast(localize("Copie impossible : sélectionnez le texte.", "Copy failed: select the text."), true, true);
    return;
  }
  show_toast(localize("Copié dans le presse-papiers.", "Copied to clipboard."), false, true);
}
