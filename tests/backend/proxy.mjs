// nginx in front of running servers, as scripts/cluster deploys it (the same
// scripts/cluster-nginx.conf), on ephemeral loopback ports: one port spreads
// requests over every server, and one port per server reaches that server
// only, through the same proxy (WebSocket upgrade included).
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile, chmod } from 'node:fs/promises';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const TEMPLATE = resolve(here, '../../scripts/cluster-nginx.conf');
const NGINX_CANDIDATES = ['/usr/sbin/nginx', '/usr/bin/nginx'];
const START_TIMEOUT_MS = 10000;

export const NGINX = NGINX_CANDIDATES.find((path) => existsSync(path)) ?? null;
export const NO_NGINX = NGINX ? false : 'nginx is not installed (Debian nginx-light; ./test installs it)';

async function freePort() {
  const server = createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

const accepts = (port) => new Promise((r) => {
  const socket = connect(port, '127.0.0.1', () => { socket.destroy(); r(true); });
  socket.on('error', () => r(false));
});

// The proxy and, for each server, a copy of it whose url goes through the proxy.
export async function startProxy(servers) {
  const prefix = await mkdtemp(join(tmpdir(), 'calvora-nginx-'));
  await chmod(prefix, 0o755);
  const port = await freePort();
  const ports = [];
  for (const _ of servers) ports.push(await freePort());
  const single = servers.map((s, i) => `  server {\n    listen 127.0.0.1:${ports[i]};\n`
    + `    location / {\n      proxy_pass http://127.0.0.1:${s.port};\n    }\n  }`).join('\n');
  const conf = (await readFile(TEMPLATE, 'utf8'))
    .replaceAll('@PREFIX@', prefix)
    .replaceAll('@PORT@', String(port))
    .replace('@UPSTREAM_SERVERS@', servers.map((s) => `    server 127.0.0.1:${s.port};`).join('\n'))
    .replace('@SINGLE_SERVERS@', single);
  await writeFile(join(prefix, 'nginx.conf'), conf);
  const child = spawn(NGINX, ['-p', prefix, '-c', join(prefix, 'nginx.conf'), '-e', join(prefix, 'error.log')], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk.toString(); });
  const exited = new Promise((r) => child.once('exit', r));
  for (const end = Date.now() + START_TIMEOUT_MS; ;) {
    if (child.exitCode !== null) throw new Error(`nginx exited:\n${log}`);
    if ((await Promise.all([port, ...ports].map(accepts))).every(Boolean)) break;
    if (Date.now() > end) throw new Error(`nginx did not start:\n${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    url: `http://127.0.0.1:${port}`,
    behind: servers.map((s, i) => ({ ...s, url: `http://127.0.0.1:${ports[i]}` })),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      await rm(prefix, { recursive: true, force: true });
    },
  };
}
