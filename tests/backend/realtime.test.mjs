// Realtime with the real client: row changes reach only the channels allowed
// to see them, whatever filter they ask for; hostile frames end only their
// own connection; a signed-out token is no session, for functions and joins.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { startRealtimeServer, publish, rawSocket, sleep, ADMIN_EMAIL } from './realtime_helpers.mjs';
import { signJwt, decodeJwt } from './jwt.mjs';

const QUIET_MS = 400;  // how long "receives nothing" waits after the change was published

async function signedIn(server, email = uniqueEmail('reseller')) {
  const client = makeClient(server);
  const { error } = await client.auth.signUp({ email, password: GOOD_PASSWORD });
  assert.equal(error, null);
  const { data, error: signInError } = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
  assert.equal(signInError, null);
  client.realtime.setAuth(data.session.access_token);
  return { client, session: data.session, id: data.session.user.id };
}

// Subscribes with the real client; resolves once SUBSCRIBED, collecting payloads.
async function subscribe(client, name, bindings) {
  const received = [];
  let channel = client.channel(name);
  for (const binding of bindings) channel = channel.on('postgres_changes', binding, (payload) => received.push(payload));
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(new Error(`${status}: ${err?.message}`));
    });
  });
  return { channel, received };
}

async function until(predicate, timeout = 5000) {
  const start = Date.now();
  while (!predicate()) {
    if (Date.now() - start > timeout) throw new Error('timed out waiting');
    await sleep(10);
  }
}

const sale = (resellerId, n) => ({ id: `sale-${n}`, reseller_id: resellerId, status: 'paid', amount_cents: 1200 + n });

describe('realtime', () => {
  let server;
  let alice;
  let bob;
  let admin;

  before(async () => {
    server = await startRealtimeServer();
    alice = await signedIn(server);
    bob = await signedIn(server);
    admin = makeClient(server);
    const { data, error } = await admin.auth.signInWithPassword({ email: ADMIN_EMAIL, password: GOOD_PASSWORD });
    assert.equal(error, null);
    admin.realtime.setAuth(data.session.access_token);
  });

  after(async () => {
    for (const c of [alice?.client, bob?.client, admin]) await c?.removeAllChannels();
    await server?.stop();
  });

  test("a reseller's channel receives its own sales updates and nothing of another reseller's", async () => {
    const mine = await subscribe(alice.client, 'alice-sales', [
      { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${alice.id}` },
    ]);
    // Bob asks for Alice's rows by filter; the server still refuses them.
    const spy = await subscribe(bob.client, 'bob-spies', [
      { event: '*', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${alice.id}` },
      { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales' },
    ]);
    await publish(server, 'cv_reseller_sales', 'UPDATE', sale(bob.id, 1));
    await publish(server, 'cv_reseller_sales', 'UPDATE', sale(alice.id, 2));
    await publish(server, 'cv_reseller_sales', 'INSERT', sale(alice.id, 3));  // only updates are delivered
    await until(() => mine.received.length >= 1 && spy.received.length >= 1);
    await sleep(QUIET_MS);
    assert.equal(mine.received.length, 1);
    const [payload] = mine.received;
    assert.equal(payload.eventType, 'UPDATE');
    assert.equal(payload.schema, 'public');
    assert.equal(payload.table, 'cv_reseller_sales');
    assert.deepEqual(payload.new, sale(alice.id, 2));
    assert.match(payload.commit_timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    // Bob's unfiltered binding sees his own row, his spying one nothing.
    assert.deepEqual(spy.received.map((p) => p.new.id), ['sale-1']);
  });

  test("an administrator's channel receives notification inserts; a reseller's receives none", async () => {
    const boss = await subscribe(admin, 'admin-notes', [{ event: 'INSERT', schema: 'public', table: 'cv_reseller_notifications' }]);
    const nosy = await subscribe(alice.client, 'alice-notes', [{ event: '*', schema: 'public', table: 'cv_reseller_notifications' }]);
    const note = { id: 'note-1', kind: 'registration', reseller_id: alice.id, created_at: '2026-12-15T10:00:00.000Z' };
    await publish(server, 'cv_reseller_notifications', 'INSERT', note);
    await until(() => boss.received.length === 1);
    await sleep(QUIET_MS);
    assert.deepEqual(boss.received[0].new, note);
    assert.equal(boss.received[0].eventType, 'INSERT');
    assert.equal(nosy.received.length, 0);
  });

  test('channels joined with a bad token, or switched to one, receive nothing', async () => {
    const binding = { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales' };
    const now = Math.floor(Date.now() / 1000);
    const claims = { sub: alice.id, aud: 'authenticated', role: 'authenticated', session_id: 'x', exp: now + 3600 };
    const tokens = {
      forged: signJwt(claims, 'not the server secret'),
      expired: signJwt({ ...claims, session_id: decodeJwt(alice.session.access_token).session_id, exp: now - 10 }, server.jwtSecret),
      garbage: 'not-a-jwt',
      'api key only': undefined,
    };
    const sockets = {};
    for (const [name, token] of Object.entries(tokens)) {
      sockets[name] = await rawSocket(server);
      const reply = await sockets[name].join(`realtime:${name}`, [binding], token);
      assert.equal(reply[4].status, 'ok', name);
    }
    // Joined well, then told a bad token: deliveries stop.
    const switched = await rawSocket(server);
    await switched.join('realtime:switched', [binding], alice.session.access_token);
    switched.send('1', 'realtime:switched', 'access_token', { access_token: tokens.forged });
    const control = await rawSocket(server);
    await control.join('realtime:control', [binding], alice.session.access_token);

    await publish(server, 'cv_reseller_sales', 'UPDATE', sale(alice.id, 4));
    await control.next((f) => f[3] === 'postgres_changes');
    await sleep(QUIET_MS);
    for (const [name, s] of Object.entries(sockets)) assert.equal(s.changes(`realtime:${name}`).length, 0, name);
    assert.equal(switched.changes('realtime:switched').length, 0);
    const [delivered] = control.changes('realtime:control');
    assert.deepEqual(delivered.slice(0, 4), [null, null, 'realtime:control', 'postgres_changes']);
    assert.equal(delivered[4].data.type, 'UPDATE');
    assert.deepEqual(delivered[4].data.record, sale(alice.id, 4));
    for (const s of [...Object.values(sockets), switched, control]) await s.close();
  });

  test('a signed-out session is no session for functions and for realtime joins', async () => {
    for (const scope of ['local', 'global']) {
      const carol = await signedIn(server);
      const ping = (token) =>
        fetch(`${server.url}/functions/v1/calvora-reseller/diagnostics/ping`, {
          headers: { apikey: server.key, authorization: `Bearer ${token}` },
        });
      assert.equal((await ping(carol.session.access_token)).status, 200, scope);
      const { error } = await carol.client.auth.signOut({ scope });
      assert.equal(error, null);
      const after = await ping(carol.session.access_token);
      assert.equal(after.status, 401, scope);
      assert.deepEqual(await after.json(), { error: 'Your session expired. Please sign in again.' });

      const s = await rawSocket(server);
      await s.join('realtime:after-sign-out', [{ event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales' }], carol.session.access_token);
      await publish(server, 'cv_reseller_sales', 'UPDATE', sale(carol.id, 5));
      await sleep(QUIET_MS);
      assert.equal(s.changes('realtime:after-sign-out').length, 0, scope);
      await s.close();
    }
  });

  // Each way a session family ends while its access token is still in date:
  // the token must stop working at once on function routes and on Realtime,
  // both for a new join and for a channel joined before the end.
  const ENDINGS = {
    'a reused refresh token': async (carol) => {
      const stolen = carol.session.refresh_token;
      const rotated = await carol.client.auth.refreshSession();
      assert.equal(rotated.error, null);
      const replay = await fetch(`${server.url}/auth/v1/token?grant_type=refresh_token`, {
        method: 'POST',
        headers: { apikey: server.key, 'content-type': 'application/json' },
        body: JSON.stringify({ refresh_token: stolen }),
      });
      assert.equal(replay.status, 400);
    },
    'a password change from another session': async (carol) => {
      const other = makeClient(server);
      const { error } = await other.auth.signInWithPassword({ email: carol.email, password: GOOD_PASSWORD });
      assert.equal(error, null);
      const changed = await other.auth.updateUser({ password: 'a brand new long password' });
      assert.equal(changed.error, null);
    },
    'the admin API signing the user out': async (carol) => {
      const { error } = await makeClient(server, server.serviceKey).auth.admin.signOut(carol.session.access_token);
      assert.equal(error, null);
    },
  };

  for (const [ending, end] of Object.entries(ENDINGS)) {
    test(`after ${ending}, the unexpired access token is refused at once on functions and realtime`, async () => {
      const email = uniqueEmail('ended');
      const carol = { ...(await signedIn(server, email)), email };
      const token = carol.session.access_token;
      const binding = { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales' };
      const ping = () => fetch(`${server.url}/functions/v1/calvora-reseller/diagnostics/ping`, {
        headers: { apikey: server.key, authorization: `Bearer ${token}` },
      });
      assert.equal((await ping()).status, 200);
      const before = await rawSocket(server);
      await before.join('realtime:joined-before', [binding], token);
      await publish(server, 'cv_reseller_sales', 'UPDATE', sale(carol.id, 6));
      await before.next((f) => f[3] === 'postgres_changes');

      await end(carol);

      const refused = await ping();
      assert.equal(refused.status, 401);
      assert.deepEqual(await refused.json(), { error: 'Your session expired. Please sign in again.' });
      const after = await rawSocket(server);
      await after.join('realtime:joined-after', [binding], token);
      const system = await after.next((f) => f[3] === 'system');
      assert.equal(system[4].status, 'error');
      await publish(server, 'cv_reseller_sales', 'UPDATE', sale(carol.id, 7));
      await sleep(QUIET_MS);
      assert.equal(before.changes('realtime:joined-before').length, 1, 'the earlier channel gets nothing more');
      assert.equal(after.changes('realtime:joined-after').length, 0);
      await before.close();
      await after.close();
    });
  }

  test('join replies echo bindings with ids; heartbeats, leaves and unknown topics are answered', async () => {
    const s = await rawSocket(server);
    const bindings = [
      { event: 'INSERT', schema: 'public', table: 'todos', filter: 'user_id=eq.5' },
      { event: '*', schema: 'public', table: 'todos' },
    ];
    const reply = await s.join('realtime:todos', bindings, alice.session.access_token);
    assert.equal(reply[4].status, 'ok');
    const echoed = reply[4].response.postgres_changes;
    assert.deepEqual(echoed.map(({ id, ...rest }) => rest), bindings);
    assert.ok(echoed.every((b) => Number.isInteger(b.id)) && echoed[0].id !== echoed[1].id);
    const system = await s.next((f) => f[3] === 'system');
    assert.equal(system[4].channel, 'todos');

    const cases = [
      { frame: [null, 'phoenix', 'heartbeat', {}], want: { status: 'ok', response: {} } },
      { frame: [null, 'realtime:nowhere', 'access_token', {}], want: { status: 'error', response: { reason: 'unmatched topic' } } },
      { frame: [null, 'elsewhere', 'phx_join', {}], want: { status: 'error', response: { reason: 'Unknown topic' } } },
      { frame: ['9', 'realtime:bad', 'phx_join', { config: { postgres_changes: [{ event: 'TRUNCATE', schema: 'public' }] } }], status: 'error' },
      { frame: ['9', 'realtime:bad', 'phx_join', { config: { postgres_changes: [{ event: '*', schema: 'public', filter: 'id=like.x' }] } }], status: 'error' },
      { frame: [reply[0], 'realtime:todos', 'phx_leave', {}], want: { status: 'ok', response: {} } },
    ];
    for (const { frame, want, status } of cases) {
      const [joinRef, topic, event, payload] = frame;
      const ref = s.send(joinRef, topic, event, payload);
      const answer = await s.next((f) => f[1] === ref && f[3] === 'phx_reply');
      assert.equal(answer[2], topic);
      if (want) assert.deepEqual(answer[4], want, `${topic} ${event}`);
      else assert.equal(answer[4].status, status, JSON.stringify(payload));
    }
    await s.close();
  });

  test('malformed frames close their own connection and the server keeps serving', async () => {
    const cases = [
      { name: 'binary garbage', send: (ws) => ws.send(Buffer.from([0xde, 0xad, 0xbe, 0xef])), code: 1003 },
      { name: 'not JSON', send: (ws) => ws.send('{"topic": phoenix'), code: 1007 },
      { name: 'wrong array length', send: (ws) => ws.send('[null,"1","phoenix","heartbeat"]'), code: 1007 },
      { name: 'object in vsn 2.0.0', send: (ws) => ws.send('{"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"}'), code: 1007 },
      { name: 'topic not a string', send: (ws) => ws.send('[null,"1",7,"heartbeat",{}]'), code: 1007 },
      { name: 'huge frame', send: (ws) => ws.send(JSON.stringify([null, '1', 'phoenix', 'heartbeat', { pad: 'x'.repeat(200 * 1024) }])), code: 1009 },
    ];
    for (const { name, send, code } of cases) {
      const s = await rawSocket(server);
      send(s.socket);
      const closed = await s.closed;
      assert.equal(closed.code, code, name);
    }
    const healthy = await rawSocket(server);
    const ref = healthy.send(null, 'phoenix', 'heartbeat', {});
    await healthy.next((f) => f[1] === ref && f[4].status === 'ok');
    await healthy.close();
    assert.ok(server.alive());
  });

  test('upgrades without a valid apikey or with an unknown vsn are refused', async () => {
    for (const [query, status] of [['vsn=2.0.0', 401], ['apikey=wrong&vsn=2.0.0', 401], [`apikey=${server.key}&vsn=9.9.9`, 400]]) {
      const ws = new WebSocket(`ws://127.0.0.1:${server.port}/realtime/v1/websocket?${query}`);
      const got = await new Promise((resolve) => {
        ws.on('unexpected-response', (_req, res) => resolve(res.statusCode));
        ws.on('open', () => resolve('open'));
        ws.on('error', () => {});
      });
      assert.equal(got, status, query);
    }
  });
});
