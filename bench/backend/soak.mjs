#!/usr/bin/env node
// The soak: 64 connections of mixed traffic for a bounded time on loopback (sign-ins, quotes,
// receipt uploads, activations, sales pages, statements, realtime subscribers coming and going).
// Reports the request count, the errors other than rate-limit answers, the backend's resident
// memory every sample (the curve, with the requests answered so far and the open descriptors),
// and checks that every acknowledged activation is stored, active, once.
// Memory is flat when the peak of the last minute under load is within 10 % of the peak of the
// first minute after warm-up: peaks of a minute each, so that one sample taken while a few large
// replies were in flight decides nothing either way.
// Usage: node bench/backend/soak.mjs [--seconds 600] [--connections 64] [--warmup 60]
import { readFileSync, readdirSync } from 'node:fs';
import { option } from './bench_common.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, uploadProof, call, signIn } from '../../tests/backend/sales_helpers.mjs';
import { rawSocket } from '../../tests/backend/realtime_helpers.mjs';

const SECONDS = option('seconds', 600);
const CONNECTIONS = option('connections', 64);
const WARMUP_SECONDS = option('warmup', Math.min(60, Math.floor(SECONDS / 5)));
const RESELLERS = 8;
const SAMPLE_MS = 5000;
const MEMORY_GOAL = 0.10;  // resident memory at the end within 10 % of the value after warm-up
const MEMORY_WINDOW_SECONDS = 60;  // the span of samples whose peak stands for a moment
// The limits one loopback client with eight resellers passes in minutes are lifted: with them as
// shipped, every quote, activation and sign-in is refused a few minutes in (the 120 quotes a
// reseller may ask in ten minutes, the 60 sign-ins a client may try), and the rest of the run
// measures quick refusals instead of the work. Their refusals have tests of their own.
const LIFTED = '1000000';
const SOAK_SETTINGS = {
  CALVORA_PROOF_DAILY_LIMIT: LIFTED, CALVORA_QUOTE_LIMIT: LIFTED, CALVORA_AUTH_SIGN_IN_LIMIT: LIFTED,
  CALVORA_AUTH_CLIENT_LIMIT: LIFTED, CALVORA_ACCESS_LOG: 'false', CALVORA_VOLUME_THRESHOLD: LIFTED,
};
// A run whose answers are mostly refusals measures nothing: past this share it fails.
const MAX_LIMITED_SHARE = 0.01;
// An operation that takes longer counts as an error (a stalled server shows as errors, and one
// stuck worker cannot hold the run past its end).
const OPERATION_TIMEOUT_MS = 60000;

const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const openFiles = (pid) => readdirSync(`/proc/${pid}/fd`).length;
const peak = (samples) => Math.max(...samples.map(([, kib]) => kib));

const server = await startSalesServer({ env: SOAK_SETTINGS });
const stats = { requests: 0, limited: 0, errors: 0, byKind: {}, limitedByKind: {}, errorSamples: [] };
const acknowledged = [];
const curve = [];
try {
  const resellers = [];
  for (let i = 0; i < RESELLERS; i += 1) resellers.push(await makeReseller(server, { taxMode: 'export', creditLimit: 1e12 }));
  const count = (kind, status, detail) => {
    stats.requests += 1;
    stats.byKind[kind] = (stats.byKind[kind] ?? 0) + 1;
    if (status === 429) {
      stats.limited += 1;
      stats.limitedByKind[kind] = (stats.limitedByKind[kind] ?? 0) + 1;
    }
    else if (status < 200 || status >= 300) {
      stats.errors += 1;
      if (stats.errorSamples.length < 10) stats.errorSamples.push(`${kind} ${status} ${detail ?? ''}`.slice(0, 200));
    }
  };
  const month = new Date().toISOString().slice(0, 7);
  const kinds = [
    ['sign-in', async (r) => {
      try { await signIn(server, r.email); count('sign-in', 200); } catch (error) { count('sign-in', error.status ?? 500, error.message); }
    }],
    ['quote', async (r) => {
      const reply = await call(server, r.token, 'POST', '/quote', { email: `soak.${Date.now()}@example.com`, kind: 'new', plan: 'start' });
      count('quote', reply.status, JSON.stringify(reply.json));
    }],
    ['upload', async (r) => { const reply = await uploadProof(server, r.token); count('upload', reply.status, JSON.stringify(reply.json)); }],
    ['activation', async (r) => {
      let body;
      // A rate-limit answer to its quote or receipt counts as one, like any other.
      try { body = await prepareActivation(server, r); } catch (error) { count('activation', error.status ?? 500, error.message); return; }
      stats.requests += 2;  // its quote and receipt
      const reply = await activate(server, r.token, body);
      count('activation', reply.status, JSON.stringify(reply.json));
      if (reply.status === 200) acknowledged.push(body.id);
    }],
    ['sales page', async (r) => { const reply = await call(server, r.token, 'GET', '/sales?page=0'); count('sales page', reply.status); }],
    ['statement', async (r) => { const reply = await call(server, r.token, 'GET', `/statement?month=${month}`); count('statement', reply.status); }],
    ['subscriber', async (r) => {
      const socket = await rawSocket(server);
      const joined = await socket.join(`realtime:soak-${Math.random()}`, [{ event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales' }], r.token);
      count('subscriber', joined[4]?.status === 'ok' ? 200 : 500, JSON.stringify(joined[4]));
      await new Promise((resolve) => setTimeout(resolve, 200 + Math.random() * 2000));
      await socket.close();
    }],
  ];
  const worker = async (n) => {
    let i = n;
    while (Date.now() < deadline) {
      const reseller = resellers[i % resellers.length];
      const [kind, run] = kinds[i % kinds.length];
      let timer;
      const late = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`no answer within ${OPERATION_TIMEOUT_MS} ms`)), OPERATION_TIMEOUT_MS);
      });
      try { await Promise.race([run(reseller), late]); } catch (error) { count(kind, 599, error.message); }
      clearTimeout(timer);
      i += 1;
    }
  };
  // The clock starts once the resellers exist: making them hashes sixteen passwords, which on a
  // loaded machine took a sixth of the run.
  const started = Date.now();
  const deadline = started + SECONDS * 1000;
  const sampler = setInterval(() => {
    const seconds = Math.round((Date.now() - started) / 1000);
    curve.push([seconds, rssKiB(server.child.pid), stats.requests, openFiles(server.child.pid)]);
  }, SAMPLE_MS);
  await Promise.all(Array.from({ length: CONNECTIONS }, (_, n) => worker(n)));
  clearInterval(sampler);
  // Shown, not judged: once the connections close, the allocator hands its arenas back and an
  // idle process would pass for a shrinking one.
  const idle = rssKiB(server.child.pid);
  // The last minute ends at the deadline: the samples while the workers finish their last
  // operation are taken with fewer and fewer connections open.
  const afterWarmup = curve.filter(([s]) => s >= WARMUP_SECONDS && s < WARMUP_SECONDS + MEMORY_WINDOW_SECONDS);
  const lastMinute = curve.filter(([s]) => s > SECONDS - MEMORY_WINDOW_SECONDS && s <= SECONDS);
  const warm = afterWarmup.length ? peak(afterWarmup) : idle;
  const end = lastMinute.length ? peak(lastMinute) : idle;

  // Every acknowledged activation is there, active, once.
  const missing = [];
  for (let i = 0; i < acknowledged.length; i += 200) {
    const ids = acknowledged.slice(i, i + 200);
    const rows = server.sql(`SELECT id, status FROM cv_reseller_sales WHERE id IN (${ids.map((id) => `'${id}'`).join(',')})`);
    const active = new Set(rows.filter((r) => r.status === 'active').map((r) => r.id));
    for (const id of ids) if (!active.has(id)) missing.push(id);
  }
  const growth = (end - warm) / warm;
  console.log(`soak: ${CONNECTIONS} connections for ${SECONDS} s: ${stats.requests} requests ` +
    `(${Object.entries(stats.byKind).map(([k, v]) => `${k} ${v}`).join(', ')}), ${stats.errors} errors, ` +
    `${stats.limited} rate-limit answers (${Object.entries(stats.limitedByKind).map(([k, v]) => `${k} ${v}`).join(', ') || 'none'})`);
  for (const sample of stats.errorSamples) console.log(`  error: ${sample}`);
  console.log(`soak: every ${SAMPLE_MS / 1000} s (s:resident KiB:requests so far:open descriptors) ` +
    curve.map((sample) => sample.join(':')).join(' '));
  console.log(`soak: peak resident memory in the minute after warm-up ${warm} KiB, in the last minute ${end} KiB ` +
    `-> ratio ${(end / warm).toFixed(3)} ` +
    `(goal within ${MEMORY_GOAL * 100} %: ${Math.abs(growth) <= MEMORY_GOAL ? 'met' : 'NOT met'}), idle after the run ${idle} KiB`);
  console.log(`soak: ${acknowledged.length} acknowledged activations, ${missing.length} missing afterwards`);
  const limitedShare = stats.limited / Math.max(1, stats.requests);
  if (limitedShare > MAX_LIMITED_SHARE) {
    console.log(`soak: ${(limitedShare * 100).toFixed(1)} % of the answers were rate-limit refusals (at most ` +
      `${MAX_LIMITED_SHARE * 100} %): the traffic measured was not the work`);
  }
  if (stats.errors > 0 || missing.length > 0 || Math.abs(growth) > MEMORY_GOAL || limitedShare > MAX_LIMITED_SHARE) {
    process.exitCode = 1;
  }
} finally {
  await server.stop();
}
