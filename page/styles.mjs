// The page's style.css, assembled at build time from one sheet per area, in cascade order:
// the theme (tokens and shared components), the frame, then each feature's own sheet from its
// folder. A new feature adds its sheet here; the order is the order of the rules in style.css.
import { readFileSync } from "node:fs";
import { join } from "node:path";

export const STYLE_SHEETS = [
  "core/base.css",
  "core/frame.css",
  "onboarding/onboarding.css",
  "brand/brand.css",
  "update/update.css",
];

/** The text of style.css: the sheets one after the other, a blank line between them. */
export function assemble_style(page_dir) {
  return STYLE_SHEETS.map((name) => readFileSync(join(page_dir, name), "utf8").replace(/\n*$/, "\n")).join("\n");
}
