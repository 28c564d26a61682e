// Shared by the realtime tests and the benchmark: a server with test hooks,
// publishing row changes through them, and raw Phoenix sockets.
import { execFileSync } from 'node:child_process';
import WebSocket from 'ws';
import { startServer, makeDataDir, BACKEND_BIN, commandEnv } from './server.mjs';
import { GOOD_PASSWORD } from './client.mjs';

export const ADMIN_EMAIL = 'realtime.admin@example.com';

export async function startRealtimeServer() {
  const dataDir = await makeDataDir();
  execFileSync(BACKEND_BIN, ['admin', 'create', '--email', ADMIN_EMAIL, '--data', dataDir], {
      env: commandEnv(dataDir),
    input: `${GOOD_PASSWORD}\n`,
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  return startServer({ dataDir, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
}

// As if a writer had committed the change.
export async function publish(server, table, type, record) {
  const response = await fetch(`${server.url}/functions/v1/calvora-reseller/diagnostics/publish`, {
    method: 'POST',
    headers: { apikey: server.key, authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ table, type, record }),
  });
  if (response.status !== 202) throw new Error(`publish failed: ${response.status} ${await response.text()}`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A Phoenix socket speaking vsn 2.0.0 arrays, collecting what arrives.
export async function rawSocket(server, { key = server.key, vsn = '2.0.0' } = {}) {
  const socket = new WebSocket(`ws://127.0.0.1:${server.port}/realtime/v1/websocket?apikey=${key}&vsn=${vsn}`);
  const frames = [];
  const waiters = [];
  let ref = 0;
  socket.on('message', (data) => {
    const frame = JSON.parse(data.toString());
    frames.push(frame);
    for (const w of [...waiters]) if (w.match(frame)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(frame); }
  });
  const closed = new Promise((resolve) => socket.on('close', (code, reason) => resolve({ code, reason: reason.toString() })));
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  const next = (match, timeout = 5000) => {
    const seen = frames.find(match);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { match, resolve };
      waiters.push(w);
      setTimeout(() => { if (waiters.includes(w)) reject(new Error('no such frame arrived')); }, timeout);
    });
  };
  return {
    socket, frames, closed, next,
    send(joinRef, topic, event, payload) {
      ref += 1;
      socket.send(JSON.stringify([joinRef, String(ref), topic, event, payload]));
      return String(ref);
    },
    async join(topic, bindings, accessToken) {
      const r = this.send(String(ref + 1), topic, 'phx_join', {
        config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false }, postgres_changes: bindings, private: false },
        ...(accessToken ? { access_token: accessToken } : {}),
      });
      return next((f) => f[1] === r && f[3] === 'phx_reply');
    },
    changes(topic) { return frames.filter((f) => f[2] === topic && f[3] === 'postgres_changes'); },
    close() { socket.close(); return closed; },
  };
}
