// The finished SVG of an icon as markup, made once per name: a table row draws the same icon
// fifty times, and markup that already holds the SVG leaves refresh_chrome nothing to replace.
// The result is the very element refresh_chrome would put in place of the placeholder.
import { icon_svg } from "../core/icons";

const made = new Map<string, string>();

export function icon_markup(name: string): string {
  let markup = made.get(name);
  if (markup === undefined) {
    markup = icon_svg(name)?.outerHTML ?? `<i data-lucide="${name}"></i>`;
    made.set(name, markup);
  }
  return markup;
}
