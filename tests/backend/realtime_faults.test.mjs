// Realtime clients that misbehave at volume: one that never reads what it is sent, one that
// floods joins. Each is cut off; a well-behaved client beside it gets everything it asked for.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { startRealtimeServer, publish, rawSocket, sleep } from './realtime_helpers.mjs';

const TABLE = 'cv_reseller_sales';
const BINDING = [{ event: 'UPDATE', schema: 'public', table: TABLE }];
// Enough bytes to fill the loopback socket buffers many times over, and then the server's queue.
const CHANGES = 800;
const PAD_BYTES = 24 * 1024;
const CUT_OFF_MS = 10000;

async function signedIn(server) {
  const client = makeClient(server);
  const email = uniqueEmail('rt-fault');
  await client.auth.signUp({ email, password: GOOD_PASSWORD });
  const { data } = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
  return { token: data.session.access_token, id: data.session.user.id };
}

async function until(predicate, timeout) {
  const start = Date.now();
  while (!predicate()) {
    if (Date.now() - start > timeout) return false;
    await sleep(20);
  }
  return true;
}

describe('realtime clients that misbehave', () => {
  let server;
  let alice;
  before(async () => {
    server = await startRealtimeServer();
    alice = await signedIn(server);
  });
  after(() => server?.stop());

  test('a client that never reads is cut off; a reader beside it receives every change', async () => {
    const stalled = await rawSocket(server);
    const reader = await rawSocket(server);
    assert.equal((await stalled.join('realtime:stalled', BINDING, alice.token))[4].status, 'ok');
    assert.equal((await reader.join('realtime:reader', BINDING, alice.token))[4].status, 'ok');
    stalled.socket.on('error', () => {});  // the server may reset the connection it gives up on
    stalled.socket._socket.pause();  // reads nothing more from the connection
    let stalledClosed = false;
    stalled.closed.then(() => { stalledClosed = true; });

    const pad = 'x'.repeat(PAD_BYTES);
    for (let i = 0; i < CHANGES; i += 1) {
      await publish(server, TABLE, 'UPDATE', { id: `flood-${i}`, reseller_id: alice.id, pad });
    }
    const all = await until(() => reader.changes('realtime:reader').length === CHANGES, CUT_OFF_MS);
    assert.ok(all, `the reader received ${reader.changes('realtime:reader').length} of ${CHANGES}`);
    assert.match(server.log(), /closing a connection whose send queue is full/);

    stalled.socket._socket.resume();
    assert.ok(await until(() => stalledClosed, CUT_OFF_MS), 'the stalled client was disconnected');
    assert.ok(stalled.changes('realtime:stalled').length < CHANGES, 'and did not get the whole backlog');
    await reader.close();
  });

  test('a client flooding joins is refused past the channel limit, cut off when it stops reading', async () => {
    // Past the limit of channels on one connection, each further join is refused.
    const greedy = await rawSocket(server);
    let refused = null;
    for (let i = 0; i < 101 && !refused; i += 1) {
      const reply = await greedy.join(`realtime:greedy-${i}`, BINDING, alice.token);
      if (reply[4].status !== 'ok') refused = { i, reason: reply[4].response?.reason };
    }
    assert.deepEqual(refused, { i: 100, reason: 'Too many channels on one connection' });
    await greedy.close();

    // Rejoins of one topic with the largest bindings a frame may carry, never reading the replies.
    const flooder = await rawSocket(server);
    const watcher = await rawSocket(server);
    let flooderClosed = false;
    flooder.closed.then(() => { flooderClosed = true; });
    flooder.socket.on('error', () => {});
    flooder.socket._socket.pause();
    const bindings = Array.from({ length: 28 }, (_, i) => ({ ...BINDING[0], note: `${i}`.padEnd(1900, 'n') }));
    for (let i = 0; i < 600 && flooder.socket.readyState === 1; i += 1) {
      flooder.send(String(i), 'realtime:flood', 'phx_join', { config: { postgres_changes: bindings }, access_token: alice.token });
      if (i % 50 === 0) {
        // The watcher is answered all along.
        const ref = watcher.send(null, 'phoenix', 'heartbeat', {});
        await watcher.next((f) => f[1] === ref && f[4].status === 'ok');
      }
      await new Promise((r) => setImmediate(r));
    }
    flooder.socket._socket.resume();
    assert.ok(await until(() => flooderClosed, CUT_OFF_MS), 'the flooding client was disconnected');
    const ref = watcher.send(null, 'phoenix', 'heartbeat', {});
    await watcher.next((f) => f[1] === ref && f[4].status === 'ok');
    await watcher.close();
    assert.ok(server.alive());
  });
});
