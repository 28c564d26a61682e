#!/usr/bin/env node
// Figures of the licence sale, under 64 keep-alive connections (wrk), each
// beside its baseline measured in the same run, rounds taken in turn:
//  - GET /sales with 1,000,000 sales stored beside the same with 100,000:
//    the first page and a page half-way down the list (page 10,000 of the
//    million), read from the database for every request (a server with no
//    page memory), and the first page as the server keeps it between changes;
//  - the same two pages read by the database alone, by rank (as the server
//    reads them) beside by offset (as it read them before ranks were kept);
//  - POST /quote beside nginx serving a small static file;
//  - activations per second end to end (account, licence, invoice number,
//    invoice PDF, notification), with receipts and quotes prepared beforehand.
// The sales are written with sqlite3 into the stopped server's database, in
// one transaction per batch, oldest first, through the same triggers as any
// writer; totals are recomputed from the rows. The smaller data folder is
// copied and topped up to make the larger one; both are removed at the end.
// Loopback only; every loop is bounded. Needs wrk, nginx and sqlite3 (Debian).
// Usage: node bench/backend/sales_bench.mjs [--seconds N] [--rounds N] [--sales N] [--baseline-sales N] [--activations N]
import { option, median, wrk_figures, startNginx, treeUsage } from './bench_common.mjs';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { cp, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { uniqueEmail } from '../../tests/backend/client.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, FUNCTION } from '../../tests/backend/sales_helpers.mjs';

const SECONDS = option('seconds', 8);
const ROUNDS = option('rounds', 3);
const STORED_SALES = option('sales', 1000000);
const BASELINE_SALES = option('baseline-sales', 100000);
const ACTIVATIONS = option('activations', 40);
const ACTIVATION_CONCURRENCY = 4;
const CONNECTIONS = 64;
const PAGE_SIZE = 50;
const PAGE_P99_GOAL_MS = 10;
const QUOTE_RATE_GOAL = 0.4;  // of nginx's rate
const DATABASE_READS = 20;    // of each page, by the database alone
const SPAN_SECONDS = 80 * 86400;  // the stored sales spread over the last 80 days
// Many receipts in a day. With this many sales in the quarter the volume rate always applies,
// so bodies prepared ahead keep their amounts.
// The access log is off, as in the other backend benches.
const BENCH_SETTINGS = { CALVORA_PROOF_DAILY_LIMIT: '1000000', CALVORA_QUOTE_LIMIT: '0', CALVORA_ACCESS_LOG: 'false' };
const NO_PAGE_MEMORY = { ...BENCH_SETTINGS, CALVORA_SALES_PAGE_CACHE_MB: '0' };

function wrk(url, { headers = {}, method = 'GET', body } = {}, scriptDir) {
  const script = join(scriptDir, `${method.toLowerCase()}.lua`);
  const lines = [`wrk.method = ${JSON.stringify(method)}`];
  if (body) lines.push(`wrk.body = ${JSON.stringify(body)}`);
  for (const [k, v] of Object.entries(headers)) lines.push(`wrk.headers[${JSON.stringify(k)}] = ${JSON.stringify(v)}`);
  writeFileSync(script, lines.join('\n') + '\n');
  const out = execFileSync('wrk', ['-t2', `-c${CONNECTIONS}`, `-d${SECONDS}s`, '--latency', '-s', script, url], { encoding: 'utf8' });
  const { rps, p99ms } = wrk_figures(out);
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`${url}: ${errors[1]} failed replies`);
  const socket = /Socket errors: (.*)/.exec(out);
  if (socket) throw new Error(`${url}: socket errors ${socket[1]}`);
  return { rps, p99ms };
}

const databaseFile = (dataDir) => join(dataDir, 'calvora.sqlite3');

// Copies of one real sale under new ids. Sale i (1 = the newest) is recorded
// i × SPAN_SECONDS / total seconds ago; a batch writes sales first..last, the
// oldest first, so that each one lands at the head of the list written so far.
function storeSales(dataDir, resellerId, first, last, total) {
  const step = SPAN_SECONDS / total;
  // The ranks' triggers open a statement journal for each sale; kept in memory, not in a file each time.
  execFileSync('sqlite3', [databaseFile(dataDir)], { input: `
PRAGMA journal_mode=WAL;
PRAGMA temp_store=MEMORY;
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT ${first} UNION ALL SELECT i + 1 FROM c WHERE i < ${last}) INSERT INTO n SELECT i FROM c;
CREATE TEMP TABLE template AS SELECT * FROM cv_reseller_sales WHERE reseller_id = '${resellerId}' LIMIT 1;
INSERT INTO cv_reseller_proofs (id, reseller_id, digest, content_type, size, object_path, sale_id, created_at)
  SELECT printf('00000000-0000-4000-8000-%012d', i), '${resellerId}', printf('bench%d', i), 'application/pdf', 1,
         'proofs/bench.pdf', printf('10000000-0000-4000-8000-%012d', i), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%.3f seconds', i * ${step}))
  FROM n;
INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, customer_user_id, first_name, last_name, email, plan, kind,
  status, payment_status, step, invoice_no, invoice_object, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
  accepted_at, activated_at, company_snapshot, license_payload, licence_basis, credential_until, transfer_date,
  transfer_reference, declaration, terms_version, language, proof_id, last_error, team_mail_id, created_at, updated_at)
  SELECT printf('10000000-0000-4000-8000-%012d', i), reseller_id, request_digest, customer_user_id, first_name, last_name,
    printf('bench%d@example.com', i), plan, kind, status, CASE WHEN i % 3 = 0 THEN 'received' ELSE payment_status END, step,
    printf('CV-1999-%07d', i), invoice_object, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
    accepted_at, activated_at, company_snapshot, license_payload, licence_basis, NULL, transfer_date, transfer_reference,
    declaration, terms_version, language, printf('00000000-0000-4000-8000-%012d', i), NULL, NULL,
    strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%.3f seconds', i * ${step})), updated_at
  FROM n, template ORDER BY n.i DESC;
DELETE FROM cv_reseller_sales_totals;
INSERT INTO cv_reseller_sales_totals (scope, recorded, active, public_cents, net_cents, total_cents, unreconciled, open_cents, public_excl_vat_cents)
  SELECT reseller_id, COUNT(*), SUM(status = 'active'), SUM(CASE WHEN status = 'active' THEN public_cents END),
    SUM(CASE WHEN status = 'active' THEN net_cents END), SUM(CASE WHEN status = 'active' THEN total_cents END),
    SUM(status = 'active' AND payment_status <> 'received'), SUM(CASE WHEN payment_status <> 'received' THEN total_cents ELSE 0 END),
    SUM(CASE WHEN status = 'active' THEN public_excl_vat_cents END)
  FROM cv_reseller_sales GROUP BY reseller_id;
INSERT INTO cv_reseller_sales_totals SELECT '*', SUM(recorded), SUM(active), SUM(public_cents), SUM(net_cents), SUM(total_cents),
  SUM(unreconciled), SUM(open_cents), SUM(public_excl_vat_cents) FROM cv_reseller_sales_totals;
COMMIT;
ANALYZE;
PRAGMA wal_checkpoint(TRUNCATE);
` });
}

// Milliseconds per read of one page of the reseller's sales by the database alone.
function databaseRead(dataDir, resellerId, page, byRank) {
  const offset = page * PAGE_SIZE;
  const sql = byRank
    ? `SELECT * FROM cv_reseller_sales WHERE reseller_id = '${resellerId}' AND reseller_rank <= (SELECT MAX(reseller_rank)
       FROM cv_reseller_sales WHERE reseller_id = '${resellerId}') - ${offset} ORDER BY reseller_rank DESC LIMIT ${PAGE_SIZE};`
    : `SELECT * FROM cv_reseller_sales WHERE reseller_id = '${resellerId}' ORDER BY created_at DESC, id DESC LIMIT ${PAGE_SIZE} OFFSET ${offset};`;
  const started = performance.now();
  execFileSync('sqlite3', [databaseFile(dataDir)], { input: sql.repeat(DATABASE_READS), stdio: ['pipe', 'ignore', 'inherit'] });
  return (performance.now() - started) / DATABASE_READS;
}

async function activationRate(server, reseller) {
  const bodies = [];
  for (let i = 0; i < ACTIVATIONS; i += 1) bodies.push(await prepareActivation(server, reseller));
  let next = 0;
  const started = performance.now();
  const worker = async () => {
    while (next < bodies.length) {
      const reply = await activate(server, reseller.token, bodies[next++]);
      if (reply.status !== 200) throw new Error(`activation failed: ${JSON.stringify(reply.json)}`);
    }
  };
  await Promise.all(Array.from({ length: ACTIVATION_CONCURRENCY }, worker));
  return bodies.length / ((performance.now() - started) / 1000);
}

// A wrk run's figures with the server's CPU time and context switches per reply.
function measured(pid, run) {
  const before = treeUsage(pid);
  const figures = run();
  const after = treeUsage(pid);
  const replies = figures.rps * SECONDS;
  return { ...figures, cpuUs: ((after.cpuSeconds - before.cpuSeconds) * 1e6) / replies, switches: (after.switches - before.switches) / replies };
}

const stopAll = (servers) => Promise.all(servers.map((s) => s.stop({ keepData: true })));

async function main() {
  const scratch = await mkdtemp(join(tmpdir(), 'calvora-sales-bench-'));
  const servers = [];
  let nginx;
  try {
    const first = await startSalesServer({ env: BENCH_SETTINGS });
    servers.push(first);
    const small = first.dataDir;
    const large = join(scratch, 'large');
    const reseller = await makeReseller(first, { taxMode: 'france_vat', creditLimit: 1e12 });
    const sold = await activate(first, reseller.token, await prepareActivation(first, reseller));
    if (sold.status !== 200) throw new Error(`activation failed: ${JSON.stringify(sold.json)}`);
    await stopAll(servers.splice(0));

    const seedStarted = performance.now();
    storeSales(small, reseller.userId, STORED_SALES - BASELINE_SALES + 1, STORED_SALES, STORED_SALES);
    await cp(small, large, { recursive: true });
    storeSales(large, reseller.userId, 1, STORED_SALES - BASELINE_SALES, STORED_SALES);
    const seedSeconds = (performance.now() - seedStarted) / 1000;

    const sizes = [
      { name: `${BASELINE_SALES}`, dataDir: small, deep: Math.floor(BASELINE_SALES / PAGE_SIZE / 2) },
      { name: `${STORED_SALES}`, dataDir: large, deep: Math.floor(STORED_SALES / PAGE_SIZE / 2) },
    ];
    for (const size of sizes) {
      size.server = await startSalesServer({ dataDir: size.dataDir, env: NO_PAGE_MEMORY });
      servers.push(size.server);
    }
    const kept = await startSalesServer({ dataDir: large, env: BENCH_SETTINGS });
    servers.push(kept);
    nginx = await startNginx();
    const headers = (server) => ({ apikey: server.key, authorization: `Bearer ${reseller.token}`, 'content-type': 'application/json' });
    const list = (server, page) => wrk(`${server.url}${FUNCTION}/sales?page=${page}`, { headers: headers(server) }, scratch);
    const quoteBody = JSON.stringify({ email: uniqueEmail('bench'), kind: 'new', plan: 'pro' });

    const figures = {};
    const note = (name, figure) => (figures[name] ??= []).push(figure);
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const size of sizes) {
        note(`page 0 at ${size.name}`, list(size.server, 0));
        note(`deep at ${size.name}`, list(size.server, size.deep));
        for (const byRank of [true, false]) {
          const how = byRank ? 'rank' : 'offset';
          note(`db page 0 by ${how} at ${size.name}`, databaseRead(size.dataDir, reseller.userId, 0, byRank));
          note(`db deep by ${how} at ${size.name}`, databaseRead(size.dataDir, reseller.userId, size.deep, byRank));
        }
      }
      note('kept page 0', list(kept, 0));
      note('nginx', measured(nginx.pid, () => wrk(nginx.url, {}, scratch)));
      note('quote', measured(kept.child.pid, () => wrk(`${kept.url}${FUNCTION}/quote`, { method: 'POST', headers: headers(kept), body: quoteBody }, scratch)));
    }
    const rps = (name) => median(figures[name].map((f) => f.rps));
    const p99 = (name) => median(figures[name].map((f) => f.p99ms));
    const ms = (name) => median(figures[name]);
    const [smaller, larger] = sizes;
    const met = (ok) => (ok ? 'met' : 'missed');

    console.log(`sales: ${STORED_SALES} stored beside ${BASELINE_SALES} (written in ${seedSeconds.toFixed(0)} s), ` +
      `${CONNECTIONS} connections, medians of ${ROUNDS} rounds of ${SECONDS} s`);
    for (const [label, key, deep] of [['page 0', 'page 0', 0], ['deep page', 'deep', 1]]) {
      const at = (size) => `${key} at ${size.name}`;
      console.log(`GET /sales ${label} (${deep ? `${smaller.deep} of ${BASELINE_SALES}, ${larger.deep} of ${STORED_SALES}` : '0'}), read each time: ` +
        `${rps(at(larger)).toFixed(0)} req/s, p99 ${p99(at(larger)).toFixed(2)} ms at ${STORED_SALES}; ` +
        `${rps(at(smaller)).toFixed(0)} req/s, p99 ${p99(at(smaller)).toFixed(2)} ms at ${BASELINE_SALES}; ` +
        `p99 ratio ${(p99(at(larger)) / p99(at(smaller))).toFixed(2)} (goal p99 < ${PAGE_P99_GOAL_MS} ms: ${met(p99(at(larger)) < PAGE_P99_GOAL_MS)})`);
    }
    console.log(`  deep page beside page 0 at ${STORED_SALES}: p99 ratio ${(p99(`deep at ${larger.name}`) / p99(`page 0 at ${larger.name}`)).toFixed(2)}`);
    console.log(`GET /sales page 0 kept between changes at ${STORED_SALES}: ${rps('kept page 0').toFixed(0)} req/s, p99 ${p99('kept page 0').toFixed(2)} ms ` +
      `(goal p99 < ${PAGE_P99_GOAL_MS} ms: ${met(p99('kept page 0') < PAGE_P99_GOAL_MS)})`);
    for (const size of sizes) {
      const db = (what, how) => ms(`db ${what} by ${how} at ${size.name}`);
      console.log(`  database alone at ${size.name}, ms per page: page 0 by rank ${db('page 0', 'rank').toFixed(2)}, by offset ${db('page 0', 'offset').toFixed(2)}; ` +
        `page ${size.deep} by rank ${db('deep', 'rank').toFixed(2)}, by offset ${db('deep', 'offset').toFixed(2)} ` +
        `(offset / rank ${(db('deep', 'offset') / db('deep', 'rank')).toFixed(1)}; each read includes starting sqlite3)`);
    }
    const quoteRatio = rps('quote') / rps('nginx');
    console.log(`POST /quote: ${rps('quote').toFixed(0)} req/s, p99 ${p99('quote').toFixed(2)} ms; nginx static file: ${rps('nginx').toFixed(0)} req/s, ` +
      `p99 ${p99('nginx').toFixed(2)} ms; rate ratio ${quoteRatio.toFixed(2)} (goal >= ${QUOTE_RATE_GOAL}: ${met(quoteRatio >= QUOTE_RATE_GOAL)}), ` +
      `p99 ratio ${(p99('quote') / p99('nginx')).toFixed(2)} (goal <= 1: ${met(p99('quote') <= p99('nginx'))})`);
    const perReply = (name, key) => median(figures[name].map((f) => f[key]));
    console.log(`  per reply: server CPU ${perReply('quote', 'cpuUs').toFixed(0)} µs and ${perReply('quote', 'switches').toFixed(2)} thread switches` +
      ` (quote), ${perReply('nginx', 'cpuUs').toFixed(0)} µs and ${perReply('nginx', 'switches').toFixed(2)} (nginx)`);
    const rate = await activationRate(kept, reseller);
    console.log(`activations end to end (PDF included): ${rate.toFixed(2)} /s (${ACTIVATIONS} activations, ${ACTIVATION_CONCURRENCY} at a time)`);
  } finally {
    if (nginx) await nginx.stop();
    await Promise.all(servers.map((s) => s.stop()));
    await rm(scratch, { recursive: true, force: true });
  }
}

await main();
