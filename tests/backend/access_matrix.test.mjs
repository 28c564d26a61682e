// Who may call what on the functions, Auth, storage and the live channels, tested whole:
// every route and every realtime binding the backend declares, against every
// kind of caller, as backend/reseller/ACCESS.md says. A route or binding
// without a row there fails; a new one adds its row there and, when it needs a
// body or a path, an entry in ROUTES below.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import {
  startDeskServer, signIn, signUp, registerReseller, call, profile, ADMIN_EMAIL, SERVICE, RESET,
} from './partners_helpers.mjs';
import { accessTables, declaredAccess, refusals, rowName } from './access_table.mjs';
import { publish, rawSocket, sleep } from './realtime_helpers.mjs';

const OK = { ok: true };
const ADMIN_ONLY = { status: 403, error: 'Calvora access required.' };
// Past the access check, refused for the body the matrix sends (so that it changes nothing).
const BODY = (status, error) => ({ status, error, past_access: true });
const QUIET_MS = 400;  // how long "receives nothing" waits after the last change was published

const SALE_BODY = () => ({
  id: '00000000-0000-4000-8000-00000000a11e', first_name: 'A', last_name: 'B', email: 'matrix.customer@example.com',
  kind: 'new', plan: 'start', proof_id: '00000000-0000-4000-8000-00000000b0b0',
  transfer_date: new Date().toISOString().slice(0, 10), transfer_cents: 1, attested: true, terms_version: '2025-01',
});
// Selling needs the company's tax treatment approved by Calvora: the fixture's active member has none.
const NO_TAX_APPROVAL = BODY(403, 'Company tax details require Calvora approval.');

// Per routes-table row: the path to call (default: the route), the body (a function of the
// fixture and the caller) and, for the cells ACCESS.md allows, what the call answers: `yes` for every allowed
// caller, or per caller. Unlisted allowed cells expect a 2xx.
const ROUTES = {
  'calvora-reseller': {
    'POST /register': {
      body: () => ({ profile: profile(), authorized: false, lookup_number: '', lookup_country: '', language: 'en' }),
      no_member: BODY(400, 'Confirm that you are authorised to represent this company.'),
    },
    'PUT /profile': { body: () => ({ profile: {} }), yes: BODY(400) },
    'POST /company': { body: () => ({ number: 'x' }), yes: BODY(400) },
    'PUT /partners': {
      body: (f) => ({ id: f.target, status: 'suspended', confirmed: false, updated_at: 'an old stamp' }),
      yes: BODY(409, 'This reseller changed their details. Reload before approving.'),
    },
    'PUT /partners/credit': { body: (f) => ({ id: f.target, credit_limit_cents: 300000 }) },
    'POST /quote': { body: SALE_BODY, active: NO_TAX_APPROVAL },
    'POST /proof': { body: SALE_BODY, active: NO_TAX_APPROVAL },
    'POST /activate': { body: SALE_BODY, active: NO_TAX_APPROVAL },
    'GET /proof/:id': { path: '/proof/00000000-0000-4000-8000-00000000b0b0', yes: BODY(404, 'Proof not found.') },
    'GET /sales': { path: '/sales?page=0' },
    'GET /statement': { path: '/statement?month=2026-01' },
    'GET /invoice/:id': { path: '/invoice/00000000-0000-4000-8000-00000000a11e', yes: BODY(404) },
    'PUT /payment': { body: () => ({ id: '00000000-0000-4000-8000-00000000a11e', status: 'received' }), yes: BODY(404, 'Sale not found.') },
    // No installer is published here.
    'GET /calvora-download': { yes: BODY(404, 'The Calvora download is not available yet. Please try again later.') },
    'POST /diagnostics/publish': { body: () => ({ table: 'cv_reseller_sales', type: 'UPDATE', record: {} }) },
  },
  'password-reset': {
    // A token that was never issued: refused past the access check, whoever asks.
    'POST /': { body: () => ({ action: 'set', token: 'never-issued', password: 'another long password 1' }), yes: BODY(400) },
  },
  auth: {
    // Refused past the key check, so that the matrix opens no account and no session.
    'POST /signup': { body: (f, caller) => ({ email: `matrix.signup.${caller}@example.com`, password: 'short' }), yes: BODY(422) },
    'POST /token': { path: '/token?grant_type=refresh_token', body: () => ({ refresh_token: 'never-issued' }), yes: BODY(400) },
    // Ends the caller's other sessions, never the one the matrix goes on using.
    'POST /logout': { path: '/logout?scope=others' },
    'GET /verify': { path: '/verify?token=never-issued', yes: BODY(400) },
    // A link that was never issued, a password the length rule refuses, addresses no account has:
    // past the key check, and nothing changes.
    'POST /verify': { body: () => ({ type: 'recovery', token_hash: 'f'.repeat(64) }), yes: BODY(403) },
    'PUT /user': { body: () => ({ password: 'short' }), yes: BODY(422) },
    'POST /recover': { body: (f, caller) => ({ email: `matrix.recover.${caller}@example.com` }) },
    'POST /resend': { body: (f, caller) => ({ type: 'signup', email: `matrix.resend.${caller}@example.com` }) },
  },
  // A bucket that does not exist: past the access check, nothing is signed, stored or served.
  storage: Object.fromEntries([
    ['GET /object/public/:bucket/*', '/object/public/matrix-none/a.pdf'],
    ['GET /object/sign/:bucket/*', '/object/sign/matrix-none/a.pdf?token=x'],
    ['POST /object/sign/:bucket', '/object/sign/matrix-none', { expiresIn: 60, paths: ['a.pdf'] }],
    ['POST /object/sign/:bucket/*', '/object/sign/matrix-none/a.pdf', { expiresIn: 60 }],
    ['POST /object/:bucket/*', '/object/matrix-none/a.pdf', { matrix: true }],
    ['PUT /object/:bucket/*', '/object/matrix-none/a.pdf', { matrix: true }],
    ['GET /object/authenticated/:bucket/*', '/object/authenticated/matrix-none/a.pdf'],
  ].map(([name, path, body]) => [name, { path, body: body && (() => body), yes: BODY(404, 'Bucket not found') }])),
};
const SECTION_PATH = { 'calvora-reseller': SERVICE, 'password-reset': RESET, auth: '/auth/v1', storage: '/storage/v1' };
// Where an answer carries its text: the functions in `error`, Auth and storage in `message`.
const messageOf = (fn, body) => (fn === 'storage' ? body?.message : body?.error ?? body?.message);

const tables = accessTables();
const REFUSALS = refusals(tables);
const declared = declaredAccess();

function expected(fn, name, caller) {
  const cell = tables[fn].rows.get(name)[caller];
  const row = ROUTES[fn]?.[name] ?? {};
  if (/^yes\b/.test(cell)) return row[caller] ?? row.yes ?? OK;
  if (row[caller]) throw new Error(`${fn} ${name}: ROUTES answers ${caller} past the access check, ACCESS.md says "${cell}"`);
  const refusal = REFUSALS[cell];
  if (!refusal) throw new Error(`${fn} ${name} as ${caller}: "${cell}" is neither "yes" nor a row of the Refusals table`);
  return refusal;
}

async function fixture(server) {
  const admin = await signIn(server, ADMIN_EMAIL);
  const noMember = await signUp(server, 'matrix-nomember');
  const unconfirmed = await signUp(server, 'matrix-unconfirmed');
  server.sql(`UPDATE auth_users SET email_confirmed_at = NULL WHERE id = '${unconfirmed.id}'`);
  const pending = await registerReseller(server);
  const active = await registerReseller(server);
  const suspended = await registerReseller(server);
  server.sql(`UPDATE cv_reseller_members SET status = 'active' WHERE user_id = '${active.id}'`);
  server.sql(`UPDATE cv_reseller_members SET status = 'suspended' WHERE user_id = '${suspended.id}'`);
  const signedOut = await signUp(server, 'matrix-signedout');
  await signedOut.client.auth.signOut();
  const target = await registerReseller(server);
  // Every column of ACCESS.md's tables is one of these callers.
  const callers = {
    no_apikey: { apikey: 'not-a-key', token: admin.token },
    anonymous: {},
    signed_out: signedOut,
    no_member: noMember,
    unconfirmed,
    pending,
    active,
    suspended,
    admin,
    secret_key: { apikey: server.serviceKey, token: server.serviceKey },
  };
  return { target: target.id, callers, users: { pending, active, suspended, no_member: noMember } };
}

function callerOf(f, caller) {
  const who = f.callers[caller];
  if (!who) throw new Error(`ACCESS.md names a caller "${caller}" that the matrix's fixture does not make`);
  return who;
}

async function callAs(server, f, caller, fn, name) {
  const row = ROUTES[fn]?.[name] ?? {};
  const [method, route] = name.split(' ');
  const who = callerOf(f, caller);
  const headers = { apikey: who.apikey ?? server.key };
  if (who.token) headers.authorization = `Bearer ${who.token}`;
  const body = row.body?.(f, caller);
  if (body !== undefined) headers['content-type'] = 'application/json';
  const reply = await fetch(server.url + SECTION_PATH[fn] + (row.path ?? (route === '/' ? '' : route)), {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  let parsed = text;
  try { parsed = JSON.parse(text); } catch { /* a file or CSV */ }
  return { status: reply.status, body: parsed };
}

describe('access matrix', () => {
  let server;
  let f;
  before(async () => {
    server = await startDeskServer({ CALVORA_TEST_HOOKS: '1' });
    f = await fixture(server);
  });
  after(() => server?.stop());

  test('ACCESS.md has a row for every declared route and binding, and none for a route that is gone', () => {
    const missing = [];
    const declaredNames = new Map();
    for (const r of declared.routes) {
      const names = declaredNames.get(r.fn) ?? new Set();
      names.add(rowName(r));
      declaredNames.set(r.fn, names);
      if (!tables[r.fn]?.rows.has(rowName(r))) missing.push(`${r.fn}: ${rowName(r)}`);
    }
    for (const b of declared.bindings) {
      if (!tables.realtime?.rows.has(`${b.table} ${b.type}`)) missing.push(`realtime: ${b.table} ${b.type}`);
    }
    assert.deepEqual(missing, [], 'routes or bindings without a row in backend/reseller/ACCESS.md');
    const stale = [];
    for (const [fn, names] of declaredNames) {
      for (const name of tables[fn].rows.keys()) if (!names.has(name)) stale.push(`${fn}: ${name}`);
    }
    for (const name of tables.realtime.rows.keys()) {
      if (!declared.bindings.some((b) => `${b.table} ${b.type}` === name)) stale.push(`realtime: ${name}`);
    }
    assert.deepEqual(stale, [], 'rows of ACCESS.md that the backend does not declare');
    // The scan itself still sees the routes (a renamed registration call would hide them all).
    assert.ok(declared.routes.length >= 20 && declared.bindings.length >= 2, JSON.stringify(declared));
    for (const fn of Object.keys(ROUTES)) {
      for (const name of Object.keys(ROUTES[fn])) assert.ok(tables[fn].rows.has(name), `ROUTES has ${fn} ${name}, ACCESS.md not`);
    }
  });

  test('every route against every caller', async () => {
    const failures = [];
    for (const fn of Object.keys(SECTION_PATH)) {
      const table = tables[fn];
      for (const name of table.rows.keys()) {
        for (const caller of table.callers) {
          const want = expected(fn, name, caller);
          const got = await callAs(server, f, caller, fn, name);
          const label = `${fn} ${name} as ${caller}: ${got.status} ${JSON.stringify(got.body).slice(0, 200)}`;
          if (want.ok) {
            if (got.status < 200 || got.status >= 300) failures.push(label);
          } else if (got.status !== want.status || (want.error && messageOf(fn, got.body) !== want.error)) {
            failures.push(`${label} (want ${want.status} ${want.error ?? ''})`);
          }
        }
      }
    }
    assert.deepEqual(failures, []);
  });

  test('every realtime binding against every caller', async () => {
    const realtime = tables.realtime;
    const failures = [];
    for (const binding of declared.bindings) {
      const name = `${binding.table} ${binding.type}`;
      const topic = `realtime:matrix-${binding.table}-${binding.type}`;
      const sockets = {};
      for (const caller of realtime.callers) {
        const who = callerOf(f, caller);
        const cell = realtime.rows.get(name)[caller];
        if (cell === 'refused') {
          const status = await new Promise((resolve) => {
            const ws = new WebSocket(`ws://127.0.0.1:${server.port}/realtime/v1/websocket?apikey=${who.apikey ?? server.key}&vsn=2.0.0`);
            ws.on('unexpected-response', (_, reply) => { resolve(reply.statusCode); ws.terminate(); });
            ws.on('open', () => { resolve('open'); ws.close(); });
            ws.on('error', () => resolve('error'));
          });
          if (status !== 401) failures.push(`${name} as ${caller}: upgrade answered ${status}, want 401`);
          continue;
        }
        if (!['own', 'all', 'nothing'].includes(cell)) throw new Error(`realtime ${name} as ${caller}: unknown cell "${cell}"`);
        const socket = await rawSocket(server);
        const reply = await socket.join(topic, [{ event: binding.type, schema: 'public', table: binding.table }], who.token);
        if (reply[4]?.status !== 'ok') failures.push(`${name} as ${caller}: join answered ${JSON.stringify(reply[4])}`);
        sockets[caller] = { socket, cell, id: who.id };
      }
      // One row per caller that could own one, and one of a stranger's (the target reseller).
      const owners = binding.owner ? [...new Set([...Object.values(sockets).map((s) => s.id).filter(Boolean), f.target])] : [null];
      const published = [];
      for (const [i, owner] of owners.entries()) {
        const record = { id: `matrix-${binding.table}-${i}`, ...(binding.owner ? { [binding.owner]: owner } : {}) };
        await publish(server, binding.table, binding.type, record);
        published.push(record);
      }
      await sleep(QUIET_MS);
      for (const [caller, { socket, cell, id }] of Object.entries(sockets)) {
        const got = socket.changes(topic).map((frame) => frame[4]?.data?.record?.id).sort();
        const want = (cell === 'all' ? published : cell === 'own' ? published.filter((r) => r[binding.owner] === id) : [])
          .map((r) => r.id).sort();
        if (cell === 'own' && want.length !== 1) throw new Error(`realtime ${name} as ${caller}: the fixture published no row of its own`);
        if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(`${name} as ${caller} (${cell}): received ${JSON.stringify(got)}`);
        await socket.close();
      }
    }
    assert.deepEqual(failures, []);
  });

  test('the refusals past the access check changed nothing', async () => {
    const target = server.sql(`SELECT status, credit_limit_cents FROM cv_reseller_members WHERE user_id = '${f.target}'`)[0];
    assert.deepEqual(target, { status: 'pending', credit_limit_cents: 300000 });
    assert.equal(server.sql(`SELECT count(*) AS n FROM cv_reseller_members WHERE user_id = '${f.users.no_member.id}'`)[0].n, 0);
  });

  test("a reseller reads only its own record, never another's", async () => {
    for (const name of ['pending', 'active', 'suspended']) {
      const user = f.users[name];
      const me = await call(server, user.token, 'GET', '/me');
      assert.equal(me.body.member.user_id, user.id, name);
      assert.equal(me.body.email, user.email, name);
      const text = JSON.stringify(me.body);
      for (const other of Object.values(f.users)) {
        if (other !== user) assert.ok(!text.includes(other.id) && !text.includes(other.email), `${name} sees ${other.email}`);
      }
    }
  });

  test('a reseller promoting itself in its own user metadata is still no administrator', async () => {
    const user = f.users.active;
    await user.client.auth.updateUser({ data: { calvora_role: 'administrator', role: 'admin' } });
    const { data } = await user.client.auth.refreshSession();
    const token = data.session?.access_token ?? user.token;
    assert.deepEqual(await call(server, token, 'GET', '/partners'), { status: 403, body: { error: ADMIN_ONLY.error } });
  });
});
