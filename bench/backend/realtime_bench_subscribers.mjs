// One share of the realtime fan-out bench's subscribers, on a thread of its own: joins its
// resellers' channels, then for each round notes when each expected change arrives. A frame is
// parsed once and nothing is kept, so the bench's own event loop and garbage collector stay out
// of the measured delays as far as they can.
import { parentPort, workerData } from 'node:worker_threads';
import WebSocket from 'ws';

const { url, key, resellers, concurrentJoins, heartbeatMs } = workerData;
const sockets = new Array(resellers.length);
let ref = 0;

function open(i) {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(`${url}/realtime/v1/websocket?apikey=${key}&vsn=2.0.0`);
    socket.once('error', reject);
    socket.once('open', () => {
      const joinRef = String(++ref);
      const { id, token } = resellers[i];
      socket.send(JSON.stringify([joinRef, joinRef, `realtime:sales-${id}`, 'phx_join', {
        config: { broadcast: { ack: false, self: false }, presence: { key: '', enabled: false }, private: false,
          postgres_changes: [{ event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${id}` }] },
        access_token: token,
      }]));
      socket.once('message', (data) => {
        const reply = JSON.parse(data.toString());
        if (reply[3] !== 'phx_reply' || reply[4].status !== 'ok') reject(new Error(`join failed: ${data}`));
        else resolve(socket);
      });
    });
  });
}

// Beating from the first join on: joining thousands can take longer than the server's idle limit.
const heartbeat = setInterval(() => {
  for (const socket of sockets) socket?.send(JSON.stringify([null, String(++ref), 'phoenix', 'heartbeat', {}]));
}, heartbeatMs);

let next = 0;
await Promise.all(Array.from({ length: concurrentJoins }, async () => {
  while (next < resellers.length) {
    const i = next++;
    sockets[i] = await open(i);
  }
}));

// What a round waits for: socket i's sale id, and its delay from the commit once it arrives.
let expected = null;
let delays = null;
let pending = 0;
let closing = false;
sockets.forEach((socket, i) => {
  socket.on('message', (data) => {
    if (!expected) return;
    const frame = JSON.parse(data.toString());
    if (frame[3] !== 'postgres_changes' || frame[4].data.record.id !== expected[i] || delays[i] !== undefined) return;
    delays[i] = performance.timeOrigin + performance.now() - Date.parse(frame[4].data.commit_timestamp);
    if (--pending === 0) parentPort.postMessage({ delays });
  });
  // A subscriber the server cut off would leave its round waiting for ever.
  socket.once('close', (code) => {
    if (!closing) throw new Error(`subscriber ${i} was disconnected (${code})`);
  });
});

parentPort.on('message', async (message) => {
  if (message.round) {
    expected = resellers.map((_, i) => `sale-${message.round}-${message.offset + i}`);
    delays = new Array(resellers.length);
    pending = resellers.length;
    parentPort.postMessage({ armed: message.round });
  } else if (message.close) {
    closing = true;
    clearInterval(heartbeat);
    await Promise.all(sockets.map((socket) => new Promise((resolve) => { socket.once('close', resolve); socket.close(); })));
    parentPort.postMessage({ closed: true });
  }
});
parentPort.postMessage({ joined: resellers.length });
