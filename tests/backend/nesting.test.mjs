// JSON nested far deeper than any real body, on every kind of route that reads
// JSON: each is refused with the route's own error shape, nothing is stored, and
// the server keeps answering. A body just within the limit still works end to
// end, its metadata included in the access token.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { startServer, api } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { signUp, SERVICE, RESET } from './partners_helpers.mjs';
import { decodeJwt } from './jwt.mjs';

const MAX_DEPTH = 64;  // backend/http/json_reader.h
const HOSTILE_LEVELS = 60000;  // about 120 KB: well under the body limit

// A JSON text `levels` arrays deep, with `inner` at the bottom.
const nestedText = (levels, inner = '1') => '['.repeat(levels) + inner + ']'.repeat(levels);
// The value itself, for bodies built with JSON.stringify.
function nestedValue(levels) {
  let value = {};
  for (let i = 1; i < levels; i += 1) value = { a: value };
  return value;
}

describe('nesting limit', () => {
  let server;
  let user;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
    user = await signUp(server, 'nesting');
  });
  after(() => server.stop());

  const post = (path, body, headers = {}) => api(server, path, {
    method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body,
  });

  test('each JSON route refuses a deeply nested body in its own shape, and the server lives on', async () => {
    const email = uniqueEmail('nested');
    const deep = nestedText(HOSTILE_LEVELS);
    const bearer = { authorization: `Bearer ${user.token}` };
    const cases = [
      ['sign-up data', '/auth/v1/signup', `{"email":"${email}","password":"${GOOD_PASSWORD}","data":${deep}}`, {},
        400, (b) => b.error_code === 'bad_json' && typeof b.message === 'string'],
      ['sign-in', '/auth/v1/token?grant_type=password', `{"email":"${email}","password":${deep}}`, {},
        400, (b) => b.error_code === 'bad_json'],
      ['register profile', `${SERVICE}/register`, `{"authorized":true,"profile":${deep}}`, bearer,
        400, (b) => typeof b.error === 'string'],
      ['quote', `${SERVICE}/quote`, `{"email":${deep}}`, bearer, 400, (b) => typeof b.error === 'string'],
      ['password reset', RESET, `{"action":"request","email":${deep}}`, {}, 400, (b) => typeof b.error === 'string'],
      ['signed link', '/storage/v1/object/sign/calvora-downloads', `{"expiresIn":60,"paths":${deep}}`,
        { authorization: `Bearer ${server.serviceKey}` }, 400, (b) => b.statusCode === '400' && b.error === 'invalid_request'],
    ];
    for (const [name, path, body, headers, status, shaped] of cases) {
      const reply = await post(path, body, headers);
      const text = await reply.text();
      assert.equal(reply.status, status, `${name}: ${text}`);
      assert.ok(shaped(JSON.parse(text)), `${name}: ${text}`);
      assert.ok(server.alive(), `${name}: the server is still running`);
    }
    assert.equal(server.sql(`SELECT count(*) AS n FROM auth_users WHERE email = '${email}'`)[0].n, 0);
    assert.equal(server.sql(`SELECT count(*) AS n FROM cv_reseller_members WHERE user_id = '${user.id}'`)[0].n, 0);
    const health = await api(server, '/auth/v1/health');
    assert.equal(health.status, 200);
  });

  test('objects nested one level past the limit are refused, at the limit accepted', async () => {
    const body = (levels) => JSON.stringify({ email: uniqueEmail('edge'), password: GOOD_PASSWORD, data: nestedValue(levels) });
    // The body is one level more than its data.
    const over = await post('/auth/v1/signup', body(MAX_DEPTH));
    assert.equal(over.status, 400);
    const within = await post('/auth/v1/signup', body(MAX_DEPTH - 1));
    assert.equal(within.status, 200, await within.clone().text());
    const session = await within.json();
    // The metadata travels one level down inside the token, which still verifies.
    assert.ok(decodeJwt(session.access_token).user_metadata.a);
    const me = await api(server, `${SERVICE}/me`, { headers: { authorization: `Bearer ${session.access_token}` } });
    assert.equal(me.status, 200);
    const client = makeClient(server);
    const { data, error } = await client.auth.signInWithPassword({ email: session.user.email, password: GOOD_PASSWORD });
    assert.equal(error, null);
    assert.ok(data.user.user_metadata.a.a);
  });

  test('a deeply nested realtime message is refused and the socket server keeps serving', async () => {
    const open = () => new Promise((resolve, reject) => {
      const socket = new WebSocket(`ws://127.0.0.1:${server.port}/realtime/v1/websocket?apikey=${server.key}&vsn=2.0.0`);
      socket.once('open', () => resolve(socket));
      socket.once('error', reject);
    });
    const hostile = await open();
    const closed = new Promise((resolve) => hostile.once('close', resolve));
    hostile.send(`[null,"1","realtime:x","phx_join",${nestedText(HOSTILE_LEVELS, '{}')}]`);
    hostile.send('[null,"2","phoenix","heartbeat",{}]');
    await Promise.race([closed, new Promise((resolve) => setTimeout(resolve, 500))]);
    hostile.terminate();
    assert.ok(server.alive());

    const socket = await open();
    const reply = new Promise((resolve) => socket.on('message', (data) => resolve(JSON.parse(data.toString()))));
    socket.send('[null,"1","phoenix","heartbeat",{}]');
    const frame = await reply;
    assert.deepEqual([frame[1], frame[3], frame[4].status], ['1', 'phx_reply', 'ok']);
    socket.close();
  });
});
