// A reseller's sales in Chromium against the real backend: a new licence from an empty form to
// the invoice PDF, a renewal and an upgrade of the same customer, receipts refused before any
// upload, a quote answer made stale by a plan change, the monthly statement read back as CSV,
// and an administrator confirming and then disputing the transfer.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { scratch } from "../onboarding/lib/backend.mjs";
import { activate, attach_receipt, fill_customer, open_workspace, service_calls } from "./lib/browser.mjs";
import { receipt_pdf, sales_world } from "./lib/world.mjs";

const CUSTOMER = { first_name: "Marie", last_name: "Curie", email: "marie.curie@atelier-client.fr" };
const RESULT_TIMEOUT_MS = 60_000;
const RECEIPT_LIMIT = 10 * 1024 * 1024;

const { world, skip } = await sales_world();
const files = scratch("sales-files");

function receipt_file(tag) {
  return { name: `receipt-${tag}.pdf`, mimeType: "application/pdf", buffer: receipt_pdf(tag) };
}

async function download(page, selector) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  const path = join(files, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path, bytes: readFileSync(path) };
}

describe("a reseller's sales in Chromium", { skip: skip ?? false }, () => {
  let browser;
  let page;
  let first_sale;

  before(async () => {
    browser = await open_workspace(world, world.reseller);
    page = browser.page;
  });
  after(async () => {
    await browser?.close();
    await world?.stop();
  });

  it("sells a new licence from an empty form to its invoice PDF", { timeout: 120_000 }, async () => {
    await page.click('.nav [data-nav="activate"]');
    await page.waitForSelector("form#activation");
    assert.equal(await page.isDisabled("#activate-button"), true);
    await fill_customer(page, CUSTOMER);
    const amount = await page.inputValue("#transfer_amount");
    assert.match(amount, /^\d+\.\d{2}$/);
    assert.match(await page.textContent("#quote-output"), /Transfer amount/);
    await attach_receipt(page, receipt_file("new"));
    assert.match(await page.textContent("#file-status"), /^Receipt uploaded · receipt-new\.pdf · \d+ KB$/);
    assert.equal(await page.isDisabled("#activate-button"), true, "the declaration is not ticked yet");
    await activate(page);
    await page.waitForSelector('[data-screen="activation-result"]', { timeout: RESULT_TIMEOUT_MS });

    assert.equal(await page.textContent("#content h1"), "The licence is active");
    const password = await page.textContent("#new-password");
    assert.ok(password && password.length >= 8, "a generated password is shown");
    assert.ok(await page.isVisible("#copy-password"));
    const invoice_no = await page.textContent(".result-summary .eyebrow");
    assert.match(invoice_no, /^CV-\d{4}-\d{6}$/);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assert.ok(!stored.includes(password), "the password is in no storage");

    const invoice = await download(page, '[data-screen="activation-result"] [data-invoice]');
    assert.equal(invoice.name, `${invoice_no}.pdf`);
    assert.equal(invoice.bytes.subarray(0, 5).toString("latin1"), "%PDF-");
    const text = spawnSync("pdftotext", [invoice.path, "-"], { encoding: "utf8" });
    assert.equal(text.status, 0, text.stderr);
    assert.ok(text.stdout.includes(invoice_no), "the invoice names its number");
    assert.ok(text.stdout.includes("Garage Martin"), "the invoice names the reseller");

    const listed = await world.service("GET", "/sales?page=0", { token: await world.token(world.reseller) });
    assert.equal(listed.json.count, 1);
    first_sale = listed.json.sales[0];
    assert.equal(first_sale.invoice_no, invoice_no);
    assert.equal(service_calls(browser.requests, "/activate").length, 1);
  });

  it("renews, then upgrades, the same customer", { timeout: 180_000 }, async () => {
    for (const [kind, plan] of [["renewal", "start"], ["upgrade", "pro"]]) {
      await page.click("#another-sale");
      await page.waitForSelector("form#activation");
      await fill_customer(page, { ...CUSTOMER, kind, plan });
      assert.match(await page.textContent('#quote-output [data-line="previous"]'), /Current licence: /);
      await attach_receipt(page, receipt_file(kind));
      await activate(page);
      await page.waitForSelector('[data-screen="activation-result"]', { timeout: RESULT_TIMEOUT_MS });
      assert.equal(await page.$("#new-password"), null, "an existing customer keeps their password");
      assert.match(await page.textContent("#content"), /The customer keeps their existing account password\./);
    }
    const listed = await world.service("GET", "/sales?page=0", { token: await world.token(world.reseller) });
    assert.deepEqual(listed.json.sales.map((sale) => sale.kind).sort(), ["new", "renewal", "upgrade"]);
  });

  it("refuses a GIF, an empty file and one over 10 MB before any upload", async () => {
    await page.click("#another-sale");
    await page.waitForSelector("form#activation");
    const before_count = service_calls(browser.requests, "/proof").length;
    const big = join(files, "big.pdf");
    writeFileSync(big, Buffer.concat([Buffer.from("%PDF-1.4\n"), Buffer.alloc(RECEIPT_LIMIT + 1 - 9, 0x20)]));
    for (const file of [
      { name: "receipt.gif", mimeType: "image/gif", buffer: Buffer.from("GIF89a\x01\x00\x01\x00") },
      { name: "empty.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(0) },
      big,
    ]) {
      await page.evaluate(() => { document.getElementById("activation-error").textContent = ""; });
      await page.setInputFiles("#proof-file", file);
      await page.waitForFunction(() => document.getElementById("activation-error")?.textContent !== "");
      assert.equal(await page.textContent("#activation-error"), "Choose a PDF, PNG or JPG up to 10 MB.");
    }
    assert.equal(service_calls(browser.requests, "/proof").length, before_count);
    assert.equal(await page.isDisabled("#attested"), true);
  });

  it("drops a quote answer that a plan change made stale", async () => {
    await page.click('.nav [data-nav="sales"]');
    await page.click('.nav [data-nav="activate"]');
    await page.waitForSelector("form#activation");
    // The first quote (Start) is held until the quote for Pro has reached the page.
    let release_first;
    const first_held = new Promise((resolve) => { release_first = resolve; });
    let pro_answered;
    const pro_reached = new Promise((resolve) => { pro_answered = resolve; });
    await page.route("**/calvora-reseller/quote", async (route) => {
      const body = route.request().postDataJSON();
      if (body.plan === "start") {
        await first_held;
        await route.continue();
      } else {
        const response = await route.fetch();
        await route.fulfill({ response });
        pro_answered(await response.json());
      }
    });
    await page.fill("#first_name", CUSTOMER.first_name);
    await page.fill("#last_name", CUSTOMER.last_name);
    await page.fill("#email", "new.customer@atelier-client.fr");
    await page.waitForFunction(() => document.getElementById("quote-output")?.textContent.includes("Calculating amount…"));
    await page.click('label.plan[data-plan="pro"]');
    const pro = await pro_reached;
    await page.waitForFunction((text) => document.getElementById("transfer_amount")?.value === text,
      (pro.pricing.total_cents / 100).toFixed(2));
    const start_answer = page.waitForResponse((response) => response.url().endsWith("/quote") && response.request().postDataJSON().plan === "start");
    release_first();
    await start_answer;
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
    assert.equal(await page.inputValue("#transfer_amount"), (pro.pricing.total_cents / 100).toFixed(2));
    assert.equal(await page.$eval(".plan.selected", (card) => card.dataset.plan), "pro");
    await page.unroute("**/calvora-reseller/quote");
  });

  it("downloads the monthly statement, which a standard CSV reader reads", async () => {
    await page.click('.nav [data-nav="sales"]');
    await page.waitForSelector(".sales-table");
    assert.equal(await page.$$eval(".sales-table tbody tr", (rows) => rows.length), 3);
    const month = new Date().toISOString().slice(0, 7);
    assert.equal(await page.inputValue("#statement-month"), month);
    const statement = await download(page, "#statement");
    assert.equal(statement.name, `Calvora-statement-${month}.csv`);
    const read = spawnSync("python3", ["-c", "import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))))", statement.path], { encoding: "utf8" });
    assert.equal(read.status, 0, read.stderr);
    const rows = JSON.parse(read.stdout);
    assert.ok(rows.length >= 4, `a header and three sales: ${read.stdout}`);
    assert.ok(rows.some((row) => row.includes(first_sale.invoice_no)), "the statement lists the first invoice");
    const widths = new Set(rows.filter((row) => row.length > 1).map((row) => row.length));
    assert.equal(widths.size, 1, "every row has the same number of fields");
  });

  it("lets an administrator confirm and then dispute the transfer", { timeout: 120_000 }, async () => {
    const admin = await open_workspace(world, world.admin);
    try {
      const { page: desk } = admin;
      await desk.click('.nav [data-nav="sales"]');
      await desk.click(`[data-sale="${first_sale.id}"]`);
      await desk.waitForSelector("#modal[open] .reconciliation");
      for (const [decision, label] of [["received", "Payment received"], ["disputed", "Payment disputed"]]) {
        if (!(await desk.$("#modal[open]"))) await desk.click(`[data-sale="${first_sale.id}"]`);
        const shown = await desk.$$eval("#toasts .toast", (toasts) => toasts.filter((t) => t.textContent === "Payment updated.").length);
        await desk.click(`#modal [data-payment="${decision}"]`);
        await desk.waitForFunction((count) => [...document.querySelectorAll("#toasts .toast")]
          .filter((t) => t.textContent === "Payment updated.").length > count, shown);
        assert.equal(await desk.$("#modal[open]"), null, "the dialog closes");
        assert.equal(await desk.textContent(`tr[data-row="${first_sale.id}"] .badge`), label);
        const row = (await world.service("GET", "/sales?page=0", { token: await world.token(world.reseller) })).json.sales
          .find((sale) => sale.id === first_sale.id);
        assert.equal(row.payment_status, decision);
      }
      // A sale that is not active offers no decision, and the reseller never sees one.
      assert.deepEqual(admin.errors, []);
    } finally {
      await admin.close();
    }
    await page.click(`[data-sale="${first_sale.id}"]`);
    await page.waitForSelector("#modal[open]");
    assert.equal(await page.$("#modal .reconciliation"), null);
    assert.deepEqual(browser.errors, []);
  });
});
