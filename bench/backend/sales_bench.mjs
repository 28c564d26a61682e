#!/usr/bin/env node
// Figures of the licence sale with 100,000 sales stored (inserted with sqlite3
// into the stopped server's database, totals recomputed from the rows):
//  - POST /quote and GET /sales?page=0 under 64 keep-alive connections (wrk),
//    requests per second and p99 (goal p99 under 20 ms); the page as the
//    server keeps it between changes, and rebuilt for every request (a second
//    server on the same data with no page memory);
//  - activations per second end to end (account, licence, invoice number,
//    invoice PDF, notification), with receipts and quotes prepared beforehand.
// Loopback only; every loop is bounded. Needs wrk and sqlite3 (Debian).
// Usage: node bench/backend/sales_bench.mjs [--seconds N] [--sales N] [--activations N]
import { option, wrk_figures } from './bench_common.mjs';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { uniqueEmail } from '../../tests/backend/client.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, FUNCTION } from '../../tests/backend/sales_helpers.mjs';

const SECONDS = option('seconds', 8);
const STORED_SALES = option('sales', 100000);
const ACTIVATIONS = option('activations', 40);
const ACTIVATION_CONCURRENCY = 4;
const CONNECTIONS = 64;
const P99_GOAL_MS = 20;
// Many receipts in a day. With 100,000 sales in the quarter the volume rate always applies,
// so bodies prepared ahead keep their amounts.
// The access log is off, as in the other backend benches.
const BENCH_SETTINGS = { CALVORA_PROOF_DAILY_LIMIT: '1000000', CALVORA_QUOTE_LIMIT: '0', CALVORA_ACCESS_LOG: 'false' };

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

// Copies of one real sale under new ids, spread over the last 80 days.
function storeSales(server, resellerId, count) {
  const file = join(server.dataDir, 'calvora.sqlite3');
  execFileSync('sqlite3', [file], { input: `
PRAGMA journal_mode=WAL;
BEGIN;
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ${count}) INSERT INTO n SELECT i FROM c;
CREATE TEMP TABLE template AS SELECT * FROM cv_reseller_sales WHERE reseller_id = '${resellerId}' LIMIT 1;
INSERT INTO cv_reseller_proofs (id, reseller_id, digest, content_type, size, object_path, sale_id, created_at)
  SELECT printf('00000000-0000-4000-8000-%012d', i), '${resellerId}', printf('bench%d', i), 'application/pdf', 1,
         'proofs/bench.pdf', printf('10000000-0000-4000-8000-%012d', i), strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', i * 69))
  FROM n;
INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, customer_user_id, first_name, last_name, email, plan, kind,
  status, payment_status, step, invoice_no, invoice_object, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
  accepted_at, activated_at, company_snapshot, license_payload, licence_basis, credential_until, transfer_date,
  transfer_reference, declaration, terms_version, language, proof_id, last_error, team_mail_id, created_at, updated_at)
  SELECT printf('10000000-0000-4000-8000-%012d', i), reseller_id, request_digest, customer_user_id, first_name, last_name,
    printf('bench%d@example.com', i), plan, kind, status, CASE WHEN i % 3 = 0 THEN 'received' ELSE payment_status END, step,
    printf('CV-1999-%06d', i), invoice_object, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
    accepted_at, activated_at, company_snapshot, license_payload, licence_basis, NULL, transfer_date, transfer_reference,
    declaration, terms_version, language, printf('00000000-0000-4000-8000-%012d', i), NULL, NULL,
    strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', i * 69)), updated_at
  FROM n, template;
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

async function main() {
  const scriptDir = await mkdtemp(join(tmpdir(), 'calvora-sales-bench-'));
  let server = await startSalesServer({ env: BENCH_SETTINGS });
  const dataDir = server.dataDir;
  try {
    const reseller = await makeReseller(server, { taxMode: 'france_vat', creditLimit: 1e12 });
    const first = await activate(server, reseller.token, await prepareActivation(server, reseller));
    if (first.status !== 200) throw new Error(`activation failed: ${JSON.stringify(first.json)}`);
    await server.stop({ keepData: true });
    storeSales(server, reseller.userId, STORED_SALES);
    server = await startSalesServer({ dataDir, env: BENCH_SETTINGS });
    const headers = { apikey: server.key, authorization: `Bearer ${reseller.token}`, 'content-type': 'application/json' };
    const quoteBody = JSON.stringify({ email: uniqueEmail('bench'), kind: 'new', plan: 'pro' });
    const q = wrk(`${server.url}${FUNCTION}/quote`, { method: 'POST', headers, body: quoteBody }, scriptDir);
    const list = wrk(`${server.url}${FUNCTION}/sales?page=0`, { headers }, scriptDir);
    await server.stop({ keepData: true });
    server = await startSalesServer({ dataDir, env: { ...BENCH_SETTINGS, CALVORA_SALES_PAGE_CACHE_MB: '0' } });
    const rebuilt = wrk(`${server.url}${FUNCTION}/sales?page=0`, { headers }, scriptDir);
    const rate = await activationRate(server, reseller);
    const goal = (p) => (p < P99_GOAL_MS ? 'met' : 'missed');
    console.log(`with ${STORED_SALES} sales stored, ${CONNECTIONS} connections, ${SECONDS} s each:`);
    console.log(`POST /quote:        ${q.rps.toFixed(0)} req/s, p99 ${q.p99ms.toFixed(2)} ms (goal < ${P99_GOAL_MS} ms: ${goal(q.p99ms)})`);
    console.log(`GET /sales?page=0:  ${list.rps.toFixed(0)} req/s, p99 ${list.p99ms.toFixed(2)} ms (goal < ${P99_GOAL_MS} ms: ${goal(list.p99ms)})`);
    console.log(`  rebuilt each time: ${rebuilt.rps.toFixed(0)} req/s, p99 ${rebuilt.p99ms.toFixed(2)} ms (no page memory)`);
    console.log(`activations end to end (PDF included): ${rate.toFixed(2)} /s (${ACTIVATIONS} activations, ${ACTIVATION_CONCURRENCY} at a time)`);
  } finally {
    await server.stop();
    await rm(scriptDir, { recursive: true, force: true });
  }
}

await main();
