// Steps the theme checks share: a licence activated through the form as a reseller does it, and
// the update screen drawn in the open page.
//   activate_sale(page, { email })        from any workspace screen to the activation result
//   show_update_screen(page, language)
import { join } from "node:path";
import * as esbuild from "esbuild";

import { REPO_ROOT } from "../../onboarding/lib/backend.mjs";

let update_bundle = null;

async function update_screen_bundle() {
  if (update_bundle) return update_bundle;
  const built = await esbuild.build({
    absWorkingDir: REPO_ROOT, entryPoints: [join(REPO_ROOT, "tests/e2e/theme/harness/update_entry.ts")],
    bundle: true, format: "iife", platform: "browser", target: ["es2022"], write: false, logLevel: "warning",
  });
  update_bundle = built.outputFiles[0].text;
  return update_bundle;
}

export async function show_update_screen(page, language) {
  await page.addScriptTag({ content: await update_screen_bundle() });
  await page.evaluate(({ language }) => window.__theme_update(language, "1.0.11"), { language });
  await page.waitForSelector(".update-screen");
}

export function receipt(tag) {
  return { name: "receipt.pdf", mimeType: "application/pdf", buffer: Buffer.from(`%PDF-1.4\n% transfer receipt ${tag} ${Date.now()}\n%%EOF\n`) };
}

export async function activate_sale(page, { email, plan = "start" }) {
  await page.click('.nav [data-nav="activate"]');
  await page.waitForSelector("#activation");
  await page.fill("#first_name", "Marie");
  await page.fill("#last_name", "Curie");
  await page.click(`label.plan[data-plan="${plan}"]`);
  await page.fill("#email", email);
  await page.waitForFunction(() => document.querySelector("#transfer_amount")?.value !== "");
  await page.setInputFiles("#proof-file", receipt(email));
  // The declaration opens once the receipt is stored.
  await page.waitForSelector("#attested:not([disabled])");
  await page.check("#attested");
  await page.click("#activate-button");
  await page.waitForSelector("#new-password");
}
