// An activation whose answer never reaches the page: the server ends in the middle of the
// activation (the connection is cut under the page's request), comes back on the same data,
// and the reseller finds the sale in Sales and resumes it, which records exactly one sale.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { activate, attach_receipt, fill_customer, open_workspace, service_calls } from "./lib/browser.mjs";
import { receipt_pdf, sales_world } from "./lib/world.mjs";

const CUSTOMER = { first_name: "Louis", last_name: "Pasteur", email: "louis.pasteur@atelier-client.fr" };
const CRASH = { CALVORA_TEST_HOOKS: "1", CALVORA_TEST_CRASH_STEP: "finish" };

const { world, skip } = await sales_world({ env: CRASH });

describe("an activation whose answer is lost", { skip: skip ?? false }, () => {
  let browser;
  before(async () => {
    browser = await open_workspace(world, world.reseller);
  });
  after(async () => {
    await browser?.close();
    await world?.stop();
  });

  it("is found in Sales and resumed into one sale", { timeout: 180_000 }, async () => {
    const { page } = browser;
    await page.click('.nav [data-nav="activate"]');
    await page.waitForSelector("form#activation");
    await fill_customer(page, CUSTOMER);
    await attach_receipt(page, { name: "receipt.pdf", mimeType: "application/pdf", buffer: receipt_pdf("lost") });
    await activate(page);
    const ended = await world.exited();
    assert.notEqual(ended.code, 0, "the server ended inside the activation");
    await page.waitForFunction(() => (document.getElementById("activation-error")?.textContent ?? "") !== "");
    const toasts = await page.$$eval("#toasts .toast", (all) => all.map((toast) => toast.textContent));
    assert.ok(toasts.includes("If the response was interrupted, find this activation in Sales before starting again."), toasts.join(" | "));
    assert.equal(await page.isDisabled("#activate-button"), false, "the same request can be sent again");

    await world.restart({ CALVORA_TEST_CRASH_STEP: "" });
    await page.click('.nav [data-nav="sales"]');
    assert.deepEqual(browser.dialogs, ["confirm: Leave this form without saving?"]);
    // The list was loaded at sign-in: the reseller refreshes it to find the sale.
    await page.click("#refresh-sales");
    await page.waitForSelector(".sales-table [data-resume]");
    assert.equal(await page.textContent(".sales-table tbody tr .badge"), "In progress");
    await page.click(".sales-table [data-resume]");
    await page.waitForSelector('[data-screen="activation-result"]', { timeout: 60_000 });
    assert.equal(await page.textContent("#content h1"), "The licence is active");

    const listed = await world.service("GET", "/sales?page=0", { token: await world.token(world.reseller) });
    assert.equal(listed.json.count, 1);
    assert.equal(listed.json.sales[0].status, "active");
    assert.equal(listed.json.sales[0].email, CUSTOMER.email);
    assert.equal(service_calls(browser.requests, "/activate").length, 2, "the lost request and the resume");
    assert.deepEqual(browser.errors, []);
  });
});
