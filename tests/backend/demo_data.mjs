// A data folder filled by `calvora-backend demo`, a server on it, and signed-in
// callers of the reseller function for the accounts the command printed.
import { spawnSync } from 'node:child_process';
import { makeDataDir, startServer, BACKEND_BIN, commandEnv } from './server.mjs';
import { makeClient } from './client.mjs';

const DEMO_TIMEOUT_MS = 60000;

export function runDemo(dataDir, env = {}) {
  return spawnSync(BACKEND_BIN, ['demo', '--data', dataDir], {
    encoding: 'utf8',
    env: { ...commandEnv(dataDir), ...env },
    timeout: DEMO_TIMEOUT_MS,
  });
}

// "  administrator:    admin@demo.calvora.local  password: …" → {administrator: {email, password}, …}
export function printedAccounts(stdout) {
  const accounts = {};
  for (const match of stdout.matchAll(/^\s+([a-z ]+):\s+(\S+@\S+)\s+password: (\S+)$/gm)) {
    accounts[match[1]] = { email: match[2], password: match[3] };
  }
  return accounts;
}

export async function demoWorld({ env = {}, before } = {}) {
  const dataDir = await makeDataDir();
  const demo = runDemo(dataDir, env);
  if (demo.status !== 0) throw new Error(`demo failed (${demo.status}): ${demo.stderr}`);
  const accounts = printedAccounts(demo.stdout);
  if (before) await before(dataDir);
  const server = await startServer({ dataDir, env });
  return { server, accounts, demo };
}

// fetch on the reseller function with the account's session (or none).
export async function callerFor(server, account) {
  let token = null;
  if (account) {
    const client = makeClient(server);
    const { data, error } = await client.auth.signInWithPassword(account);
    if (error) throw error;
    token = data.session.access_token;
  }
  return (route, init = {}) =>
    fetch(`${server.url}/functions/v1/calvora-reseller${route}`, {
      ...init,
      headers: { apikey: server.key, ...(token ? { authorization: `Bearer ${token}` } : {}), ...(init.headers ?? {}) },
    });
}
