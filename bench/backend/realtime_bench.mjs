// Realtime fan-out figures: 1,000 resellers' channels on raw sockets, one
// sales UPDATE each; p99 from the commit to arrival, and server memory per
// idle subscription.
//   node bench/backend/realtime_bench.mjs [subscribers]
import { readFileSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import { signJwt } from '../../tests/backend/jwt.mjs';
import { startRealtimeServer, publish, rawSocket, sleep } from '../../tests/backend/realtime_helpers.mjs';

const SUBSCRIBERS = Number(process.argv[2] ?? 1000);
const P99_GOAL_MS = 50;
const MEMORY_GOAL_KIB = 64;
const SETTLE_MS = 1500;
const CONCURRENT_WRITERS = 64;

function rssKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

const server = await startRealtimeServer();
try {
  // Tokens signed with the server's own key, for sessions that need no sign-in
  // round trip each; the session ids are not revoked, so they pass.
  const now = Math.floor(Date.now() / 1000);
  const resellers = Array.from({ length: SUBSCRIBERS }, (_, i) => {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
    const token = signJwt(
      { sub: id, aud: 'authenticated', role: 'authenticated', email: `r${i}@example.com`, session_id: `bench-${i}`, exp: now + 3600 },
      server.jwtSecret,
    );
    return { id, token };
  });

  await sleep(SETTLE_MS);
  const before = rssKiB(server.child.pid);
  const sockets = [];
  for (const r of resellers) {
    const s = await rawSocket(server);
    const reply = await s.join(`realtime:sales-${r.id}`, [
      { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${r.id}` },
    ], r.token);
    if (reply[4].status !== 'ok') throw new Error(`join failed: ${JSON.stringify(reply)}`);
    sockets.push(s);
  }
  await sleep(SETTLE_MS);
  const after = rssKiB(server.child.pid);
  const perSubscriptionKiB = (after - before) / SUBSCRIBERS;

  // One UPDATE per reseller, timed from the commit (the change's
  // commit_timestamp, taken by the server when the transaction committed, on
  // the same clock) to arrival: first one writer after another, then
  // CONCURRENT_WRITERS at a time. Arrival is when this process handles the
  // frame, so a busy client loop counts against the server.
  let round = 0;
  async function measure(label, concurrent) {
    round += 1;
    const arrivals = sockets.map((s, i) => {
      const topic = `realtime:sales-${resellers[i].id}`;
      const id = `sale-${round}-${i}`;
      return new Promise((resolve) => {
        const onMessage = (data) => {
          const frame = JSON.parse(data.toString());
          if (frame[2] === topic && frame[3] === 'postgres_changes' && frame[4].data.record.id === id) {
            s.socket.off('message', onMessage);
            resolve(performance.timeOrigin + performance.now() - Date.parse(frame[4].data.commit_timestamp));
          }
        };
        s.socket.on('message', onMessage);
      });
    });
    const started = performance.now();
    // The writers run on their own thread, so that the frames arriving here
    // are not queued behind the writers' own HTTP work on one event loop.
    await new Promise((resolve, reject) => {
      const worker = new Worker(new URL('./realtime_bench_writers.mjs', import.meta.url), {
        workerData: {
          server: { url: server.url, key: server.key, serviceKey: server.serviceKey },
          ids: resellers.map((r) => r.id), round, concurrent,
        },
      });
      worker.once('error', reject);
      worker.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`writers exited with ${code}`))));
    });
    const arrived = await Promise.all(arrivals);
    const total = performance.now() - started;
    // Millisecond timestamps: a delivery inside the commit's millisecond reads as up to 1 ms early.
    const latencies = arrived.map((t) => Math.max(0, t)).sort((a, b) => a - b);
    const p50 = percentile(latencies, 50);
    const p99 = percentile(latencies, 99);
    console.log(`  ${label}: p50 ${p50.toFixed(2)} ms, p99 ${p99.toFixed(2)} ms, max ${latencies.at(-1).toFixed(2)} ms` +
      ` (${total.toFixed(0)} ms in all; goal p99 < ${P99_GOAL_MS} ms) ${p99 < P99_GOAL_MS ? 'ok' : 'MISSED'}`);
  }

  console.log(`realtime fan-out: ${SUBSCRIBERS} subscribed resellers' channels, one UPDATE each, delivery after commit`);
  await measure('one writer at a time', 1);
  await measure(`${CONCURRENT_WRITERS} writers at once`, CONCURRENT_WRITERS);
  console.log(`  memory per idle subscription: ${perSubscriptionKiB.toFixed(1)} KiB (server RSS ${before} → ${after} KiB; goal < ${MEMORY_GOAL_KIB} KiB) ${perSubscriptionKiB < MEMORY_GOAL_KIB ? 'ok' : 'MISSED'}`);
  await Promise.all(sockets.map((s) => s.close()));
} finally {
  await server.stop();
}
