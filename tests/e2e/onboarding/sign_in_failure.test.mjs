// A refused sign-in, in French, in Chromium against the real backend: the auth service's
// message reaches the form's error line in the language chosen on the sign-in screen.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { confirmed_account } from "./lib/accounts.mjs";
import { backend_for_journeys } from "./lib/backend.mjs";
import { open_browser } from "./lib/browser.mjs";

const { backend, skip } = await backend_for_journeys();

const ACCOUNT = { email: "gerant@garage-lumiere.fr", password: "le bon mot de passe" };

describe("failed sign-in", { skip: skip ?? false }, () => {
  let browser;

  before(async () => {
    await confirmed_account(backend, ACCOUNT.email, ACCOUNT.password);
    browser = await open_browser(backend.url);
  });

  after(async () => {
    await browser?.close();
    await backend?.stop();
  });

  it("shows the French message of a wrong password and keeps what was typed", async () => {
    const { page, workspace } = browser;
    await workspace.choose_language("fr");
    assert.equal(await workspace.text(".auth-head h2"), "Connexion revendeur");
    await workspace.sign_in(ACCOUNT.email, "pas le bon mot de passe");
    await page.waitForFunction(() => document.getElementById("auth-error")?.textContent !== "");
    assert.equal(await workspace.text("#auth-error"), "Identifiants de connexion invalides");
    assert.equal(await page.inputValue('#login input[name="email"]'), ACCOUNT.email);
    assert.equal(await page.isEnabled('#login button[type="submit"]'), true);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
  });

  it("shows the French message of an unknown account", async () => {
    const { page, workspace } = browser;
    // The line still shows the first refusal; a new one must replace it.
    await page.evaluate(() => {
      document.getElementById("auth-error").textContent = "";
    });
    await workspace.sign_in("personne@nulle-part.fr", "un mot de passe quelconque");
    await page.waitForFunction(() => document.getElementById("auth-error")?.textContent !== "");
    assert.equal(await workspace.text("#auth-error"), "Identifiants de connexion invalides");
    assert.equal(await page.$(".shell"), null);
    assert.deepEqual(browser.errors, []);
  });
});
