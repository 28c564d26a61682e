// A reseller company from its first visit to an approved workspace, in Chromium against the
// real backend: sign-up with a registry lookup, the confirmation link from the outbox, the
// sign-in that registers automatically, the pending status screen, an approval seen after
// Refresh, and a profile change that puts the company back under review.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { access_token, approve_reseller, CONFIRMATION_LINK, create_admin, open_link } from "./lib/accounts.mjs";
import { backend_for_journeys } from "./lib/backend.mjs";
import { open_browser } from "./lib/browser.mjs";
import { wait_for_link } from "./lib/outbox.mjs";

const { backend, skip } = await backend_for_journeys();

const RESELLER = { email: "owner@atelier-rhone.fr", password: "correct horse battery staple" };
const ADMIN = { email: "review@calvora.com", password: "admin password long enough" };
// A French company number of the registry fixtures (recherche-entreprises, SIREN 912345675).
const SIREN = "912 345 675";

describe("reseller onboarding journey", { skip: skip ?? false }, () => {
  let browser;
  let legal_name;

  before(async () => {
    create_admin(backend, ADMIN.email, ADMIN.password);
    browser = await open_browser(backend.url);
  });

  after(async () => {
    await browser?.close();
    await backend?.stop();
  });

  it("signs up with a company found in the registry and asks to confirm the e-mail", async () => {
    const { page, workspace } = browser;
    await workspace.open_signup();
    const status = await workspace.look_up(SIREN);
    assert.match(status, /^Company found · ./);
    const found = await workspace.values("#signup");
    assert.match(found.legal_name, /ATELIER/i);
    assert.equal(found.company_number.replace(/\s/g, ""), "912345675");
    assert.equal(found.country, "FR");
    legal_name = found.legal_name;
    await workspace.fill("#signup", {
      contact_name: "Camille Durand",
      email: "billing@atelier-rhone.fr",
      login_email: RESELLER.email,
      new_password: RESELLER.password,
      confirm_password: RESELLER.password,
    });
    await page.check('#signup input[name="authorized"]');
    await page.click('#signup button[type="submit"]');
    await page.waitForSelector(".auth-confirm");
    assert.equal(await workspace.text(".auth-confirm h2"), "Confirm your email");
  });

  it("confirms the address through the link of the outbox message", async () => {
    const link = await wait_for_link(backend.data, { to: RESELLER.email, pattern: CONFIRMATION_LINK });
    await open_link(link);
  });

  it("signs in, registers the company kept at sign-up and shows the pending status screen", async () => {
    const { page, workspace, requests } = browser;
    await page.click("#back-login");
    const before_sign_in = requests.length;
    await workspace.sign_in(RESELLER.email, RESELLER.password);
    await workspace.wait_frame();
    assert.ok(requests.slice(before_sign_in).some((request) => /^POST .*\/calvora-reseller\/register$/.test(request)));
    assert.equal(await workspace.text("#content .account-status h2"), "Registration received");
    assert.equal(await workspace.status_badge(), "Under review");
    assert.equal(await workspace.text("#content .account-status .eyebrow"), legal_name);
    assert.equal(await workspace.text("#content .status-mail strong"), `${RESELLER.email} · billing@atelier-rhone.fr`);
  });

  it("sees the administrator's approval after Refresh", async () => {
    const { page } = browser;
    await approve_reseller(backend, await access_token(backend, ADMIN.email, ADMIN.password), legal_name);
    await page.click("#check-status");
    await page.waitForFunction(() => document.querySelector(".topbar .badge")?.textContent === "Active");
    assert.equal(await page.$("#content .account-status"), null);
  });

  it("goes back under review after a change of the company's identity", async () => {
    const { page, workspace } = browser;
    await workspace.navigate("company");
    await page.waitForSelector("form#company-form");
    await page.fill('#company-form input[name="address"]', "40 quai Rambaud");
    await page.click('#company-form button[type="submit"]');
    await page.waitForFunction(() => document.querySelector(".topbar .badge")?.textContent === "Under review");
    assert.ok((await workspace.toasts()).includes("Company details saved."));
    assert.equal(await workspace.text("#company-form .company-head .badge"), "Under review");
    assert.equal((await workspace.values("#company-form")).address, "40 quai Rambaud");
    await workspace.navigate("sales");
    assert.equal(await workspace.text("#content .account-status h2"), "Registration received");
    assert.deepEqual(browser.errors, []);
    assert.deepEqual(browser.dialogs, []);
  });
});
