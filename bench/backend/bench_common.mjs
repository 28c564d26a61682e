// What the backend benches share: "--name N" options, the median, reading
// wrk's report, what a process tree spends in CPU and thread switches, and
// nginx serving a small static file as a baseline.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, writeFile, mkdir, rm, chmod } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { process_tree } from '../lib.mjs';
export function option(name, fallback, args = process.argv.slice(2)) {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : fallback;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Requests per second and p99 in milliseconds from wrk's --latency output.
export function wrk_figures(out) {
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]);
  const [, value, unit] = /99%\s+([\d.]+)(us|ms|s)/.exec(out);
  return { rps, p99ms: Number(value) * { us: 0.001, ms: 1, s: 1000 }[unit] };
}

const TICKS_PER_SECOND = 100;

// CPU time (user and system), waits (voluntary context switches) and all context switches, every
// thread, of a process tree so far. Read before and after a run, their differences per reply say what
// a reply costs the server beside what it costs nginx; on PostgreSQL a handler waits about once per
// round trip to the database.
export function treeUsage(pid) {
  let cpuSeconds = 0;
  let waits = 0;
  let switches = 0;
  for (const p of process_tree(pid)) {
    try {
      const fields = readFileSync(`/proc/${p}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      cpuSeconds += (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;  // utime, stime
      for (const task of readdirSync(`/proc/${p}/task`)) {
        const status = readFileSync(`/proc/${p}/task/${task}/status`, 'utf8');
        const voluntary = Number(/^voluntary_ctxt_switches:\s+(\d+)$/m.exec(status)[1]);
        waits += voluntary;
        switches += voluntary + Number(/^nonvoluntary_ctxt_switches:\s+(\d+)$/m.exec(status)[1]);
      }
    } catch {
      // a process or thread that ended meanwhile
    }
  }
  return { cpuSeconds, waits, switches };
}

// nginx on a free loopback port, two workers, serving {"version":"1.0.10"}.
export async function startNginx() {
  const dir = await mkdtemp(join(tmpdir(), 'calvora-bench-nginx-'));
  await mkdir(join(dir, 'www'));
  await writeFile(join(dir, 'www', 'small.json'), '{"version":"1.0.10"}', { mode: 0o644 });
  // nginx's workers run as an unprivileged user and must read the file.
  await chmod(dir, 0o755);
  await chmod(join(dir, 'www'), 0o755);
  const port = 20000 + Math.floor(Math.random() * 20000);
  await writeFile(join(dir, 'nginx.conf'), `worker_processes 2;
daemon off;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log;
events { worker_connections 1024; }
http { access_log off; keepalive_requests 1000000; server { listen 127.0.0.1:${port}; root ${dir}/www; } }
`);
  const child = spawn('nginx', ['-c', join(dir, 'nginx.conf'), '-p', dir], { stdio: 'ignore' });
  for (let i = 0; i < 50; i += 1) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/small.json`)).ok) break;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return {
    url: `http://127.0.0.1:${port}/small.json`,
    pid: child.pid,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
      await rm(dir, { recursive: true, force: true });
    },
  };
}
