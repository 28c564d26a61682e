// The /auth/v1 routes beyond sign-in against each kind of caller, the secret
// (service) key among them, as backend/reseller/ACCESS.md's auth routes table says.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { uniqueEmail } from './client.mjs';
import { startDeskServer, signUp } from './partners_helpers.mjs';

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
