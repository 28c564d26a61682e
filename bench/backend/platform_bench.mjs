#!/usr/bin/env node
// Figures of calvora-backend, each beside its baseline measured in the same run:
//  - an authenticated function round trip (no database work) under 64
//    keep-alive connections, beside nginx serving a small static file;
//  - the sign-in rate beside libsodium's own Argon2id rate (same parameters,
//    as many threads as the server's handler pool).
// Loopback only; every loop is bounded in time. Needs wrk and nginx (Debian).
// Usage: node bench/backend/platform_bench.mjs [--seconds N] [--rounds N]
import { option, median, wrk_figures, startNginx } from './bench_common.mjs';
import { execFileSync } from 'node:child_process';
import { join, resolve, dirname } from 'node:path';
import { startServer, BACKEND_BIN } from '../../tests/backend/server.mjs';

const SECONDS = option('seconds', 8);
const ROUNDS = option('rounds', 5);
const CONNECTIONS = 64;
const HANDLER_THREADS = 2;
const SIGN_IN_CONCURRENCY = 4;
// Built beside the other benchmarks; CALVORA_BUILD_DIR is set by bench/run.
const HASH_BENCH = resolve(process.env.CALVORA_BUILD_DIR ?? join(dirname(BACKEND_BIN), '..'), 'bench/backend_password_hash_bench');


function wrk(url, headers = {}) {
  const headerArgs = Object.entries(headers).flatMap(([k, v]) => ['-H', `${k}: ${v}`]);
  const out = execFileSync('wrk', ['-t2', `-c${CONNECTIONS}`, `-d${SECONDS}s`, '--latency', ...headerArgs, url], { encoding: 'utf8' });
  const { rps, p99ms } = wrk_figures(out);
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`${url}: ${errors[1]} failed replies`);
  return { rps, p99ms };
}

async function signInRate(server, email, password) {
  const deadline = Date.now() + SECONDS * 1000;
  let done = 0;
  const body = JSON.stringify({ email, password });
  const worker = async () => {
    while (Date.now() < deadline) {
      const reply = await fetch(`${server.url}/auth/v1/token?grant_type=password`, {
        method: 'POST',
        headers: { apikey: server.key, 'content-type': 'application/json' },
        body,
      });
      if (!reply.ok) throw new Error(`sign-in failed: ${reply.status}`);
      await reply.arrayBuffer();
      done += 1;
    }
  };
  const start = Date.now();
  await Promise.all(Array.from({ length: SIGN_IN_CONCURRENCY }, worker));
  return done / ((Date.now() - start) / 1000);
}

const server = await startServer({
  env: { CALVORA_ACCESS_LOG: 'false', CALVORA_AUTH_CONFIRM_EMAIL: 'false', CALVORA_AUTH_SIGN_IN_LIMIT: '0', CALVORA_AUTH_CLIENT_LIMIT: '0' },
});
const nginx = await startNginx();
try {
  const email = `bench.${Date.now()}@example.com`;
  const password = 'benchmark password';
  const signUp = await fetch(`${server.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: server.key, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const { access_token: token } = await signUp.json();
  const ping = `${server.url}/functions/v1/calvora-reseller/diagnostics/ping`;
  const auth = { apikey: server.key, Authorization: `Bearer ${token}` };

  const ours = [];
  const theirs = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    theirs.push(wrk(nginx.url));
    ours.push(wrk(ping, auth));
  }
  const rps = median(ours.map((r) => r.rps));
  const nginxRps = median(theirs.map((r) => r.rps));
  const p99 = median(ours.map((r) => r.p99ms));
  const nginxP99 = median(theirs.map((r) => r.p99ms));
  console.log(`http function round trip: ${rps.toFixed(0)} req/s, p99 ${p99.toFixed(2)} ms (median of ${ROUNDS} rounds of ${SECONDS} s, ${CONNECTIONS} connections)`);
  console.log(`nginx static file:        ${nginxRps.toFixed(0)} req/s, p99 ${nginxP99.toFixed(2)} ms`);
  console.log(`ratio rate ${(rps / nginxRps).toFixed(2)} (goal >= 0.5), ratio p99 ${(p99 / nginxP99).toFixed(2)} (goal <= 1.0)`);

  // Rounds of the two taken in turn, so that a busy moment of the machine weighs on both.
  const hashRates = [];
  const signInRates = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const hashOut = execFileSync(HASH_BENCH, [String(HANDLER_THREADS), String(SECONDS)], { encoding: 'utf8' });
    hashRates.push(Number(/argon2id_hashes_per_second ([\d.]+)/.exec(hashOut)[1]));
    signInRates.push(await signInRate(server, email, password));
  }
  const hashRate = median(hashRates);
  const signIns = median(signInRates);
  console.log(`sign-in: ${signIns.toFixed(2)} /s; libsodium Argon2id on ${HANDLER_THREADS} threads: ${hashRate.toFixed(2)} /s; ratio ${(signIns / hashRate).toFixed(2)} (goal >= 0.9; medians of ${ROUNDS} rounds)`);
} finally {
  await nginx.stop();
  await server.stop();
}
