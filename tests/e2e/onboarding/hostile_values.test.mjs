// Company details that look like markup, typed into every field at sign-up, in Chromium against
// the real backend: the status screen, the frame, the company form and its toast show them as
// text and nothing they carry runs.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { CONFIRMATION_LINK, open_link } from "./lib/accounts.mjs";
import { backend_for_journeys } from "./lib/backend.mjs";
import { open_browser } from "./lib/browser.mjs";
import { wait_for_link } from "./lib/outbox.mjs";

const { backend, skip } = await backend_for_journeys();

const PAYLOAD = `<img src=x onerror="window.__cvPwned=1;alert(1)">"'`;
const ACCOUNT = { email: "hostile@garage-nord.fr", password: "correct horse battery staple" };

// Each field holds as much of the payload as its length limit lets it.
const LIMITS = {
  legal_name: 160, trade_name: 160, address: 300, postal_code: 20, city: 100, company_number: 30, tax_number: 30,
  legal_representative: 160, contact_name: 160, phone: 40,
};
const HOSTILE = Object.fromEntries(Object.entries(LIMITS).map(([key, limit]) => [key, `${key.slice(0, 2)}${PAYLOAD}`.slice(0, limit)]));
const PROFILE = { ...HOSTILE, country: "FR", email: "o'hara&co@garage-nord.fr" };

async function nothing_ran(page) {
  return page.evaluate(() => ({
    pwned: "__cvPwned" in window,
    injected: document.querySelectorAll('img[src="x"], [onerror]').length,
  }));
}

describe("hostile company details", { skip: skip ?? false }, () => {
  let browser;

  before(async () => {
    browser = await open_browser(backend.url);
  });

  after(async () => {
    await browser?.close();
    await backend?.stop();
  });

  it("registers a company whose every field looks like markup", async () => {
    const { page, workspace } = browser;
    await workspace.open_signup();
    await page.click("#manual-registration");
    await workspace.fill("#signup", {
      ...PROFILE,
      login_email: ACCOUNT.email,
      new_password: ACCOUNT.password,
      confirm_password: ACCOUNT.password,
    });
    await page.check('#signup input[name="authorized"]');
    await page.click('#signup button[type="submit"]');
    await page.waitForSelector(".auth-confirm");
    await open_link(await wait_for_link(backend.data, { to: ACCOUNT.email, pattern: CONFIRMATION_LINK }));
    await page.click("#back-login");
    await workspace.sign_in(ACCOUNT.email, ACCOUNT.password);
    await workspace.wait_frame();
  });

  it("shows them as text on the status screen and in the frame", async () => {
    const { page, workspace } = browser;
    assert.equal(await workspace.text("#content .account-status .eyebrow"), PROFILE.legal_name);
    assert.equal(await workspace.text(".sidebar .account strong"), PROFILE.trade_name);
    assert.equal(await workspace.text("#content .status-mail strong"), `${ACCOUNT.email} · ${PROFILE.email}`);
    assert.deepEqual(await nothing_ran(page), { pwned: false, injected: 0 });
  });

  it("shows them as text in the company form and after saving it", async () => {
    const { page, workspace } = browser;
    await workspace.navigate("company");
    await page.waitForSelector("form#company-form");
    assert.deepEqual(await workspace.values("#company-form"), {
      legal_name: PROFILE.legal_name, trade_name: PROFILE.trade_name, address: PROFILE.address,
      postal_code: PROFILE.postal_code, city: PROFILE.city, country: PROFILE.country,
      company_number: PROFILE.company_number, tax_number: PROFILE.tax_number,
      legal_representative: PROFILE.legal_representative, contact_name: PROFILE.contact_name,
      email: PROFILE.email, phone: PROFILE.phone,
    });
    assert.equal(await workspace.text("#company-form .company-head h2"), PROFILE.legal_name);
    await page.fill('#company-form input[name="city"]', `${PAYLOAD}`.slice(0, 100));
    await page.click('#company-form button[type="submit"]');
    await page.waitForFunction(() => Array.from(document.querySelectorAll("#toasts .toast")).length > 0);
    assert.deepEqual(await nothing_ran(page), { pwned: false, injected: 0 });
    assert.deepEqual(browser.dialogs, []);
    assert.deepEqual(browser.errors, []);
  });
});
