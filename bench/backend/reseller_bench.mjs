#!/usr/bin/env node
// Figures of the reseller service with 10,000 partner companies stored:
//  - GET /me as a reseller (its member row, its product account, the catalogue);
//  - GET /partners as an administrator (the whole list in one reply).
// Requests per second and p99 under 64 keep-alive connections, with wrk, on
// loopback; every run is bounded in time.
// Usage: node bench/backend/reseller_bench.mjs [--seconds N] [--rounds N] [--partners N]
import { option, median, wrk_figures } from './bench_common.mjs';
import { execFileSync } from 'node:child_process';
import { startDeskServer, signIn, signUp, call, profile, ADMIN_EMAIL, SERVICE } from '../../tests/backend/partners_helpers.mjs';

const SECONDS = option('seconds', 8);
const ROUNDS = option('rounds', 3);
const PARTNERS = option('partners', 10000);
const CONNECTIONS = 64;
const WRK_THREADS = 2;
const SINGLE_ROUNDS = 5;
// The review desk's list query (backend/reseller/partner_records.cpp), for the baseline read.
const PARTNER_LIST_SQL = "SELECT m.user_id, m.role, m.status, m.profile, m.registry, m.language, m.lookup_number, m.lookup_country,"
  + " m.discount_bps, m.commission_bps,"
  + " m.credit_limit_cents, m.tax_mode, m.created_at, m.updated_at, u.email AS account_email,"
  + " COALESCE(o.open_cents, 0) AS open_cents"
  + " FROM cv_reseller_members m JOIN auth_users u ON u.id = m.user_id"
  + " LEFT JOIN (SELECT reseller_id, SUM(CAST(json_extract(pricing, '$.total_cents') AS INTEGER)) AS open_cents"
  + " FROM cv_reseller_sales WHERE payment_status <> 'received' GROUP BY reseller_id) o ON o.reseller_id = m.user_id"
  + " ORDER BY m.status = 'pending' DESC, m.created_at DESC, m.user_id";


function wrk(url, headers) {
  const headerArgs = Object.entries(headers).flatMap(([k, v]) => ['-H', `${k}: ${v}`]);
  const out = execFileSync('wrk', [`-t${WRK_THREADS}`, `-c${CONNECTIONS}`, `-d${SECONDS}s`, '--timeout', '30s',
    '--latency', ...headerArgs, url], { encoding: 'utf8' });
  const { rps, p99ms } = wrk_figures(out);
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`${url}: ${errors[1]} failed replies`);
  const socketErrors = /Socket errors: (.*)/.exec(out);
  if (socketErrors) throw new Error(`${url}: socket errors ${socketErrors[1]}`);
  return { rps, p99ms };
}

// Partners written straight into the database, in one statement per table.
function seedPartners(server, count) {
  const company = profile();
  const profileSql = `json_object(${Object.keys(company).map((k) =>
    `'${k}', ${k === 'legal_name' ? "printf('Bench Company %05d SAS', i)" : `'${company[k]}'`}`).join(', ')})`;
  const series = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})`;
  const stamp = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', i))";
  server.sql(`${series} INSERT INTO auth_users (id, email, password_hash, user_metadata, email_confirmed_at, created_at, updated_at)`
    + ` SELECT printf('bench-%05d', i), printf('bench.%05d@example.com', i), 'no sign-in', '{}', ${stamp}, ${stamp}, ${stamp} FROM n`);
  server.sql(`${series} INSERT INTO cv_reseller_members (user_id, status, profile, registry, language, discount_bps,`
    + ' commission_bps, credit_limit_cents, tax_mode, created_at, updated_at)'
    + ` SELECT printf('bench-%05d', i), CASE WHEN i % 10 = 0 THEN 'pending' ELSE 'active' END, ${profileSql},`
    + ` '{"source":"EU VIES","legal_name":"Bench","tax_number":"FR40303265045"}', 'en', 3200, 0, 300000,`
    + ` CASE WHEN i % 10 = 0 THEN NULL ELSE 'france_vat' END, ${stamp}, ${stamp} FROM n`);
}

const server = await startDeskServer({ CALVORA_ACCESS_LOG: 'false' });
try {
  seedPartners(server, PARTNERS);
  const admin = await signIn(server, ADMIN_EMAIL);
  const reseller = await signUp(server, 'bench-reseller');
  const registered = await call(server, reseller.token, 'POST', '/register', {
    profile: profile(), authorized: true, lookup_number: '', lookup_country: '', language: 'en',
  });
  if (registered.status !== 200) throw new Error(`registration failed: ${JSON.stringify(registered.body)}`);
  const list = await call(server, admin.token, 'GET', '/partners');
  if (list.body.partners.length !== PARTNERS + 1) throw new Error(`expected ${PARTNERS + 1} partners`);
  const bytes = JSON.stringify(list.body).length;

  // One reply beside the same rows read from SQLite (and written out as JSON by its shell) in the same run:
  // the list read again after a change (a credit limit set, which retires the kept text) and the kept list.
  const read = async () => {
    const start = performance.now();
    const reply = await fetch(`${server.url}${SERVICE}/partners`, { headers: { apikey: server.key, Authorization: `Bearer ${admin.token}` } });
    await reply.arrayBuffer();
    return performance.now() - start;
  };
  const changed = [];
  const kept = [];
  const direct = [];
  const someone = list.body.partners[1].user_id;
  for (let round = 0; round < SINGLE_ROUNDS; round += 1) {
    const limit = await call(server, admin.token, 'PUT', '/partners/credit', { id: someone, credit_limit_cents: 300000 + round });
    if (limit.status !== 200) throw new Error(`credit limit: ${limit.status}`);
    changed.push(await read());
    kept.push(await read());
    const start = performance.now();
    execFileSync('sqlite3', ['-json', `${server.dataDir}/calvora.sqlite3`, PARTNER_LIST_SQL],
      { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 28 });
    direct.push(performance.now() - start);
  }
  const sqlite = median(direct);
  console.log(`GET /partners, one reply: ${median(changed).toFixed(0)} ms after a change, ${median(kept).toFixed(0)} ms kept;`
    + ` the same rows read from SQLite ${sqlite.toFixed(0)} ms -> ratio ${(median(changed) / sqlite).toFixed(2)} after a change,`
    + ` ${(median(kept) / sqlite).toFixed(2)} kept (goal ≤ 3; median of ${SINGLE_ROUNDS})`);

  const routes = [
    ['GET /me', `${server.url}${SERVICE}/me`, reseller.token],
    ['GET /partners', `${server.url}${SERVICE}/partners`, admin.token],
  ];
  for (const [name, url, token] of routes) {
    const runs = [];
    for (let round = 0; round < ROUNDS; round += 1) runs.push(wrk(url, { apikey: server.key, Authorization: `Bearer ${token}` }));
    const rps = median(runs.map((r) => r.rps));
    const p99 = median(runs.map((r) => r.p99ms));
    console.log(`${name.padEnd(14)} ${rps.toFixed(0)} req/s, p99 ${p99.toFixed(2)} ms`
      + ` (median of ${ROUNDS} rounds of ${SECONDS} s, ${CONNECTIONS} connections, ${PARTNERS} partners stored)`);
  }
  console.log(`GET /partners reply: ${(bytes / 1e6).toFixed(2)} MB of JSON for ${PARTNERS + 1} partners`);
} finally {
  await server.stop();
}
