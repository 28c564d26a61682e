// refresh_chrome: the pass that runs after every render (icons, language selectors).
import { render_icons } from "./icons";
import { on_language_change } from "./language_change";

export function refresh_chrome(root: ParentNode = document): void {
  render_icons(root);
  for (const select of Array.from(root.querySelectorAll<HTMLSelectElement>("select[data-language]"))) {
    // Assigned, not added: refresh_chrome runs after every render and must not stack handlers.
    select.onchange = () => on_language_change(select);
  }
}
