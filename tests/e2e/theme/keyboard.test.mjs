// The workspace with the keyboard only, in Chromium against the real backend: sign-in, the
// activation form field by field with Tab (the plan cards with the arrow keys, the receipt
// chosen from the drop zone with Space), the activation itself, then a sale's detail opened
// with Enter, Tab kept inside the dialog, Escape closing it and the focus back on its row.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { receipt } from "./lib/screens.mjs";
import { start_theme_world } from "./lib/world.mjs";

const MAX_TABS = 60;
const FOCUS_OUTLINE = "rgb(148, 186, 255) solid 2px";
const started = await start_theme_world();
const { world } = started;

/** What has the focus, named by id, data-nav, data-sale or tag. */
const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  if (!element || element === document.body) return "body";
  for (const name of ["id", "data-nav", "data-sale", "data-review", "name"]) {
    const value = element.getAttribute(name);
    if (value) return `${element.tagName.toLowerCase()}[${name}=${value}]`;
  }
  return element.tagName.toLowerCase();
});

/** Presses Tab until the focus is on the wanted control; the controls passed on the way. */
async function tab_to(page, wanted, { shift = false } = {}) {
  const passed = [];
  for (let i = 0; i < MAX_TABS; i++) {
    await page.keyboard.press(shift ? "Shift+Tab" : "Tab");
    const now = await focused(page);
    passed.push(now);
    if (now === wanted) return passed;
  }
  throw new Error(`Tab never reached ${wanted}; it passed ${passed.join(", ")}`);
}

describe("the workspace with the keyboard only", { skip: started.skip ?? false, timeout: 300_000 }, () => {
  let page;
  let seller;

  before(async () => {
    // A reseller of its own: the demonstration one has used up its credit.
    seller = await world.reseller("Atelier Clavier SAS", { status: "active" });
    ({ page } = await world.open({ language: "en" }));
  });
  after(() => world?.stop());

  it("signs in with Tab, typing and Enter", async () => {
    await tab_to(page, "input[name=email]");
    await page.keyboard.type(seller.email);
    await tab_to(page, "input[name=password]");
    await page.keyboard.type(seller.password);
    await page.keyboard.press("Enter");
    await page.waitForSelector(".shell .sidebar");
  });

  it("shows the focus outline on a control reached with Tab", async () => {
    await tab_to(page, "button[data-nav=activate]");
    const outline = await page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return { outline: `${style.outlineColor} ${style.outlineStyle} ${style.outlineWidth}`, offset: style.outlineOffset };
    });
    assert.deepEqual(outline, { outline: FOCUS_OUTLINE, offset: "3px" });
  });

  it("fills the activation form and activates with the keyboard alone", async () => {
    await page.keyboard.press("Enter");
    await page.waitForSelector("#activation");
    const order = [];
    order.push(...(await tab_to(page, "input[id=first_name]")));
    await page.keyboard.type("Ada");
    order.push(...(await tab_to(page, "input[id=last_name]")));
    await page.keyboard.type("Lovelace");
    order.push(...(await tab_to(page, "input[id=email]")));
    await page.keyboard.type("ada.keyboard@customers.test");
    // The plan cards are one radio group: Tab enters it, the arrow keys choose.
    order.push(...(await tab_to(page, "input[name=plan]")));
    const first_plan = await page.evaluate(() => document.activeElement.value);
    await page.keyboard.press("ArrowDown");
    const chosen = await page.evaluate(() => document.activeElement.value);
    assert.notEqual(chosen, first_plan);
    assert.equal(await page.$eval(`label.plan[data-plan="${chosen}"]`, (card) => card.classList.contains("selected")), true);
    await page.waitForFunction(() => document.querySelector("#transfer_amount")?.value !== "");
    order.push(...(await tab_to(page, "input[id=transfer_date]")));
    // The drop zone: its file input takes the focus, shows it on the zone, and Space opens the chooser.
    order.push(...(await tab_to(page, "input[id=proof-file]")));
    assert.equal(await page.$eval("#drop-zone", (zone) => getComputedStyle(zone).outlineStyle), "solid");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.keyboard.press("Space")]);
    await chooser.setFiles(receipt("keyboard"));
    await page.waitForFunction(() => /Receipt uploaded/.test(document.getElementById("file-status")?.textContent ?? ""));
    order.push(...(await tab_to(page, "input[id=attested]")));
    await page.keyboard.press("Space");
    order.push(...(await tab_to(page, "button[id=activate-button]")));
    // Every control of the form came in the order it is drawn, none skipped.
    const reached = order.filter((name) => /^(input|select|button)\[(id|name)=/.test(name) && !name.includes("data-nav"));
    const drawn = await page.$$eval("#activation :is(input, select, button):not([tabindex='-1'])", (elements) =>
      elements.filter((element) => !(element.type === "radio" && !element.checked) && element.getClientRects().length > 0)
        .map((element) => `${element.tagName.toLowerCase()}[${element.id ? `id=${element.id}` : `name=${element.name}`}]`));
    assert.deepEqual([...new Set(reached)].filter((name) => drawn.includes(name)), drawn);
    await page.keyboard.press("Enter");
    await page.waitForSelector("#new-password");
  });

  it("opens a sale's detail with Enter, keeps Tab inside it and gives the focus back on Escape", async () => {
    await tab_to(page, "button[data-nav=sales]", { shift: true });
    await page.keyboard.press("Enter");
    await page.waitForSelector(".sales-table .table-link");
    const first_sale = await page.$eval(".sales-table .table-link", (link) => `button[data-sale=${link.dataset.sale}]`);
    await tab_to(page, first_sale);
    await page.keyboard.press("Enter");
    await page.waitForSelector("#modal[open]");
    const inside = [];
    const controls = await page.$$eval("#modal :is(a[href], button, input, select, textarea)", (elements) =>
      elements.filter((element) => !element.disabled && element.getClientRects().length > 0).length);
    for (let i = 0; i < controls + 2; i++) {
      await page.keyboard.press("Tab");
      inside.push(await page.evaluate(() => document.getElementById("modal").contains(document.activeElement)));
    }
    assert.ok(inside.every(Boolean), `Tab left the dialog: ${inside.join(", ")}`);
    await page.keyboard.press("Shift+Tab");
    assert.ok(await page.evaluate(() => document.getElementById("modal").contains(document.activeElement)));
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("modal").open);
    assert.equal(await focused(page), first_sale);
  });
});
