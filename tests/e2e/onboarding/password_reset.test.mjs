// A password reset through the e-mailed link, in Chromium against the real backend: "Forgot
// password?", the link from the outbox pasted whole, the new password, and a sign-in with it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { confirmed_account, registration_of, RESET_LINK } from "./lib/accounts.mjs";
import { backend_for_journeys } from "./lib/backend.mjs";
import { open_browser } from "./lib/browser.mjs";
import { outbox_files, wait_for_link } from "./lib/outbox.mjs";

const { backend, skip } = await backend_for_journeys();

const ACCOUNT = { email: "compta@garage-lumiere.fr", password: "the forgotten password" };
const NEW_PASSWORD = "a brand new password";
const PROFILE = {
  legal_name: "Garage Lumière SARL", trade_name: "", address: "3 rue des Lilas", postal_code: "69003", city: "Lyon",
  country: "FR", company_number: "912345675", tax_number: "", legal_representative: "", email: ACCOUNT.email,
  phone: "", contact_name: "",
};

describe("password reset", { skip: skip ?? false }, () => {
  let browser;

  before(async () => {
    await confirmed_account(backend, ACCOUNT.email, ACCOUNT.password, registration_of(PROFILE));
    browser = await open_browser(backend.url);
  });

  after(async () => {
    await browser?.close();
    await backend?.stop();
  });

  it("asks for a reset e-mail and opens the reset screen", async () => {
    const { page, workspace } = browser;
    const seen = outbox_files(backend.data);
    await page.fill('#login input[name="email"]', ACCOUNT.email);
    await page.click("#forgot");
    await page.waitForSelector("form#reset");
    assert.ok((await workspace.toasts()).includes("If an account exists, a password reset email will be sent."));
    browser.link = await wait_for_link(backend.data, { to: ACCOUNT.email, pattern: RESET_LINK, after: seen });
  });

  it("opened in the browser, the e-mailed link shows the reset screen with the link filled in", async () => {
    const { page } = browser;
    assert.ok(browser.link.startsWith(`${backend.url}/reset-password?token=`), browser.link);
    const reply = await page.goto(browser.link);
    assert.equal(reply.status(), 200);
    await page.waitForSelector("form#reset");
    assert.equal(await page.inputValue('#reset input[name="reset_link"]'), browser.link);
    assert.equal(await page.$("form#login"), null);
  });

  it("changes the password with the pasted link", async () => {
    const { page, workspace } = browser;
    await workspace.fill("#reset", { reset_link: browser.link, new_password: NEW_PASSWORD, confirm_password: NEW_PASSWORD });
    await page.click('#reset button[type="submit"]');
    await page.waitForSelector("form#login");
    assert.ok((await workspace.toasts()).includes("Password changed. Sign in with your new password."));
  });

  it("refuses the old password and accepts the new one", async () => {
    const { page, workspace } = browser;
    await workspace.sign_in(ACCOUNT.email, ACCOUNT.password);
    await page.waitForFunction(() => document.getElementById("auth-error")?.textContent !== "");
    assert.equal(await workspace.text("#auth-error"), "Invalid login credentials");
    await workspace.sign_in(ACCOUNT.email, NEW_PASSWORD);
    await workspace.wait_frame();
    assert.equal(await workspace.text("#content .account-status h2"), "Registration received");
    assert.deepEqual(browser.errors, []);
  });

  it("refuses a link that was already used", async () => {
    const { page, workspace } = browser;
    await page.click("#logout");
    await page.waitForSelector("form#login");
    await page.click("#have-reset-link");
    await workspace.fill("#reset", { reset_link: browser.link, new_password: "yet another password", confirm_password: "yet another password" });
    await page.click('#reset button[type="submit"]');
    await page.waitForFunction(() => document.getElementById("reset-error")?.textContent !== "");
    assert.equal(await page.$("form#reset") !== null, true);
  });
});
