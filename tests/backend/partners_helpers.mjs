// Shared by the review-desk, password-reset, access and journey tests: a
// server with an administrator, resellers registered through the real routes,
// and calls to the reseller service with a bearer token.
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { startServer, makeDataDir, BACKEND_BIN, commandEnv } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';

export const ADMIN_EMAIL = 'desk.admin@example.com';
export const SERVICE = '/functions/v1/calvora-reseller';
export const RESET = '/functions/v1/password-reset';

export async function startDeskServer(env = {}) {
  const dataDir = await makeDataDir();
  execFileSync(BACKEND_BIN, ['admin', 'create', '--email', ADMIN_EMAIL, '--data', dataDir], {
      env: commandEnv(dataDir),
    input: `${GOOD_PASSWORD}\n`,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  return startServer({ dataDir, env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...env } });
}

export async function signIn(server, email, password = GOOD_PASSWORD) {
  const client = makeClient(server);
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  assert.equal(error, null, `sign-in of ${email}`);
  return { client, session: data.session, token: data.session.access_token, id: data.session.user.id, email };
}

export async function signUp(server, tag = 'reseller') {
  const email = uniqueEmail(tag);
  const { error } = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
  assert.equal(error, null);
  return signIn(server, email);
}

// The service's reply as {status, body}; body is parsed JSON.
export async function call(server, token, method, route, body) {
  const headers = { apikey: server.key };
  if (token) headers.authorization = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const reply = await fetch(server.url + SERVICE + route, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  let parsed = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = text;
  }
  return { status: reply.status, body: parsed };
}

export async function resetCall(server, body) {
  const reply = await fetch(server.url + RESET, {
    method: 'POST',
    headers: { apikey: server.key, 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  return { status: reply.status, body: await reply.json() };
}

export function profile({ country = 'FR', tax_number = '', legal_name = 'Atelier Test SAS' } = {}) {
  return {
    legal_name, trade_name: '', address: '1 rue de la Paix', postal_code: '75002', city: 'Paris', country,
    company_number: '552081317', tax_number, legal_representative: 'Anne Test', email: 'billing@test.example',
    phone: '+33 1 00 00 00 00', contact_name: 'Anne Test',
  };
}

// A signed-in user with a pending member row, registered through POST /register.
export async function registerReseller(server, { language = 'en', ...company } = {}) {
  const user = await signUp(server, `reseller-${language}`);
  const reply = await call(server, user.token, 'POST', '/register', {
    profile: profile(company), authorized: true, lookup_number: '', lookup_country: '', language,
  });
  assert.equal(reply.status, 200, JSON.stringify(reply.body));
  return { ...user, member: reply.body.member };
}

export async function partnerOf(server, adminToken, id) {
  const reply = await call(server, adminToken, 'GET', '/partners');
  assert.equal(reply.status, 200);
  return reply.body.partners.find((p) => p.user_id === id);
}

export async function decide(server, adminToken, partner, status, { confirmed = true, updated_at } = {}) {
  return call(server, adminToken, 'PUT', '/partners', {
    id: partner.user_id, status, confirmed, updated_at: updated_at ?? partner.updated_at,
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(predicate, timeout = 5000) {
  const start = Date.now();
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() - start > timeout) throw new Error('timed out waiting');
    await sleep(20);
  }
}
