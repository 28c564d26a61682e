// What the browser checks expect on screen, read from the shipped catalogue, and where their
// screenshots go.
//   shown(code, english)   the table's text for the key; throws while it is still empty
//   SCREENSHOTS            the folder of the screenshots (kept as test artefacts under build/)
//   screenshot(page, name)
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { REPO_ROOT } from "../../onboarding/lib/backend.mjs";

export const SCREENSHOTS = process.env.CALVORA_I18N_SCREENSHOTS ?? join(REPO_ROOT, "build", "i18n-screens");

const tables = new Map();

export function table(code) {
  if (!tables.has(code)) {
    tables.set(code, JSON.parse(readFileSync(join(REPO_ROOT, "page/i18n/catalog", `${code}.json`), "utf8")));
  }
  return tables.get(code);
}

export function shown(code, english) {
  const text = table(code)[english];
  if (typeof text !== "string" || text === "") throw new Error(`${code}.json has no translation of ${JSON.stringify(english)}`);
  return text;
}

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOTS, `${name}.png`), fullPage: true });
}
