// The theme's cost in Chromium: style recalculation and layout time of the sales screen with 50
// rows, at the window's size (1380 × 900) and at the narrow breakpoint (850 × 720), from
// Chromium's own performance metrics (RecalcStyleDuration + LayoutDuration), against the same
// markup with every style sheet switched off, measured in alternating blocks in one page
// (goal <= 2).
import { open_sales_harness } from "../tests/e2e/sales/lib/harness.mjs";
import { CATALOG, RESELLER, sales_of, SUMMARY } from "../tests/e2e/sales/lib/data.mjs";
import { median, ratio } from "./lib.mjs";

const BLOCKS = Number(process.env.BENCH_THEME_BLOCKS ?? 12);
const DRAWS_PER_BLOCK = Number(process.env.BENCH_THEME_DRAWS ?? 10);
const GOAL = 2;
const SIZES = [{ width: 1380, height: 900 }, { width: 850, height: 720 }];

async function style_and_layout_ms(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
  return (value("RecalcStyleDuration") + value("LayoutDuration")) * 1000;
}

async function block(page, cdp, styled, markup, draws) {
  await page.evaluate((on) => {
    for (const sheet of Array.from(document.styleSheets)) sheet.disabled = !on;
    void document.body.offsetHeight;
  }, styled);
  const before = await style_and_layout_ms(cdp);
  await page.evaluate(({ markup, draws }) => {
    const content = document.getElementById("content");
    for (let i = 0; i < draws; i++) {
      content.innerHTML = markup;
      // Reading a size makes Chromium recalculate styles and lay the page out now.
      void content.offsetHeight;
    }
  }, { markup, draws });
  return ((await style_and_layout_ms(cdp)) - before) / draws;
}

export async function bench_theme_layout({ page_dist } = {}) {
  const ratios = [];
  for (const viewport of SIZES) {
    const harness = await open_sales_harness({ page_dist, viewport });
    try {
      const { page } = harness;
      const data = { member: RESELLER, catalog: CATALOG, sales: sales_of(50), count: 128, summary: SUMMARY };
      await page.evaluate((data) => window.__sales.show("sales", data), data);
      const rows = await page.$$eval(".sales-table tbody tr", (list) => list.length);
      if (rows !== 50) throw new Error(`the screen drew ${rows} rows`);
      const markup = await page.evaluate(() => window.__sales.drawn_markup());
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
      // One warm-up of each, then alternating blocks.
      await block(page, cdp, true, markup, 2);
      await block(page, cdp, false, markup, 2);
      const styled = [];
      const bare = [];
      for (let i = 0; i < BLOCKS; i++) {
        styled.push(await block(page, cdp, true, markup, DRAWS_PER_BLOCK));
        bare.push(await block(page, cdp, false, markup, DRAWS_PER_BLOCK));
      }
      const s = median(styled);
      const b = median(bare);
      ratios.push(s / b);
      console.log(`theme at ${viewport.width} × ${viewport.height}: style and layout of the sales screen with 50 rows ` +
        `${s.toFixed(2)} ms with the style sheets, ${b.toFixed(2)} ms without -> ratio ${ratio(s, b)} ` +
        `(goal <= ${GOAL.toFixed(2)}), median of ${BLOCKS} blocks of ${DRAWS_PER_BLOCK} draws`);
    } finally {
      await harness.close();
    }
  }
  return ratios;
}
