// Who may call what on the calvora-reseller function, tested whole: every
// route against every kind of caller. The table is backend/reseller/ACCESS.md
// as data; a route added to the function gets its row here.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeClient, uniqueEmail } from './client.mjs';
import {
  startDeskServer, signIn, signUp, registerReseller, call, profile, ADMIN_EMAIL, SERVICE,
} from './partners_helpers.mjs';

// What a caller gets: a status and, for refusals, the exact message.
const OK = { ok: true };
const SIGN_IN = { status: 401, error: 'Sign in to your reseller account.' };
// A token of a session that has ended (here: signed out) is told apart from no token at all.
const EXPIRED = { status: 401, error: 'Your session expired. Please sign in again.' };
const UNAUTHORIZED = { status: 401, error: 'Unauthorized.' };
const ADMIN_ONLY = { status: 403, error: 'Calvora access required.' };
const FINISH = { status: 403, error: 'Finish your reseller registration first.' };
const CONFIRM_EMAIL = { status: 403, error: 'Confirm your email address before continuing.' };
const REGISTERED = { status: 409, error: 'Your reseller account is already registered.' };
const SUSPENDED = { status: 403, error: 'Your reseller account is suspended. Contact Calvora.' };
// Past the access check, refused for the body the matrix sends (so that it changes nothing).
const BODY = (status, error) => ({ status, error, past_access: true });

const CALLERS = ['no_apikey', 'anonymous', 'signed_out', 'no_member', 'unconfirmed', 'pending', 'active',
  'suspended', 'admin', 'secret_key'];

// route → body (a function of the fixture) and the outcome per caller.
// Callers left out of a row get the row's `others`.
const MATRIX = [
  { method: 'GET', route: '/me', others: OK, anonymous: SIGN_IN, signed_out: EXPIRED },
  {
    method: 'POST', route: '/register',
    body: () => ({ profile: profile(), authorized: false, lookup_number: '', lookup_country: '', language: 'en' }),
    anonymous: SIGN_IN, signed_out: EXPIRED,
    no_member: BODY(400, 'Confirm that you are authorised to represent this company.'),
    unconfirmed: CONFIRM_EMAIL, others: REGISTERED,
  },
  {
    method: 'PUT', route: '/profile', body: () => ({ profile: {} }),
    anonymous: SIGN_IN, signed_out: EXPIRED, no_member: FINISH, unconfirmed: FINISH, admin: FINISH,
    others: BODY(400),
  },
  { method: 'POST', route: '/company', body: () => ({ number: 'x' }), public: true, others: BODY(400) },
  { method: 'GET', route: '/partners', anonymous: SIGN_IN, signed_out: EXPIRED, admin: OK, others: ADMIN_ONLY },
  {
    method: 'PUT', route: '/partners',
    body: (f) => ({ id: f.target, status: 'suspended', confirmed: false, updated_at: 'an old stamp' }),
    anonymous: SIGN_IN, signed_out: EXPIRED,
    admin: BODY(409, 'This reseller changed their details. Reload before approving.'), others: ADMIN_ONLY,
  },
  {
    method: 'PUT', route: '/partners/credit', body: (f) => ({ id: f.target, credit_limit_cents: 300000 }),
    anonymous: SIGN_IN, signed_out: EXPIRED, admin: OK, others: ADMIN_ONLY,
  },
  { method: 'GET', route: '/notifications', anonymous: SIGN_IN, signed_out: EXPIRED, admin: OK, others: ADMIN_ONLY },
  { method: 'POST', route: '/notifications/retry', anonymous: SIGN_IN, signed_out: EXPIRED, admin: OK, others: ADMIN_ONLY },
  // Selling needs an active reseller whose tax treatment Calvora approved (the fixture's active member has none).
  ...['/quote', '/proof', '/activate'].map((route) => ({
    method: 'POST', route,
    body: () => ({
      id: '00000000-0000-4000-8000-00000000a11e', first_name: 'A', last_name: 'B', email: 'matrix.customer@example.com',
      kind: 'new', plan: 'start', proof_id: '00000000-0000-4000-8000-00000000b0b0',
      transfer_date: new Date().toISOString().slice(0, 10), transfer_cents: 1, attested: true, terms_version: '2025-01',
    }),
    anonymous: SIGN_IN, signed_out: EXPIRED, no_member: FINISH, unconfirmed: FINISH,
    pending: { status: 403, error: 'Your reseller account must be approved by Calvora before activating licences.' },
    active: { status: 403, error: 'Company tax details require Calvora approval.' },
    suspended: SUSPENDED,
    admin: { status: 403, error: 'Use a reseller account to activate a customer licence.' },
  })),
  {
    method: 'GET', route: '/proof/00000000-0000-4000-8000-00000000b0b0',
    anonymous: SIGN_IN, signed_out: EXPIRED, no_member: FINISH, unconfirmed: FINISH, others: BODY(404, 'Proof not found.'),
  },
  { method: 'GET', route: '/sales?page=0', anonymous: SIGN_IN, signed_out: EXPIRED, no_member: FINISH, unconfirmed: FINISH, others: OK },
  {
    method: 'PUT', route: '/payment', body: () => ({ id: '00000000-0000-4000-8000-00000000a11e', status: 'received' }),
    anonymous: SIGN_IN, signed_out: EXPIRED, admin: BODY(404, 'Sale not found.'), others: ADMIN_ONLY,
  },
  // The product download: any reseller that is not suspended, and administrators (no installer is published here).
  {
    method: 'GET', route: '/calvora-download',
    anonymous: SIGN_IN, signed_out: EXPIRED, no_member: FINISH, unconfirmed: FINISH, suspended: SUSPENDED,
    others: BODY(404, 'The Calvora download is not available yet. Please try again later.'),
  },
  // The sales routes (/quote, /proof, /activate, /sales, /statement, /invoice/:id, /payment,
  // /calvora-download) add their rows here, with SUSPENDED where a suspended reseller is refused.
];

function expected(row, caller) {
  if (caller === 'no_apikey') return UNAUTHORIZED;
  // The secret key is no reseller session: only the public routes answer it as anyone else.
  if (caller === 'secret_key') return row.secret_key ?? (row.public ? row.others : SIGN_IN);
  return row[caller] ?? row.others;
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
  return {
    target: target.id,
    tokens: {
      anonymous: null, no_apikey: null, signed_out: signedOut.token, no_member: noMember.token,
      unconfirmed: unconfirmed.token, pending: pending.token, active: active.token, suspended: suspended.token,
      admin: admin.token, secret_key: server.serviceKey,
    },
    users: { pending, active, suspended, no_member: noMember },
  };
}

async function callAs(server, f, caller, row) {
  if (caller === 'no_apikey') {
    const reply = await fetch(server.url + SERVICE + row.route, {
      method: row.method, headers: { authorization: `Bearer ${f.tokens.admin}` },
    });
    return { status: reply.status, body: await reply.json() };
  }
  return call(server, f.tokens[caller], row.method, row.route, row.body?.(f));
}

describe('access matrix', () => {
  let server;
  let f;
  before(async () => {
    server = await startDeskServer();
    f = await fixture(server);
  });
  after(() => server?.stop());

  test('every route against every caller', async () => {
    const failures = [];
    for (const row of MATRIX) {
      for (const caller of CALLERS) {
        const want = expected(row, caller);
        const got = await callAs(server, f, caller, row);
        const label = `${row.method} ${row.route} as ${caller}: ${got.status} ${JSON.stringify(got.body)}`;
        if (want.ok) {
          if (got.status < 200 || got.status >= 300) failures.push(label);
        } else if (got.status !== want.status || (want.error && got.body?.error !== want.error)) {
          failures.push(label);
        }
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

// The /auth/v1 routes beyond sign-in, for each kind of caller: the signed-in
// user's own changes, the mail-link routes (the same answer for anyone with
// the API key), and the admin API (the secret key only).
const AUTH_CALLERS = ['no_apikey', 'anonymous', 'user', 'signed_out', 'secret_key'];
const A = (status, code) => ({ status, code });
const NO_KEY = A(401, 'no_api_key');
const ADMIN_ROUTE = { anonymous: A(401, 'no_authorization'), user: A(403, 'not_admin'), signed_out: A(403, 'not_admin') };
const UNKNOWN_ID = '00000000-0000-4000-8000-0000000000aa';
const AUTH_MATRIX = [
  {
    method: 'PUT', path: '/user', body: { data: { matrix: 1 } },
    anonymous: A(403, 'bad_jwt'), user: A(200), signed_out: A(403, 'session_not_found'), secret_key: A(403, 'bad_jwt'),
  },
  { method: 'POST', path: '/recover', body: () => ({ email: uniqueEmail('matrix-nobody') }), others: A(200) },
  { method: 'POST', path: '/resend', body: () => ({ type: 'signup', email: uniqueEmail('matrix-nobody') }), others: A(200) },
  { method: 'POST', path: '/verify', body: { type: 'recovery', token_hash: 'f'.repeat(64) }, others: A(403, 'otp_expired') },
  { method: 'GET', path: '/admin/users', ...ADMIN_ROUTE, secret_key: A(200) },
  { method: 'POST', path: '/admin/users', body: { email: 'not an address' }, ...ADMIN_ROUTE, secret_key: A(400, 'email_address_invalid') },
  { method: 'GET', path: `/admin/users/${UNKNOWN_ID}`, ...ADMIN_ROUTE, secret_key: A(404, 'user_not_found') },
  { method: 'PUT', path: `/admin/users/${UNKNOWN_ID}`, body: {}, ...ADMIN_ROUTE, secret_key: A(404, 'user_not_found') },
  { method: 'DELETE', path: `/admin/users/${UNKNOWN_ID}`, ...ADMIN_ROUTE, secret_key: A(404, 'user_not_found') },
  {
    method: 'POST', path: '/admin/generate_link', body: () => ({ type: 'recovery', email: uniqueEmail('matrix-nobody') }),
    ...ADMIN_ROUTE, secret_key: A(404, 'user_not_found'),
  },
];

describe('access matrix of the auth routes', () => {
  let server;
  let tokens;
  before(async () => {
    server = await startDeskServer();
    const user = await signUp(server, 'matrix-auth-user');
    const ended = await signUp(server, 'matrix-auth-ended');
    await ended.client.auth.signOut();
    tokens = { anonymous: server.key, user: user.token, signed_out: ended.token, secret_key: server.serviceKey };
  });
  after(() => server?.stop());

  test('every auth route against every caller', async () => {
    const failures = [];
    for (const row of AUTH_MATRIX) {
      for (const caller of AUTH_CALLERS) {
        const want = caller === 'no_apikey' ? NO_KEY : row[caller] ?? row.others;
        const headers = { 'content-type': 'application/json' };
        if (caller !== 'no_apikey') {
          headers.apikey = caller === 'secret_key' ? server.serviceKey : server.key;
          headers.authorization = `Bearer ${tokens[caller]}`;
        }
        const body = typeof row.body === 'function' ? row.body() : row.body;
        const reply = await fetch(`${server.url}/auth/v1${row.path}`, {
          method: row.method, headers, body: body === undefined ? undefined : JSON.stringify(body),
        });
        const got = await reply.json().catch(() => ({}));
        if (reply.status !== want.status || (want.code && got.code !== want.code)) {
          failures.push(`${row.method} ${row.path} as ${caller}: ${reply.status} ${JSON.stringify(got)}`);
        }
      }
    }
    assert.deepEqual(failures, []);
    const [row] = server.sql("SELECT user_metadata FROM auth_users WHERE email LIKE 'matrix-auth-ended%'");
    assert.deepEqual(JSON.parse(row.user_metadata), {}, 'an ended session changed nothing');
  });
});
