// The sales screens in Chromium at the window's size (1380 × 900) and at the narrow breakpoint
// (850 × 720): the figures strip, the activation layout, plan cards, the table and the detail
// dialog keep the shape the theme gives them, and nothing spills out of the window. Screenshots
// go to CALVORA_SALES_SCREENSHOTS when it names a folder.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { open_sales_harness } from "./lib/harness.mjs";
import { ADMIN, CATALOG, DECLARATION, RESELLER, sales_of, SUMMARY } from "./lib/data.mjs";

const SHOTS = process.env.CALVORA_SALES_SCREENSHOTS;
const SIZES = [
  { name: "wide", width: 1380, height: 900, kpi_columns: 4, activation_columns: 2, detail_columns: 2 },
  { name: "narrow", width: 850, height: 720, kpi_columns: 2, activation_columns: 1, detail_columns: 1 },
];

const QUOTE = {
  pricing: { total_cents: 300000, public_cents: 118800, public_excl_vat_cents: 99000, net_cents: 67320, vat_cents: 13464,
    volume_bonus_bps: 300, volume_cents: 2970, tax_mode: "france_vat", cap_basis: "incl_vat" },
  credit: { open_cents: 10000, limit_cents: 300000 }, previous: "start", expires_at: "2026-01-01T10:00:00Z",
};

for (const size of SIZES) {
  describe(`the sales screens at ${size.width} × ${size.height}`, () => {
    let harness;
    let page;
    const shot = async (name) => {
      if (!SHOTS) return;
      mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: join(SHOTS, `${name}-${size.name}.png`), fullPage: true });
    };
    const columns = (selector) => page.$eval(selector, (element) => getComputedStyle(element).gridTemplateColumns.split(" ").length);
    const no_overflow = async () => {
      const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: window.innerWidth }));
      assert.ok(widths.page <= widths.window, `the page is ${widths.page} px wide in a ${widths.window} px window`);
    };

    before(async () => {
      harness = await open_sales_harness({ page_dist: process.env.CALVORA_PAGE_DIST, viewport: { width: size.width, height: size.height } });
      page = harness.page;
    });
    after(() => harness?.close());

    it("draws the sales screen with its figures, table and pagination", async () => {
      await page.evaluate(({ data }) => window.__sales.show("sales", data), { data: { member: RESELLER, catalog: CATALOG, sales: sales_of(12), count: 128, summary: SUMMARY } });
      assert.equal(await columns(".kpis"), size.kpi_columns);
      assert.equal(await page.$$eval(".sales-table tbody tr", (rows) => rows.length), 12);
      assert.equal(await page.textContent(".pagination span"), "Page 1 / 3");
      // The table scrolls inside its panel rather than widening the page.
      assert.equal(await page.$eval(".table-wrap", (wrap) => getComputedStyle(wrap).overflowX), "auto");
      await no_overflow();
      await shot("sales");
    });

    it("draws the activation form with plan cards and a quote", async () => {
      await page.evaluate(({ data }) => window.__sales.show("activate", data), { data: { member: RESELLER, catalog: CATALOG, declaration: DECLARATION } });
      await page.evaluate((quote) => window.__sales.show_quote(quote), QUOTE);
      assert.equal(await columns("#activation"), size.activation_columns);
      assert.equal(await page.$eval(".order-summary", (aside) => getComputedStyle(aside).position), size.activation_columns === 2 ? "sticky" : "static");
      const selected = await page.$eval(".plan.selected", (card) => getComputedStyle(card).borderTopColor);
      assert.equal(selected, "rgb(236, 34, 37)");
      assert.equal(await page.$eval("#proof-file", (input) => {
        const zone = input.closest(".drop-zone");
        return input.offsetWidth === zone.clientWidth && input.offsetHeight === zone.clientHeight;
      }), true, "the file input covers the drop zone");
      assert.ok(await page.isVisible('[data-line="credit-limit"]'));
      await no_overflow();
      await shot("activate");
    });

    it("draws the result screen with the credentials", async () => {
      const [sale] = sales_of(1);
      await page.evaluate(({ data }) => window.__sales.show("activate", data), { data: { member: RESELLER, catalog: CATALOG, declaration: DECLARATION } });
      await page.evaluate((result) => window.__sales.show_result(result),
        { sale: { ...sale, credential_until: new Date(Date.now() + 600_000).toISOString() }, password: "kT9#vQ2m!xL7", team_email: "sent" });
      assert.ok(await page.isVisible("#new-password"));
      await no_overflow();
      await shot("result");
    });

    it("draws the sale detail with the bank reconciliation for an administrator", async () => {
      const sales = sales_of(4);
      await page.evaluate(({ data }) => window.__sales.show("sales", data), { data: { member: ADMIN, catalog: CATALOG, sales, count: 4, summary: SUMMARY } });
      await page.evaluate((id) => window.__sales.open_detail(id), sales[1].id);
      assert.equal(await columns(".detail-grid"), size.detail_columns);
      assert.ok(await page.isVisible('#modal [data-payment="disputed"]'));
      const box = await page.$eval("#modal", (dialog) => dialog.getBoundingClientRect().width);
      assert.ok(box <= size.width * 0.9 + 1);
      await shot("detail");
      assert.deepEqual(harness.errors, []);
    });
  });
}
