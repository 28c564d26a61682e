// A change of language on the sign-up form, in Chromium against the real backend: every typed
// value, the tick and the company found by the lookup stay, and no second lookup is sent.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { backend_for_journeys } from "./lib/backend.mjs";
import { open_browser } from "./lib/browser.mjs";

const { backend, skip } = await backend_for_journeys();

const LOOKUPS = /^POST .*\/calvora-reseller\/company$/;

describe("language change on the sign-up form", { skip: skip ?? false }, () => {
  let browser;

  before(async () => {
    browser = await open_browser(backend.url);
  });

  after(async () => {
    await browser?.close();
    await backend?.stop();
  });

  it("keeps the input and the lookup result", async () => {
    const { page, workspace, requests } = browser;
    await workspace.open_signup();
    assert.match(await workspace.look_up("912345675"), /^Company found · ./);
    await workspace.fill("#signup", {
      contact_name: "Camille Durand",
      email: "billing@atelier-rhone.fr",
      phone: "+33 4 78 00 00 00",
      login_email: "owner@atelier-rhone.fr",
      new_password: "correct horse battery staple",
      confirm_password: "correct horse battery staple",
    });
    await page.check('#signup input[name="authorized"]');
    const typed = await workspace.values("#signup");
    const lookups = requests.filter((request) => LOOKUPS.test(request)).length;

    await workspace.choose_language("fr");
    await page.waitForFunction(() => document.querySelector(".auth-head h2")?.textContent === "Créer votre espace revendeur");

    assert.deepEqual(await workspace.values("#signup"), typed);
    assert.equal(await page.inputValue("#company-number"), "912345675");
    assert.equal(await page.inputValue('#signup input[name="login_email"]'), "owner@atelier-rhone.fr");
    assert.equal(await page.inputValue('#signup input[name="new_password"]'), "correct horse battery staple");
    assert.equal(await page.isChecked('#signup input[name="authorized"]'), true);
    assert.match(await workspace.text("#lookup-status"), /^Entreprise reconnue · ./);
    await page.waitForTimeout(1000);
    assert.equal(requests.filter((request) => LOOKUPS.test(request)).length, lookups);
    assert.deepEqual(browser.errors, []);
  });

  it("runs an unfinished lookup again in the new language", async () => {
    const { page, workspace, requests } = browser;
    const lookups = requests.filter((request) => LOOKUPS.test(request)).length;
    await page.fill("#company-number", "91234567500025");
    await workspace.choose_language("de");
    await page.waitForFunction(() => {
      const status = document.getElementById("lookup-status")?.textContent ?? "";
      return status !== "" && !status.includes("…");
    });
    assert.equal(requests.filter((request) => LOOKUPS.test(request)).length, lookups + 1);
  });
});
