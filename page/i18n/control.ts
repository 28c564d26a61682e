// language_control(): the HTML of a language selector, current language selected.
// refresh_chrome gives each one its change handler and turns the globe placeholder
// into the icon.
import { escape_html } from "../html/escape";
import { current_language, LANGUAGES } from "./languages";
import { localize } from "./resolve";

export function language_control(): string {
  const current = current_language();
  const options = LANGUAGES.map(({ code, label }) =>
    `<option value="${escape_html(code)}"${code === current ? " selected" : ""}>${escape_html(label)}</option>`,
  ).join("");
  return `<label class="language-control"><span aria-hidden="true"><i data-lucide="globe"></i></span>` +
    `<select class="lang" data-language aria-label="${escape_html(localize("Langue", "Language"))}">${options}</select></label>`;
}
