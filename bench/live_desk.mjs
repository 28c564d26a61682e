// Figures of the live page against the real backend, in Chromium, each beside its baseline in
// the same run:
//  - a payment decision's notice drawn in the reseller's page, against the arrival of the same
//    Realtime message at a bare supabase-js subscriber (what the page adds, at the median);
//  - the Resellers screen with 10,000 partners stored: the reply's end to the first rows drawn
//    and to the last row drawn (chunks per frame), and the longest main-thread task meanwhile,
//    against the same rows set with one innerHTML.
import { createClient } from "@supabase/supabase-js";
import ws from "ws";
import { start_world } from "../tests/e2e/live/lib/world.mjs";
import { PUBLISHABLE_KEY } from "../tests/e2e/onboarding/lib/backend.mjs";
import { print_cpu_profile, start_cpu_profile } from "./cpu_profile.mjs";
import { median, sleep } from "./lib.mjs";

const NOTICE_ROUNDS = Number(process.env.BENCH_NOTICE_ROUNDS ?? 21);
const NOTICE_SPACING_MS = 400;
const PARTNERS = Number(process.env.BENCH_PARTNERS ?? 10_000);
const DESK_RUNS = Number(process.env.BENCH_DESK_RUNS ?? 7);
const NOTICE_GOAL_MS = 20;
const DRAW_GOAL_MS = 300;
const PROFILE_DESK = process.env.BENCH_DESK_PROFILE === "1";

function seed_partners(world, count) {
  const company = {
    legal_name: "", trade_name: "", address: "1 rue de la Paix", postal_code: "75002", city: "Paris", country: "FR",
    company_number: "55203253400646", tax_number: "FR40552032534", legal_representative: "", email: "billing@dupont.example",
    phone: "", contact_name: "",
  };
  const profile_sql = `json_object(${Object.keys(company).map((k) =>
    `'${k}', ${k === "legal_name" ? "printf('Bench Company %05d SAS', i)" : `'${company[k]}'`}`).join(", ")})`;
  const series = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})`;
  const stamp = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', i))";
  world.sql(`${series} INSERT INTO auth_users (id, email, password_hash, user_metadata, email_confirmed_at, created_at, updated_at)`
    + ` SELECT printf('bench-%05d', i), printf('bench.%05d@example.com', i), 'no sign-in', '{}', ${stamp}, ${stamp}, ${stamp} FROM n`);
  world.sql(`${series} INSERT INTO cv_reseller_members (user_id, status, profile, registry, language, discount_bps,`
    + " commission_bps, credit_limit_cents, tax_mode, created_at, updated_at)"
    + ` SELECT printf('bench-%05d', i), CASE WHEN i % 10 = 0 THEN 'pending' ELSE 'active' END, ${profile_sql},`
    + ` '{"source":"EU VIES","legal_name":"Bench","tax_number":"FR40303265045"}', 'en', 3200, 0, 300000,`
    + ` CASE WHEN i % 10 = 0 THEN NULL ELSE 'france_vat' END, ${stamp}, ${stamp} FROM n`);
}

async function bench_notice(world) {
  const admin = await world.admin();
  const seller = await world.reseller("Garage Mesure", { status: "active" });
  const sale = await world.active_sale(seller);
  const bare = createClient(world.url, PUBLISHABLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: ws },
  });
  await bare.auth.signInWithPassword({ email: seller.email, password: "correct horse battery staple" });
  const bare_arrivals = [];
  let joined = false;
  bare.channel(`bench-bare-${seller.user_id}`)
    .on("postgres_changes", { event: "UPDATE", schema: "public", table: "cv_reseller_sales", filter: `reseller_id=eq.${seller.user_id}` },
      () => bare_arrivals.push(Date.now()))
    .subscribe((status) => { joined ||= status === "SUBSCRIBED"; });
  const session = await world.open(seller, {
    before_sign_in: (page) => page.addInitScript(() => {
      // Outside instrumentation: when each notice appears in the toast area.
      window.__notices = [];
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) if (node.textContent?.startsWith("Payment")) window.__notices.push(Date.now());
        }
      }).observe(document, { childList: true, subtree: true });
    }),
  });
  await session.wait_joined(`calvora-reseller-sales-${seller.user_id}`);
  while (!joined) await sleep(50);
  const added = [];
  for (let round = 0; round < NOTICE_ROUNDS; round++) {
    const status = round % 2 === 0 ? "received" : "disputed";
    const before = bare_arrivals.length;
    const reply = await world.service("PUT", "/payment", { token: admin.token, body: { id: sale.id, status } });
    if (reply.status !== 200) throw new Error(`payment: ${reply.status} ${reply.text}`);
    await session.page.waitForFunction((count) => window.__notices.length >= count, round + 1);
    while (bare_arrivals.length <= before) await sleep(5);
    const drawn = await session.page.evaluate((index) => window.__notices[index], round);
    if (round > 0) added.push(drawn - bare_arrivals[before]);  // the first round warms up
    await sleep(NOTICE_SPACING_MS);
  }
  await bare.removeAllChannels();
  const page_adds = median(added);
  console.log(`live notice: drawn in the page ${page_adds.toFixed(0)} ms after the bare subscriber's arrival (median of ${added.length};` +
    ` goal ≤ ${NOTICE_GOAL_MS} ms; includes the page's reload of its sales page)`);
  await session.context.close();
}

async function desk_run(page, listed) {
  await page.click('.nav [data-nav="dashboard"]');
  await page.evaluate(() => {
    window.__desk = { first: 0, longest: 0 };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__desk.longest = Math.max(window.__desk.longest, entry.duration);
    }).observe({ type: "longtask" });
    const watch = () => {
      if (document.querySelector("#content .partners-table tbody tr")) window.__desk.first = performance.now();
      else requestAnimationFrame(watch);
    };
    requestAnimationFrame(watch);
  });
  await page.click('.nav [data-nav="partners"]');
  await page.waitForFunction(() => window.__desk.first > 0, null, { timeout: 60_000 });
  // Every row is reachable: scroll to the end of the list until the last one is drawn.
  return page.evaluate(async (total) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    const body = document.querySelector("#content .partners-table tbody");
    const started = performance.now();
    while (body.children.length < total) {
      body.lastElementChild.scrollIntoView({ block: "end" });
      await frame();
      await frame();
    }
    const reply = performance.getEntriesByType("resource").filter((entry) => entry.name.endsWith("/partners")).at(-1);
    return { reply_end: reply.responseEnd, first: window.__desk.first, last: performance.now(), scrolled: performance.now() - started,
      longest: window.__desk.longest, rows: body.children.length };
  }, listed);
}

async function bench_desk(world) {
  seed_partners(world, PARTNERS);
  const admin = await world.admin();
  const listed = (await world.service("GET", "/partners", { token: admin.token })).json.partners.length;
  const desk = await world.open(admin);
  const { page } = desk;
  const chunked = [];
  for (let run = 0; run < DESK_RUNS; run++) {
    const figures = await desk_run(page, listed);
    console.log(`  resellers screen run ${run + 1}: first rows ${(figures.first - figures.reply_end).toFixed(0)} ms after the reply,` +
      ` longest task ${figures.longest.toFixed(0)} ms`);
    chunked.push(figures);
  }
  if (PROFILE_DESK) {
    // One more run, profiled from the press on "Resellers" to the last row drawn.
    const stop = await start_cpu_profile(page);
    const figures = await desk_run(page, listed);
    print_cpu_profile(`resellers screen profile (first rows ${(figures.first - figures.reply_end).toFixed(0)} ms after the reply)`, await stop());
  }
  // The baseline: the same rows, already written, set with one innerHTML and laid out.
  const single = await page.evaluate(() => {
    const body = document.querySelector("#content .partners-table tbody");
    const html = body.innerHTML;
    const runs = [];
    for (let run = 0; run < 3; run++) {
      body.innerHTML = "";
      void body.offsetHeight;
      const start = performance.now();
      body.innerHTML = html;
      void body.offsetHeight;
      runs.push(performance.now() - start);
    }
    return runs.sort((a, b) => a - b)[1];
  });
  const first = median(chunked.map((run) => run.first - run.reply_end));
  const scrolled = median(chunked.map((run) => run.scrolled));
  const last = median(chunked.map((run) => run.last - run.reply_end));
  const longest = median(chunked.map((run) => run.longest));
  console.log(`resellers screen, ${chunked[0].rows} rows: first rows drawn ${first.toFixed(0)} ms after the reply (goal ≤ ${DRAW_GOAL_MS} ms);` +
    ` scrolled to the last row in ${scrolled.toFixed(0)} ms (${last.toFixed(0)} ms after the reply) with the longest task ${longest.toFixed(0)} ms;` +
    ` one innerHTML of the same rows: one task of ${single.toFixed(0)} ms -> first rows ${(first / single).toFixed(2)} of it,` +
    ` longest task ${(longest / single).toFixed(2)} of it`);
  await desk.context.close();
}

export async function bench_live_desk() {
  const { world, skip } = await start_world();
  if (skip) {
    console.log(`live desk: skipped (${skip})`);
    return;
  }
  try {
    await bench_notice(world);
    await bench_desk(world);
  } finally {
    await world.stop();
  }
}
