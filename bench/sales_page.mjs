// The sales screens' figures, each beside its baseline measured in the same run:
//   1. the sales screen drawn with a full page of 50 sales (markup, wiring, icons) against the
//      same finished markup set with one innerHTML (goal <= 1.5);
//   2. from "Activate licence" pressed to the result screen drawn in Chromium, against the
//      server's own time for the same /activate and /sales requests sent straight from node
//      (goal: the page adds <= 1.3).
import { open_sales_harness } from "../tests/e2e/sales/lib/harness.mjs";
import { CATALOG, RESELLER, sales_of, SUMMARY } from "../tests/e2e/sales/lib/data.mjs";
import { median, ratio } from "./lib.mjs";

const DRAW_RUNS = Number(process.env.BENCH_SALES_DRAW_RUNS ?? 80);
const ACTIVATION_RUNS = Number(process.env.BENCH_SALES_ACTIVATION_RUNS ?? 15);
const DRAW_GOAL = 1.5;
const ACTIVATION_GOAL = 1.3;

async function bench_draw(page_dist) {
  const harness = await open_sales_harness({ page_dist });
  try {
    const data = { member: RESELLER, catalog: CATALOG, sales: sales_of(50), count: 128, summary: SUMMARY };
    const figures = await harness.page.evaluate(({ data, runs }) => {
      const s = window.__sales;
      s.show("sales", data);
      const markup = s.drawn_markup();
      const draw = [];
      const baseline = [];
      // One warm-up of each, then interleaved runs.
      s.time_draw();
      s.time_baseline(markup);
      for (let i = 0; i < runs; i++) {
        // Several draws per sample: the page's clock is coarser than one draw.
        draw.push(s.time_draw(5));
        baseline.push(s.time_baseline(markup, 5));
      }
      return { draw, baseline, rows: document.querySelectorAll(".sales-table tbody tr").length };
    }, { data, runs: DRAW_RUNS });
    if (figures.rows !== 50) throw new Error(`the screen drew ${figures.rows} rows`);
    const d = median(figures.draw);
    const b = median(figures.baseline);
    console.log(`sales screen: drawn with 50 sales ${d.toFixed(2)} ms, the same markup set with one innerHTML` +
      ` ${b.toFixed(2)} ms -> ratio ${ratio(d, b)} (goal <= ${DRAW_GOAL.toFixed(2)}), median of ${DRAW_RUNS}`);
    return d / b;
  } finally {
    await harness.close();
  }
}

async function bench_activation() {
  const { sales_world, receipt_pdf } = await import("../tests/e2e/sales/lib/world.mjs");
  const { open_workspace, fill_customer, attach_receipt } = await import("../tests/e2e/sales/lib/browser.mjs");
  const started = await sales_world();
  if (started.skip) {
    console.log(`activation: skipped (${started.skip})`);
    return null;
  }
  const { world } = started;
  const browser = await open_workspace(world, world.reseller);
  try {
    const { page } = browser;
    const reseller_token = await world.token(world.reseller);
    const admin_token = await world.token(world.admin);
    const page_ms = [];
    const server_ms = [];
    const confirm_all = async () => {
      // Confirmed transfers leave the credit limit free for the next runs.
      const listed = await world.service("GET", "/sales?page=0", { token: admin_token });
      for (const sale of listed.json.sales.filter((s) => s.status === "active" && s.payment_status !== "received")) {
        await world.service("PUT", "/payment", { token: admin_token, body: { id: sale.id, status: "received" } });
      }
    };
    for (let run = 0; run <= ACTIVATION_RUNS; run++) {
      // The page: the form made ready (quote, receipt, tick), then the press timed to the result.
      await page.click('.nav [data-nav="sales"]');
      await page.click('.nav [data-nav="activate"]');
      await page.waitForSelector("form#activation");
      await fill_customer(page, { first_name: "Bench", last_name: `Page ${run}`, email: `bench.page.${run}@atelier-client.fr` });
      await attach_receipt(page, { name: "receipt.pdf", mimeType: "application/pdf", buffer: receipt_pdf(`page ${run}`) });
      await page.check("#attested");
      const elapsed = await page.evaluate(() => new Promise((resolve) => {
        const content = document.getElementById("content");
        let start = 0;
        const observer = new MutationObserver(() => {
          if (content.querySelector('[data-screen="activation-result"]')) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        });
        observer.observe(content, { childList: true, subtree: true });
        start = performance.now();
        document.getElementById("activate-button").click();
      }));
      // The server alone: the same two requests for a sale prepared the same way.
      const email = `bench.node.${run}@atelier-client.fr`;
      const quote = await world.service("POST", "/quote", { token: reseller_token, body: { email, kind: "new", plan: "start" } });
      const form = new FormData();
      form.append("file", new Blob([receipt_pdf(`node ${run}`)], { type: "application/pdf" }), "receipt.pdf");
      const proof = await world.service("POST", "/proof", { token: reseller_token, form });
      const me = await world.service("GET", "/me", { token: reseller_token });
      const body = {
        id: crypto.randomUUID(), first_name: "Bench", last_name: `Node ${run}`, email, kind: "new", plan: "start",
        proof_id: proof.json.proof.id, transfer_date: new Date().toISOString().slice(0, 10),
        transfer_cents: quote.json.pricing.total_cents, attested: true, terms_version: me.json.declaration.version, language: "en",
      };
      const start = performance.now();
      const activated = await world.service("POST", "/activate", { token: reseller_token, body });
      await world.service("GET", "/sales?page=0", { token: reseller_token });
      const server = performance.now() - start;
      if (activated.status !== 200) throw new Error(`POST /activate: ${activated.status} ${activated.text}`);
      await confirm_all();
      if (run === 0) continue;
      page_ms.push(elapsed);
      server_ms.push(server);
    }
    const p = median(page_ms);
    const s = median(server_ms);
    console.log(`activation: "Activate licence" pressed to the result drawn ${p.toFixed(0)} ms, the same /activate and` +
      ` /sales requests from node ${s.toFixed(0)} ms -> ratio ${ratio(p, s)} (goal <= ${ACTIVATION_GOAL.toFixed(2)}),` +
      ` median of ${ACTIVATION_RUNS}`);
    return p / s;
  } finally {
    await browser.close();
    await world.stop();
  }
}

export async function bench_sales_page({ page_dist }) {
  const draw_ratio = await bench_draw(page_dist);
  const activation_ratio = await bench_activation();
  return { draw_ratio, activation_ratio };
}
