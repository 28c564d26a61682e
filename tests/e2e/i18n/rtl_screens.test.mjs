// Every screen in Arabic, Hebrew and Persian in Chromium (the built style sheet, no backend):
// the page is right to left, the workspace sidebar stands on the right, arrows and chevrons are
// mirrored and nothing else is, addresses, invoice numbers and amounts keep their own order
// inside the text, and nothing spills out of the window. A screenshot of each screen is kept.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { open_sales_harness } from "../sales/lib/harness.mjs";
import { ADMIN, CATALOG, RESELLER, sales_of, SUMMARY } from "../sales/lib/data.mjs";
import { screenshot } from "./lib/catalogue.mjs";
import { direction_faults, sidebar_side } from "./lib/direction.mjs";

const RTL_LANGUAGES = ["ar", "he", "fa"];
const SIGNED_OUT = ["login", "signup", "reset"];
const RESELLER_SCREENS = ["dashboard", "activate", "sales", "software", "brand", "company"];
const ADMIN_SCREENS = ["dashboard", "sales", "partners", "notifications"];
const ACCOUNT_EMAIL = "atelier@garage-martin.fr";

const workspace = (member) => ({
  member, catalog: CATALOG, sales: sales_of(8), count: 128, summary: SUMMARY, account_email: ACCOUNT_EMAIL,
});

describe("right-to-left screens", () => {
  let harness;
  let page;

  before(async () => {
    harness = await open_sales_harness({
      page_dist: process.env.CALVORA_PAGE_DIST, entry: "tests/e2e/i18n/harness/entry.ts", hook: "__screens",
    });
    page = harness.page;
  });
  after(() => harness?.close());

  const settle = async () => {
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(50);
  };
  const root = () => page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]);

  for (const code of RTL_LANGUAGES) {
    it(`${code}: the sign-in screens`, async () => {
      for (const screen of SIGNED_OUT) {
        await page.evaluate(([s, c]) => window.__screens.signed_out(s, c), [screen, code]);
        await settle();
        assert.deepEqual(await root(), [code, "rtl"]);
        assert.deepEqual(await direction_faults(page), [], `${code} ${screen}`);
        await screenshot(page, `rtl-${code}-${screen}`);
      }
    });

    for (const [role, member, screens] of [["reseller", RESELLER, RESELLER_SCREENS], ["admin", ADMIN, ADMIN_SCREENS]]) {
      it(`${code}: the ${role}'s workspace screens`, async () => {
        for (const screen of screens) {
          await page.evaluate(([s, c, data]) => window.__screens.workspace(s, c, data), [screen, code, workspace(member)]);
          await settle();
          assert.deepEqual(await root(), [code, "rtl"]);
          assert.equal(await sidebar_side(page), "right", `${code} ${role} ${screen}`);
          assert.equal(await page.$eval(".brand", (brand) => getComputedStyle(brand).direction), "ltr", "the brand block reads left to right");
          assert.deepEqual(await direction_faults(page), [], `${code} ${role} ${screen}`);
          await screenshot(page, `rtl-${code}-${role}-${screen}`);
        }
      });
    }

    it(`${code}: a sale's detail and an activation result`, async () => {
      const sales = sales_of(8);
      await page.evaluate(([c, data]) => window.__screens.workspace("sales", c, data), [code, { ...workspace(RESELLER), sales }]);
      await page.evaluate((id) => window.__screens.detail(id), sales[1].id);
      await page.waitForSelector("dialog[open]");
      await settle();
      assert.deepEqual(await direction_faults(page), [], `${code} sale detail`);
      await screenshot(page, `rtl-${code}-sale-detail`);
      await page.evaluate(() => document.querySelector("dialog[open]")?.close());

      await page.evaluate(([c, data]) => window.__screens.workspace("activate", c, data), [code, workspace(RESELLER)]);
      const credential_until = new Date(Date.now() + 3_600_000).toISOString();
      await page.evaluate((sale) => window.__screens.result(sale, "k7Qp-2mXv-9RtL"), { ...sales[0], credential_until });
      await page.waitForSelector('[data-screen="activation-result"]');
      await settle();
      assert.equal(await page.$eval("#new-password", (e) => getComputedStyle(e).direction), "ltr", "the password reads left to right");
      assert.deepEqual(await direction_faults(page), [], `${code} activation result`);
      await screenshot(page, `rtl-${code}-activation-result`);
    });
  }

  it("keeps German left to right, with nothing mirrored", async () => {
    await page.evaluate((data) => window.__screens.workspace("sales", "de", data), workspace(RESELLER));
    await settle();
    assert.deepEqual(await root(), ["de", "ltr"]);
    assert.equal(await sidebar_side(page), "left");
    const flipped = await page.$$eval("svg[data-icon]", (icons) => icons.filter((i) => getComputedStyle(i).transform !== "none").length);
    assert.equal(flipped, 0);
  });

  it("draws no page errors", () => {
    assert.deepEqual(harness.errors, []);
  });
});
