// Starts the real calvora-backend on a free loopback port with a temporary
// data folder, and reads what it stored (sqlite3 CLI, outbox files). Beside a
// scratch PostgreSQL server (CALVORA_TEST_POSTGRES_HOST, set by
// scripts/postgres_scratch.sh) each data folder gets a database of its own
// there instead, read with psql.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
export const BACKEND_BIN =
  process.env.CALVORA_BACKEND_BIN ?? resolve(here, '../../build-backend/backend/calvora-backend');
export const PUBLISHABLE_KEY = 'sb_publishable_calvoraLocalDevelopmentKey00001';
const START_TIMEOUT_MS = 15000;
const POSTGRES_HOST = process.env.CALVORA_TEST_POSTGRES_HOST;
const POSTGRES_ROLE = 'calvora';
export const ON_POSTGRES = Boolean(POSTGRES_HOST);

const postgresUrl = (database) => `postgresql://${POSTGRES_ROLE}@/${database}?host=${POSTGRES_HOST}`;
// Folder names are mkdtemp's: letters, digits and dashes.
const databaseOf = (dir) => `cv_${basename(dir).toLowerCase().replace(/[^a-z0-9]/g, '_')}`;

function psql(database, command) {
  return execFileSync('psql', [postgresUrl(database), '-X', '-A', '-t', '-q', '-v', 'ON_ERROR_STOP=1', '-c', command], {
    encoding: 'utf8',
  });
}

// The data folder's database, created on its first start.
function postgresEnv(dir, postgres) {
  if (!postgres) return {};
  const database = databaseOf(dir);
  if (!psql('postgres', `SELECT 1 FROM pg_database WHERE datname = '${database}'`).trim()) {
    psql('postgres', `CREATE DATABASE ${database}`);
  }
  return { CALVORA_DATABASE_URL: postgresUrl(database) };
}

// The environment of a command run on a data folder (admin, keys, storage put):
// the same database as the folder's server.
export function commandEnv(dir, postgres = ON_POSTGRES) {
  return { ...process.env, CALVORA_SMTP_URL: '', ...postgresEnv(dir, postgres) };
}

// The data folder's PostgreSQL database, as a libpq URL (psql, benchmarks).
export const postgresUrlOf = (dir) => postgresUrl(databaseOf(dir));

function dropPostgres(dir) {
  psql('postgres', `DROP DATABASE IF EXISTS ${databaseOf(dir)} WITH (FORCE)`);
}

// Rows as sqlite3 -json gives them: an array of objects, [] for a statement without rows.
function postgresJson(dir, query) {
  const statement = query.trim().replace(/;$/, '');
  if (!/^(select|with)\b/i.test(statement)) {
    psql(databaseOf(dir), statement);
    return [];
  }
  return JSON.parse(psql(databaseOf(dir), `SELECT COALESCE(json_agg(q), '[]'::json) FROM (${statement}) q`));
}

export async function makeDataDir() {
  return mkdtemp(join(tmpdir(), 'calvora-backend-test-'));
}

// postgres: false keeps a server on SQLite beside the scratch PostgreSQL server (benchmarks).
export async function startServer({ env = {}, dataDir, args = [], postgres = ON_POSTGRES } = {}) {
  const dir = dataDir ?? (await makeDataDir());
  const child = spawn(BACKEND_BIN, ['serve', '--data', dir, '--listen', '127.0.0.1:0', ...args], {
    env: { ...process.env, CALVORA_SMTP_URL: '', ...postgresEnv(dir, postgres), ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  const port = await new Promise((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error(`server did not start:\n${log}`)), START_TIMEOUT_MS);
    child.stderr.on('data', (chunk) => {
      log += chunk.toString();
      const match = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolvePort(Number(match[1]));
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}:\n${log}`));
    });
  });
  child.stderr.on('data', (chunk) => {
    log += chunk.toString();
  });
  const secrets = JSON.parse(await readFile(join(dir, 'secrets.json'), 'utf8'));
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    port,
    dataDir: dir,
    key: PUBLISHABLE_KEY,
    serviceKey: secrets.service_key,
    jwtSecret: secrets.jwt_secret,
    child,
    log: () => log,
    alive: () => child.exitCode === null && child.signalCode === null,
    postgres,
    sql: (query) => (postgres ? postgresJson(dir, query) : sqlJson(join(dir, 'calvora.sqlite3'), query)),
    outbox: () => readOutbox(join(dir, 'outbox')),
    async stop({ keepData = false } = {}) {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      if (!keepData) {
        await rm(dir, { recursive: true, force: true });
        if (postgres) dropPostgres(dir);
      }
    },
  };
}

export function sqlJson(file, query) {
  const out = execFileSync('sqlite3', ['-json', file, query], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

async function readOutbox(folder) {
  const names = (await readdir(folder)).filter((n) => n.endsWith('.eml')).sort();
  return Promise.all(names.map(async (n) => ({ name: n, text: await readFile(join(folder, n), 'utf8') })));
}

export function confirmationLink(eml) {
  const match = /(http:\/\/\S+\/auth\/v1\/verify\?\S+)/.exec(eml);
  return match ? match[1] : null;
}

// Plain fetch with the publishable key, for the calls the client does not make.
export function api(server, path, { headers = {}, ...init } = {}) {
  return fetch(server.url + path, { ...init, headers: { apikey: server.key, ...headers } });
}
