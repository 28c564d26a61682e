// Function dispatch: apikey, caller verification, body parsing, unknown routes.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { signJwt, decodeJwt } from './jwt.mjs';

const PING = '/functions/v1/calvora-reseller/diagnostics/ping';

describe('functions', () => {
  let server;
  let session;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
    const { data } = await makeClient(server).auth.signUp({ email: uniqueEmail('fn'), password: GOOD_PASSWORD });
    session = data.session;
  });
  after(() => server.stop());

  const call = (path, { key, token, ...init } = {}) => {
    const headers = { ...(init.headers ?? {}) };
    if (key !== null) headers.apikey = key ?? server.key;
    if (token) headers.authorization = `Bearer ${token}`;
    return fetch(server.url + path, { ...init, headers });
  };

  test('the real client reaches a function with the session token', async () => {
    const client = makeClient(server);
    await client.auth.setSession({ access_token: session.access_token, refresh_token: session.refresh_token });
    const { data, error } = await client.functions.invoke('calvora-reseller/diagnostics/ping', { method: 'GET' });
    assert.equal(error, null);
    assert.deepEqual(data, { ok: true, user_id: session.user.id });
  });

  test('tokens that fail verification count as no session', async () => {
    const claims = decodeJwt(session.access_token);
    const now = Math.floor(Date.now() / 1000);
    // A genuine token past its expiry is told apart: the page asks to sign in again.
    const expired = await call(PING, { token: signJwt({ ...claims, exp: now - 1 }, server.jwtSecret) });
    assert.equal(expired.status, 401);
    assert.deepEqual(await expired.json(), { error: 'Your session expired. Please sign in again.' });
    const cases = {
      forged: signJwt(claims, 'some other secret'),
      'forged and expired': signJwt({ ...claims, exp: now - 1 }, 'some other secret'),
      'wrong audience': signJwt({ ...claims, aud: 'service' }, server.jwtSecret),
      'wrong role': signJwt({ ...claims, role: 'service_role' }, server.jwtSecret),
      'alg none': `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${session.access_token.split('.')[1]}.`,
      'padded segments': session.access_token.replace(/\.([^.]+)$/, '.$1=='),
      garbage: 'not-a-token',
      'the publishable key': server.key,
    };
    for (const [name, token] of Object.entries(cases)) {
      const reply = await call(PING, { token });
      assert.equal(reply.status, 401, name);
      assert.deepEqual(await reply.json(), { error: 'Sign in to your reseller account.' }, name);
    }
    const ok = await call(PING, { token: session.access_token });
    assert.equal(ok.status, 200);
  });

  test('every request needs a valid apikey', async () => {
    for (const key of [null, '', 'sb_publishable_wrongWrongWrongWrongWrongWrong00']) {
      const reply = await call(PING, { key, token: session.access_token });
      assert.equal(reply.status, 401, String(key));
      assert.deepEqual(await reply.json(), { error: 'Unauthorized.' });
    }
  });

  test('unknown functions and routes are 404 "Route not found."', async () => {
    const cases = [
      ['GET', '/functions/v1/calvora-reseller/no-such-route'],
      ['POST', '/functions/v1/calvora-reseller/activate/again'],
      ['GET', '/functions/v1/calvora-reseller'],
      ['POST', '/functions/v1/password-reset'],
      ['POST', '/functions/v1/password-reset/request'],
      ['GET', '/functions/v1/nothing-here/me'],
      ['POST', PING],
    ];
    for (const [method, path] of cases) {
      const reply = await call(path, { method, token: session.access_token });
      assert.equal(reply.status, 404, `${method} ${path}`);
      assert.deepEqual(await reply.json(), { error: 'Route not found.' });
    }
  });

  test('a body that does not parse as its type says is refused', async () => {
    const cases = [
      { 'content-type': 'application/json', body: '{"broken":' },
      { 'content-type': 'multipart/form-data; boundary=abc', body: 'no parts here' },
      { 'content-type': 'multipart/form-data', body: '--abc--' },
    ];
    for (const { body, ...headers } of cases) {
      const reply = await call('/functions/v1/calvora-reseller/register', { method: 'POST', headers, body, token: session.access_token });
      assert.equal(reply.status, 400, body);
      assert.deepEqual(await reply.json(), { error: 'The request could not be completed.' });
    }
  });

  test('a browser preflight is answered for the function headers', async () => {
    const reply = await fetch(server.url + PING, {
      method: 'OPTIONS',
      headers: {
        origin: 'http://127.0.0.1:8088',
        'access-control-request-method': 'POST',
        'access-control-request-headers': 'apikey,authorization,content-type,x-client-info',
      },
    });
    assert.equal(reply.status, 204);
    assert.equal(reply.headers.get('access-control-allow-origin'), '*');
    const allowed = reply.headers.get('access-control-allow-headers');
    for (const h of ['apikey', 'authorization', 'content-type', 'x-client-info', 'x-supabase-api-version']) {
      assert.ok(allowed.includes(h), h);
    }
  });
});
