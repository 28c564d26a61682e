#!/usr/bin/env node
// calvora-backend on PostgreSQL beside SQLite, in the same run, each with the
// same stored sales (copies of one real sale, totals recomputed from the rows):
//  - POST /quote and GET /sales?page=0 under 64 keep-alive connections (wrk):
//    SQLite with one process, PostgreSQL with one process, and PostgreSQL with
//    two processes on one database (two wrk runs side by side, 32 connections
//    each; requests per second added, the worse p99);
//  - activations end to end, 4 at a time (over both processes for two).
// Beside each figure the server processes' CPU time and waits per reply (a
// handler waits about once per round trip to the database).
// Ratios: PostgreSQL / SQLite with one process (goal ≥ 0.7), two / one process
// on PostgreSQL (goal ≥ 1.6). Run under scripts/postgres_scratch.sh (bench/run
// postgres does). Loopback only; every loop is bounded.
// On a machine of 8 cores or more each server process gets a core of its own, as
// it would get a machine of its own (SQLite's and the first PostgreSQL process
// the same ones), the database server others, and wrk the rest: a second
// process then brings what a second machine brings, instead of taking cores
// from the first. The quote keeps the database busiest, so it gets five cores
// and wrk one; a sales page costs wrk more than the database, so wrk gets two
// and the database four. Every figure's runs (SQLite, one and two processes)
// have the same cores. On a smaller machine nothing is pinned and the bench says so.
// Usage: node bench/backend/postgres_bench.mjs [--seconds N] [--sales N] [--activations N]
import { option, treeUsage, wrk_figures } from './bench_common.mjs';
import { execFile, execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startServer, postgresUrlOf } from '../../tests/backend/server.mjs';
import { uniqueEmail } from '../../tests/backend/client.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, FUNCTION } from '../../tests/backend/sales_helpers.mjs';

const SECONDS = option('seconds', 6);
const WARMUP_SECONDS = 1;
const STORED_SALES = option('sales', 20000);
const ACTIVATIONS = option('activations', 24);
const ACTIVATION_CONCURRENCY = 4;
const CONNECTIONS = 64;
const PG_OVER_SQLITE_GOAL = 0.7;
const TWO_OVER_ONE_GOAL = 1.6;
const BENCH_SETTINGS = { CALVORA_PROOF_DAILY_LIMIT: '1000000', CALVORA_QUOTE_LIMIT: '0', CALVORA_ACCESS_LOG: 'false' };
const run = promisify(execFile);
// Cores for each server process, the database server and the load generator, when there are enough.
const PINNED = availableParallelism() >= 8;
const SERVER_CORES = ['0', '1'];
// Per route, the database server's cores and the load generator's (each wrk has a thread per core).
const LAYOUTS = {
  '/quote': { database: '2-6', load: '7', loadCores: 1 },
  '/sales?page=0': { database: '2-5', load: '6-7', loadCores: 2 },
};

function pin(pid, cores) {
  if (PINNED) execFileSync('taskset', ['-a', '-p', '-c', cores, String(pid)], { stdio: 'ignore' });
}

// The database server and every process it has started; those it starts later inherit its cores.
function pinDatabase(cores) {
  if (!PINNED) return;
  const postmaster = readFileSync(join(process.env.CALVORA_TEST_POSTGRES_HOST, 'data', 'postmaster.pid'), 'utf8').split('\n')[0];
  pin(postmaster, cores);
  const children = execFileSync('pgrep', ['-P', postmaster], { encoding: 'utf8' }).split('\n').filter(Boolean);
  for (const child of children) pin(child, cores);
}

if (!process.env.CALVORA_TEST_POSTGRES_HOST) {
  console.log('postgres: skipped, no PostgreSQL server (run under scripts/postgres_scratch.sh)');
  process.exit(0);
}

function script(dir, name, { method = 'GET', headers = {}, body } = {}) {
  const file = join(dir, `${name}.lua`);
  const lines = [`wrk.method = ${JSON.stringify(method)}`];
  if (body) lines.push(`wrk.body = ${JSON.stringify(body)}`);
  for (const [k, v] of Object.entries(headers)) lines.push(`wrk.headers[${JSON.stringify(k)}] = ${JSON.stringify(v)}`);
  writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

function figures(url, out) {
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`${url}: ${errors[1]} failed replies`);
  const socket = /Socket errors: (.*)/.exec(out);
  if (socket) throw new Error(`${url}: socket errors ${socket[1]}`);
  return wrk_figures(out);
}

// One wrk per server, side by side, the connections shared out; also the server processes' CPU
// time per reply (where each one's time goes: its own work, or waiting on the database) and their
// waits per reply (about the round trips to the database, plus the replies' own).
// Each measured run follows an unmeasured one of WARMUP_SECONDS: a server's first requests on a
// fresh database connection wait for the database backend's own start (its caches of the schema,
// the first plans), and with 64 connections queued behind them that stall of some 70 ms alone
// was the one-process p99.
async function load(servers, path, file) {
  const each = CONNECTIONS / servers.length;
  const layout = LAYOUTS[path];
  pinDatabase(layout.database);
  const threads = Math.max(1, layout.loadCores / servers.length);
  const wrk = (seconds) => Promise.all(servers.map((s) =>
    run(PINNED ? 'taskset' : 'wrk', [...(PINNED ? ['-c', layout.load, 'wrk'] : []), `-t${threads}`, `-c${each}`, `-d${seconds}s`,
      '--latency', '-s', file, s.url + FUNCTION + path], { encoding: 'utf8' })));
  await wrk(WARMUP_SECONDS);
  const before = servers.map((s) => treeUsage(s.child.pid));
  const outs = await wrk(SECONDS);
  const parts = outs.map(({ stdout }, i) => figures(servers[i].url + path, stdout));
  const after = servers.map((s) => treeUsage(s.child.pid));
  const cpu = servers.reduce((sum, s, i) => sum + after[i].cpuSeconds - before[i].cpuSeconds, 0);
  const waited = servers.reduce((sum, s, i) => sum + after[i].waits - before[i].waits, 0);
  const rps = parts.reduce((sum, p) => sum + p.rps, 0);
  return { rps, p99ms: Math.max(...parts.map((p) => p.p99ms)), cpuUsPerReply: (cpu * 1e6) / (rps * SECONDS),
           waitsPerReply: waited / (rps * SECONDS) };
}

const id = (prefix) => `'${prefix}-0000-4000-8000-' || lpad(CAST(i AS TEXT), 12, '0')`;
const sqliteId = (prefix) => `printf('${prefix}-0000-4000-8000-%012d', i)`;

// The same copies in each dialect: ids, e-mail addresses and creation times from i. Sale i is
// i × 69 s old and they are written oldest first, so that each lands at the head of its
// reseller's list: the ranks' triggers then place it without moving the others (newest first,
// every insert moved every sale written before it, and 20,000 took many minutes).
function seed(server, resellerId, count) {
  const pg = server.postgres;
  const proofId = pg ? id('00000000') : sqliteId('00000000');
  const saleId = pg ? id('10000000') : sqliteId('10000000');
  const when = pg
    ? `to_char((now() AT TIME ZONE 'UTC') - make_interval(secs => i * 69), 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')`
    : `strftime('%Y-%m-%dT%H:%M:%fZ', 'now', printf('-%d seconds', i * 69))`;
  const numbers = pg ? `(SELECT i FROM generate_series(1, ${count}) AS i) AS n` : 'n';
  const text = (expr) => (pg ? `CAST(${expr} AS TEXT)` : expr);
  const yes = (cond) => `CASE WHEN ${cond} THEN 1 ELSE 0 END`;
  const statements = [
    pg ? '' : `CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
      WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < ${count}) INSERT INTO n SELECT i FROM c;`,
    `CREATE TEMP TABLE template AS SELECT * FROM cv_reseller_sales WHERE reseller_id = '${resellerId}' LIMIT 1;`,
    `INSERT INTO cv_reseller_proofs (id, reseller_id, digest, content_type, size, object_path, sale_id, created_at)
       SELECT ${proofId}, '${resellerId}', 'bench' || ${text('i')}, 'application/pdf', 1, 'proofs/bench.pdf', ${saleId}, ${when}
       FROM ${numbers};`,
    `INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, customer_user_id, first_name, last_name, email, plan, kind,
       status, payment_status, step, invoice_no, invoice_object, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
       accepted_at, activated_at, company_snapshot, license_payload, licence_basis, credential_until, transfer_date,
       transfer_reference, declaration, terms_version, language, proof_id, last_error, team_mail_id, created_at, updated_at)
       SELECT ${saleId}, reseller_id, request_digest, customer_user_id, first_name, last_name,
         'bench' || ${text('i')} || '@example.com', plan, kind, status,
         CASE WHEN i % 3 = 0 THEN 'received' ELSE payment_status END, step,
         'CV-1999-' || ${pg ? "lpad(CAST(i AS TEXT), 6, '0')" : "printf('%06d', i)"}, invoice_object, pricing, public_cents,
         public_excl_vat_cents, net_cents, total_cents, accepted_at, activated_at, company_snapshot, license_payload,
         licence_basis, NULL, transfer_date, transfer_reference, declaration, terms_version, language, ${proofId}, NULL, NULL,
         ${when}, updated_at
       FROM ${numbers}, template ORDER BY i DESC;`,
    'DELETE FROM cv_reseller_sales_totals;',
    `INSERT INTO cv_reseller_sales_totals (scope, recorded, active, public_cents, net_cents, total_cents, unreconciled,
       open_cents, public_excl_vat_cents)
       SELECT reseller_id, COUNT(*), SUM(${yes("status = 'active'")}), SUM(CASE WHEN status = 'active' THEN public_cents END),
         SUM(CASE WHEN status = 'active' THEN net_cents END), SUM(CASE WHEN status = 'active' THEN total_cents END),
         SUM(${yes("status = 'active' AND payment_status <> 'received'")}),
         SUM(CASE WHEN payment_status <> 'received' THEN total_cents ELSE 0 END),
         SUM(CASE WHEN status = 'active' THEN public_excl_vat_cents END)
       FROM cv_reseller_sales GROUP BY reseller_id;`,
    `INSERT INTO cv_reseller_sales_totals SELECT '*', SUM(recorded), SUM(active), SUM(public_cents), SUM(net_cents),
       SUM(total_cents), SUM(unreconciled), SUM(open_cents), SUM(public_excl_vat_cents) FROM cv_reseller_sales_totals;`,
  ].join('\n');
  if (pg) {
    const url = postgresUrlOf(server.dataDir);
    // PostgreSQL runs the placing trigger of each row after the whole statement, each scanning the
    // rows placed after it: for a bulk copy the ranks are set once afterwards, by the schema's own
    // re-placing, which its statement trigger on a move of the order columns runs (an UPDATE of
    // no row still fires it).
    const placed = `ALTER TABLE cv_reseller_sales DISABLE TRIGGER cv_reseller_sales_rank_insert;\n${statements}
      ALTER TABLE cv_reseller_sales ENABLE TRIGGER cv_reseller_sales_rank_insert;
      UPDATE cv_reseller_sales SET created_at = created_at WHERE false;`;
    execFileSync('psql', [url, '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-1', '-c', placed]);
    // The copy leaves every earlier version of its rows behind: the sales rewritten by the ranks'
    // placing, the two revision rows moved on once per sale (some 100,000 dead versions). A
    // database that has been running has vacuumed them; left there, they made a revision lookup
    // visit hundreds of pages and the quote's count of recent sales scan the whole table, until
    // autovacuum came by at a moment of its own choosing in one run or another.
    execFileSync('psql', [url, '-X', '-q', '-c', 'VACUUM ANALYZE']);
  } else {
    execFileSync('sqlite3', [join(server.dataDir, 'calvora.sqlite3')], { input: `PRAGMA journal_mode=WAL;\nPRAGMA temp_store=MEMORY;\nBEGIN;\n${statements}\nCOMMIT;\nANALYZE;\n` });
  }
}

async function activationRate(servers, reseller) {
  const bodies = [];
  for (let i = 0; i < ACTIVATIONS; i += 1) bodies.push(await prepareActivation(servers[i % servers.length], reseller));
  let next = 0;
  const started = performance.now();
  const worker = async (w) => {
    while (next < bodies.length) {
      const reply = await activate(servers[w % servers.length], reseller.token, bodies[next++]);
      if (reply.status !== 200) throw new Error(`activation failed: ${JSON.stringify(reply.json)}`);
    }
  };
  await Promise.all(Array.from({ length: ACTIVATION_CONCURRENCY }, (_, w) => worker(w)));
  return bodies.length / ((performance.now() - started) / 1000);
}

// A server with the stored sales, and a second process on the same data for PostgreSQL.
async function measure(postgres, scriptDir) {
  let first = await startSalesServer({ env: BENCH_SETTINGS, postgres });
  const dataDir = first.dataDir;
  const servers = [];
  try {
    const reseller = await makeReseller(first, { taxMode: 'france_vat', creditLimit: 1e12 });
    const sale = await activate(first, reseller.token, await prepareActivation(first, reseller));
    if (sale.status !== 200) throw new Error(`activation failed: ${JSON.stringify(sale.json)}`);
    await first.stop({ keepData: true });
    seed(first, reseller.userId, STORED_SALES);
    first = await startSalesServer({ dataDir, env: BENCH_SETTINGS, postgres });
    pin(first.child.pid, SERVER_CORES[0]);
    servers.push(first);
    const headers = { apikey: first.key, authorization: `Bearer ${reseller.token}`, 'content-type': 'application/json' };
    const quote = script(scriptDir, 'quote', { method: 'POST', headers, body: JSON.stringify({ email: uniqueEmail('bench'), kind: 'new', plan: 'pro' }) });
    const list = script(scriptDir, 'list', { headers });
    const one = { quote: await load([first], '/quote', quote), list: await load([first], '/sales?page=0', list),
                  activations: await activationRate([first], reseller) };
    if (!postgres) return { one };
    servers.push(await startServer({ dataDir, postgres, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...BENCH_SETTINGS } }));
    pin(servers[1].child.pid, SERVER_CORES[1]);
    const two = { quote: await load(servers, '/quote', quote), list: await load(servers, '/sales?page=0', list),
                  activations: await activationRate(servers, reseller) };
    return { one, two };
  } finally {
    for (const server of servers.slice(1).reverse()) await server.stop({ keepData: true });
    await first.stop();
  }
}

async function main() {
  const scriptDir = await mkdtemp(join(tmpdir(), 'calvora-postgres-bench-'));
  try {
    const sqlite = await measure(false, scriptDir);
    const pg = await measure(true, scriptDir);
    const line = (label, f) => `${label.padEnd(26)} ${f.rps.toFixed(0).padStart(6)} req/s, p99 ${f.p99ms.toFixed(2)} ms,` +
      ` server CPU ${f.cpuUsPerReply.toFixed(0)} µs and ${f.waitsPerReply.toFixed(1)} waits a reply`;
    const ratio = (a, b, goal) => `${(a / b).toFixed(2)} (goal ≥ ${goal}: ${a / b >= goal ? 'met' : 'missed'})`;
    console.log(`with ${STORED_SALES} sales stored, ${CONNECTIONS} connections, ${SECONDS} s each, ` + (PINNED
      ? `each server process on cores ${SERVER_CORES.join(' and ')}; PostgreSQL and wrk on ` +
        Object.entries(LAYOUTS).map(([path, l]) => `${l.database} and ${l.load} for ${path}`).join(', ') + ':'
      : `nothing pinned (${availableParallelism()} cores):`));
    for (const [name, key] of [['POST /quote', 'quote'], ['GET /sales?page=0', 'list']]) {
      console.log(line(`${name}, SQLite, 1 process`, sqlite.one[key]));
      console.log(line(`${name}, PostgreSQL, 1`, pg.one[key]));
      console.log(line(`${name}, PostgreSQL, 2`, pg.two[key]));
      console.log(`  PostgreSQL 1 / SQLite 1: ${ratio(pg.one[key].rps, sqlite.one[key].rps, PG_OVER_SQLITE_GOAL)};` +
                  ` PostgreSQL 2 / 1: ${ratio(pg.two[key].rps, pg.one[key].rps, TWO_OVER_ONE_GOAL)}`);
    }
    console.log(`activations end to end, ${ACTIVATION_CONCURRENCY} at a time: SQLite 1 process ${sqlite.one.activations.toFixed(2)} /s,` +
                ` PostgreSQL 1 ${pg.one.activations.toFixed(2)} /s, 2 ${pg.two.activations.toFixed(2)} /s`);
  } finally {
    await rm(scriptDir, { recursive: true, force: true });
  }
}

await main();
