// A reseller's live updates, in Chromium against the real backend: a payment decision reaches
// the seller's open page as its notice (green when received, red when disputed) while a second
// reseller's open page receives nothing; and a pending reseller's page moves to the full
// workspace at the approval poll's beat, the minute moved on with the browser's clock.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { start_world } from "./lib/world.mjs";

const { world, skip } = await start_world();
const DELIVERY_QUIET_MS = 1500;
const POLL_MINUTE = "01:01";

describe("reseller live updates", { skip: skip ?? false }, () => {
  let admin;

  before(async () => {
    admin = await world.admin();
  });

  after(async () => {
    await world?.stop();
  });

  it("shows the payment notices to the seller only", async () => {
    const seller = await world.reseller("Garage Nord", { status: "active" });
    const other = await world.reseller("Garage Sud", { status: "active" });
    const sale = await world.active_sale(seller);
    await world.active_sale(other);
    const seller_page = await world.open(seller);
    const other_page = await world.open(other);
    await seller_page.wait_joined(`calvora-reseller-sales-${seller.user_id}`);
    await other_page.wait_joined(`calvora-reseller-sales-${other.user_id}`);

    const received = await world.service("PUT", "/payment", { token: admin.token, body: { id: sale.id, status: "received" } });
    assert.equal(received.status, 200, received.text);
    await seller_page.wait_toast(`Payment received by Calvora · invoice ${sale.invoice_no}`);

    const disputed = await world.service("PUT", "/payment", { token: admin.token, body: { id: sale.id, status: "disputed" } });
    assert.equal(disputed.status, 200, disputed.text);
    const red = `Payment issue flagged on invoice ${sale.invoice_no}: please contact Calvora.`;
    await seller_page.wait_toast(red);
    assert.deepEqual((await seller_page.toasts()).filter((toast) => toast.text.startsWith("Payment")), [
      { text: `Payment received by Calvora · invoice ${sale.invoice_no}`, bad: false },
      { text: red, bad: true },
    ]);

    await other_page.page.waitForTimeout(DELIVERY_QUIET_MS);
    assert.deepEqual((await other_page.toasts()).filter((toast) => toast.text.startsWith("Payment")), []);
    assert.deepEqual([...seller_page.errors, ...other_page.errors], []);
  });

  it("moves a pending reseller to the full workspace at the poll after approval", async () => {
    const waiting = await world.reseller("Atelier Patient");
    const session = await world.open(waiting, { before_sign_in: (page) => page.clock.install() });
    const { page } = session;
    await page.waitForSelector("#content .account-status");
    assert.equal(await page.textContent(".topbar .badge"), "Under review");

    await world.approve(waiting);
    await page.clock.fastForward(POLL_MINUTE);
    await session.wait_toast("Your reseller workspace is now active.");
    await page.waitForFunction(() => document.querySelector(".topbar .badge")?.textContent === "Active");
    await page.waitForSelector("#content .welcome");
    assert.equal(await page.$("#content .account-status"), null);
    assert.ok(await page.$('.nav [data-nav="activate"]'));
    await session.wait_joined(`calvora-reseller-sales-${waiting.user_id}`);
  });
});
