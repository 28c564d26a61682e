// Realtime fan-out figures: 10,000 resellers' channels on raw sockets, one
// sales UPDATE each; p99 from the commit to arrival, and server memory per
// idle subscription (the server's resident memory before and after the idle
// joins). Each subscriber is one connection: the open-file limit is raised to
// its hard limit for this process and the server it starts, and the bench
// says so when even that is too low.
// With --across-processes (on PostgreSQL, under scripts/postgres_scratch.sh) the
// changes are written through one server process and the subscribers are
// connected to a second one on the same database, so each change crosses
// LISTEN/NOTIFY (goal p99 < 50 ms with 1,000 subscribers).
//   node bench/backend/realtime_bench.mjs [subscribers] [--across-processes]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import { signJwt } from '../../tests/backend/jwt.mjs';
import { startRealtimeServer, sleep } from '../../tests/backend/realtime_helpers.mjs';
import { startServer } from '../../tests/backend/server.mjs';

const ACROSS = process.argv.includes('--across-processes');
const numbers = process.argv.slice(2).filter((a) => /^\d+$/.test(a));
const SUBSCRIBERS = Number(numbers[0] ?? (ACROSS ? 1000 : 10000));
const P99_GOAL_MS = ACROSS ? 50 : 20;
const MEMORY_GOAL_KIB = 16;
const SETTLE_MS = 1500;
const CONCURRENT_WRITERS = 64;
const CONCURRENT_JOINS = 100;
const SUBSCRIBER_THREADS = 4;
const SPARE_FILES = 256;  // beyond one per subscriber: the writers' connections, the data folder
const HEARTBEAT_MS = 25000;  // as clients do, so that no quiet socket reaches the idle timeout

// Soft and hard limits on open files of this process.
function fileLimits() {
  const [, soft, hard] = /Max open files\s+(\S+)\s+(\S+)/.exec(readFileSync('/proc/self/limits', 'utf8'));
  const value = (v) => (v === 'unlimited' ? Infinity : Number(v));
  return { soft: value(soft), hard: value(hard) };
}

// Runs again under the hard limit when the soft one is too low for the sockets.
const needed = SUBSCRIBERS + SPARE_FILES;
const limits = fileLimits();
if (limits.soft < needed) {
  if (limits.hard < needed || process.env.CALVORA_BENCH_RAISED_LIMIT) {
    throw new Error(`${SUBSCRIBERS} subscribers need ${needed} open files; the hard limit is ${limits.hard}`);
  }
  const raised = Number.isFinite(limits.hard) ? String(limits.hard) : 'unlimited';
  execFileSync('sh', ['-c', `ulimit -n ${raised} && exec "$0" "$@"`, process.execPath, ...process.argv.slice(1)], {
    stdio: 'inherit', env: { ...process.env, CALVORA_BENCH_RAISED_LIMIT: '1' },
  });
  process.exit(0);
}

function rssKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

if (ACROSS && !process.env.CALVORA_TEST_POSTGRES_HOST) {
  console.log('realtime across processes: skipped, no PostgreSQL server (run under scripts/postgres_scratch.sh)');
  process.exit(0);
}
// `server` holds the subscribers; `writer` takes the writes (a second process on the same
// database when across processes, else the same one).
const writer = await startRealtimeServer();
const server = ACROSS
  ? await startServer({ dataDir: writer.dataDir, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false' } })
  : writer;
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
  // The subscribers are spread over SUBSCRIBER_THREADS threads, each with its own share of
  // the sockets, so that one client event loop is not what the delays measure.
  const joinStarted = performance.now();
  const share = Math.ceil(SUBSCRIBERS / SUBSCRIBER_THREADS);
  const threads = [];
  for (let offset = 0; offset < SUBSCRIBERS; offset += share) {
    const worker = new Worker(new URL('./realtime_bench_subscribers.mjs', import.meta.url), {
      workerData: { url: server.url.replace('http', 'ws'), key: server.key, resellers: resellers.slice(offset, offset + share),
        concurrentJoins: Math.ceil(CONCURRENT_JOINS / SUBSCRIBER_THREADS), heartbeatMs: HEARTBEAT_MS },
    });
    threads.push({ worker, offset });
  }
  const reply = (thread, field) => new Promise((resolve, reject) => {
    const onMessage = (message) => {
      if (!(field in message)) return;
      thread.worker.off('message', onMessage);
      resolve(message[field]);
    };
    thread.worker.on('message', onMessage);
    thread.worker.once('error', reject);
  });
  await Promise.all(threads.map((t) => reply(t, 'joined')));
  const joinSeconds = (performance.now() - joinStarted) / 1000;
  await sleep(SETTLE_MS);
  const after = rssKiB(server.child.pid);
  const perSubscriptionKiB = (after - before) / SUBSCRIBERS;

  // One UPDATE per reseller, timed from the commit (the change's
  // commit_timestamp, taken by the server when the transaction committed, on
  // the same clock) to arrival: first one writer after another, then
  // CONCURRENT_WRITERS at a time. Arrival is when a subscriber thread handles
  // the frame, so a busy client counts against the server.
  let round = 0;
  async function measure(label, concurrent) {
    round += 1;
    await Promise.all(threads.map((t) => { const armed = reply(t, 'armed'); t.worker.postMessage({ round, offset: t.offset }); return armed; }));
    const arrivals = Promise.all(threads.map((t) => reply(t, 'delays')));
    const started = performance.now();
    // The writers run on their own thread too.
    await new Promise((resolve, reject) => {
      const worker = new Worker(new URL('./realtime_bench_writers.mjs', import.meta.url), {
        workerData: {
          server: { url: writer.url, key: writer.key, serviceKey: writer.serviceKey },
          ids: resellers.map((r) => r.id), round, concurrent,
        },
      });
      worker.once('error', reject);
      worker.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`writers exited with ${code}`))));
    });
    const arrived = (await arrivals).flat();
    const total = performance.now() - started;
    // Millisecond timestamps: a delivery inside the commit's millisecond reads as up to 1 ms early.
    const latencies = arrived.map((t) => Math.max(0, t)).sort((a, b) => a - b);
    const p50 = percentile(latencies, 50);
    const p99 = percentile(latencies, 99);
    console.log(`  ${label}: p50 ${p50.toFixed(2)} ms, p99 ${p99.toFixed(2)} ms, max ${latencies.at(-1).toFixed(2)} ms` +
      ` (${total.toFixed(0)} ms in all; goal p99 < ${P99_GOAL_MS} ms) ${p99 < P99_GOAL_MS ? 'ok' : 'MISSED'}`);
  }

  console.log(`realtime fan-out${ACROSS ? ' across processes (written on A, received on B, PostgreSQL)' : ''}: ${SUBSCRIBERS} subscribed resellers' channels (joined in ${joinSeconds.toFixed(1)} s, ` +
    `${CONCURRENT_JOINS} at a time, on ${threads.length} client threads), one UPDATE each, delivery after commit`);
  await measure('one writer at a time', 1);
  await measure(`${CONCURRENT_WRITERS} writers at once`, CONCURRENT_WRITERS);
  console.log(`  memory per idle subscription: ${perSubscriptionKiB.toFixed(1)} KiB (server RSS ${before} → ${after} KiB; goal < ${MEMORY_GOAL_KIB} KiB) ${perSubscriptionKiB < MEMORY_GOAL_KIB ? 'ok' : 'MISSED'}`);
  await Promise.all(threads.map((t) => { const closed = reply(t, 'closed'); t.worker.postMessage({ close: true }); return closed; }));
  await Promise.all(threads.map((t) => t.worker.terminate()));
} finally {
  if (ACROSS) await server.stop({ keepData: true });
  await writer.stop();
}
