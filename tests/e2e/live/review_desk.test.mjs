// The administrators' desk live, in Chromium against the real backend: the feed and the
// pending badge follow a registration and an activation as they happen; a pending company is
// approved through the review dialog after its credit limit is set; a dialog built before the
// company changed its details is refused with the service's message and the administrator
// recovers by opening it again from the reloaded list; the backend restarts under the open page
// and the channel resumes, without a duplicate.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { profile_of, start_world } from "./lib/world.mjs";

const { world, skip } = await start_world();
const TEAM = "calvora-reseller-team";
const DELIVERY_QUIET_MS = 1500;
const RECONNECT_TIMEOUT_MS = 45_000;

const feed_titles = (page) => page.$$eval("#content .notification strong", (items) => items.map((item) => item.textContent));
const badge = (page) => page.$eval('[data-nav="partners"] .nav-count', (count) => (count.hidden ? "hidden" : count.textContent));
const row_of = (page, name) => page.locator("#content .partners-table tbody tr", { hasText: name });

describe("review desk, live", { skip: skip ?? false }, () => {
  let admin;
  let desk;
  let seller;

  before(async () => {
    admin = await world.admin();
    seller = await world.reseller("Garage Martin", { status: "active" });
    desk = await world.open(admin);
    await desk.wait_joined(TEAM);
  });

  after(async () => {
    await world?.stop();
  });

  it("shows a registration, then an activation, arriving on the open feed with the badge", async () => {
    const { page } = desk;
    await page.click('.nav [data-nav="notifications"]');
    await page.waitForSelector("#retry-mails");
    const before_count = (await feed_titles(page)).length;
    assert.equal(await badge(page), "hidden");

    await world.reseller("Atelier Lumière");
    await desk.wait_toast("New reseller request · Atelier Lumière");
    await page.waitForFunction((count) => document.querySelectorAll("#content .notification").length === count + 1, before_count);
    assert.equal((await feed_titles(page))[0], "Atelier Lumière · New registration");
    await page.waitForFunction(() => document.querySelector('[data-nav="partners"] .nav-count')?.textContent === "1");
    assert.equal(await badge(page), "1");

    const sale = await world.active_sale(seller);
    await desk.wait_toast("New activation · Garage Martin");
    await page.waitForFunction(() => document.querySelector("#content .notification strong")?.textContent === "Garage Martin · Licence activated");
    const line = await page.textContent("#content .notification small");
    assert.ok(line.includes(sale.invoice_no), `${line} names ${sale.invoice_no}`);
    assert.equal(await badge(page), "1");
    assert.deepEqual(desk.errors, []);
  });

  it("approves a pending company through the review dialog after setting its limit", async () => {
    const { page } = desk;
    const puts = [];
    page.on("request", (request) => {
      if (request.method() === "PUT") puts.push(request.url());
    });
    await page.click('.nav [data-nav="partners"]');
    await row_of(page, "Atelier Lumière").locator("[data-review]").click();
    await page.waitForSelector("dialog#modal[open] #partner-approval");
    assert.equal(await page.inputValue("#credit-limit"), "3000");
    await page.fill("#credit-limit", "4500.5");
    await page.click("#save-credit");
    await desk.wait_toast("Limit updated.");

    await page.click('#partner-approval button[type="submit"]');
    await page.waitForTimeout(300);
    assert.equal(puts.filter((url) => url.endsWith("/partners")).length, 0, "an unchecked box sends nothing");
    assert.equal(await page.$eval('#partner-approval input[name="confirmed"]', (box) => box.validity.valueMissing), true);

    await page.check('#partner-approval input[name="confirmed"]');
    await page.click('#partner-approval button[type="submit"]');
    await page.waitForFunction(() => document.getElementById("modal")?.open === false);
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll("#toasts .toast")).some((toast) => toast.textContent.startsWith("Reseller approved")));
    const approval = (await desk.toasts()).find((toast) => toast.text.startsWith("Reseller approved"));
    assert.match(approval.text, / · French VAT 20%/);
    assert.match(approval.text, / · Calvora demo account created \(30 days\)\./);
    await row_of(page, "Atelier Lumière").locator(".badge", { hasText: "Active" }).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-nav="partners"] .nav-count')?.hidden === true);

    const stored = (await world.service("GET", "/partners", { token: admin.token })).json.partners
      .find((partner) => partner.profile.legal_name === "Atelier Lumière");
    assert.equal(stored.status, "active");
    assert.equal(stored.credit_limit_cents, 450_050);
  });

  it("refuses a dialog built before the company changed its details, then approves from the reloaded list", async () => {
    const { page } = desk;
    const stale = await world.reseller("Atelier Rhône");
    await page.waitForFunction(() => document.querySelector('[data-nav="partners"] .nav-count')?.textContent === "1");
    await row_of(page, "Atelier Rhône").waitFor();
    await row_of(page, "Atelier Rhône").locator("[data-review]").click();
    await page.waitForSelector("dialog#modal[open] #partner-approval");

    const changed = await world.service("PUT", "/profile", {
      token: stale.token, body: { profile: { ...profile_of("Atelier Rhône"), phone: "+33 4 78 00 00 00" } },
    });
    assert.equal(changed.status, 200, changed.text);
    await desk.wait_toast("Company updated · Atelier Rhône");

    await page.check('#partner-approval input[name="confirmed"]');
    await page.click('#partner-approval button[type="submit"]');
    await page.waitForFunction(() => document.getElementById("partner-error")?.textContent !== "");
    assert.equal(await page.textContent("#partner-error"), "This reseller changed their details. Reload before approving.");
    assert.equal(await page.$eval("dialog#modal", (dialog) => dialog.open), true);

    await page.click("#close-review");
    await row_of(page, "Atelier Rhône").locator("[data-review]").click();
    await page.waitForSelector("dialog#modal[open] #partner-approval");
    assert.match(await page.textContent("dialog#modal .detail-grid"), /\+33 4 78 00 00 00/);
    await page.check('#partner-approval input[name="confirmed"]');
    await page.click('#partner-approval button[type="submit"]');
    await page.waitForFunction(() => document.getElementById("modal")?.open === false);
    await row_of(page, "Atelier Rhône").locator(".badge", { hasText: "Active" }).waitFor();
  });

  it("resumes the channel after the backend restarts under the open page, without a duplicate", async () => {
    const { page } = desk;
    await page.click('.nav [data-nav="notifications"]');
    await page.waitForSelector("#retry-mails");
    await world.stop_backend();
    await world.start_backend();
    await desk.wait_joined(TEAM, 2, RECONNECT_TIMEOUT_MS);

    await world.reseller("Atelier Après");
    await desk.wait_toast("New reseller request · Atelier Après");
    await page.waitForFunction(() => document.querySelector("#content .notification strong")?.textContent === "Atelier Après · New registration");
    await page.waitForTimeout(DELIVERY_QUIET_MS);
    // Toasts last 6.5 s: every one for this company is still shown.
    const arrived = (await desk.toasts()).filter((toast) => toast.text.includes("Atelier Après"));
    assert.equal(arrived.length, 1);
    assert.equal((await feed_titles(page)).filter((title) => title.startsWith("Atelier Après")).length, 1);
  });
});
