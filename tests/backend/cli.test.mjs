// The command line: serve errors, admin create, storage put, help, file modes.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { stat, writeFile, mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer, makeDataDir, BACKEND_BIN } from './server.mjs';
import { makeClient, GOOD_PASSWORD } from './client.mjs';

const run = (args, input = '') =>
  spawnSync(BACKEND_BIN, args, { input, encoding: 'utf8', env: { ...process.env, CALVORA_SMTP_URL: '' }, timeout: 20000 });

describe('command line', () => {
  test('help for each command', () => {
    for (const args of [['--help'], ['serve', '--help'], ['admin', '--help'], ['storage', '--help'], ['admin', 'create', '-h']]) {
      const result = run(args);
      assert.equal(result.status, 0, args.join(' '));
      assert.match(result.stdout, /Usage: calvora-backend/);
    }
  });

  test('bad usage exits 2 and says what was wrong', () => {
    const cases = [
      [[], /no command given/],
      [['serve', '--bogus'], /unknown option --bogus/],
      [['serve', '--listen'], /--listen needs a value/],
      [['serve', '--listen', 'nonsense'], /HOST:PORT/],
      [['serve', '--listen', '127.0.0.1:99999'], /port/],
      [['launch'], /unknown command launch/],
      [['admin', 'create'], /needs --email/],
      [['storage', 'put', 'calvora-downloads', 'a.json'], /BUCKET PATH FILE/],
    ];
    for (const [args, message] of cases) {
      const result = run(args);
      assert.equal(result.status, 2, args.join(' '));
      assert.match(result.stderr, message, args.join(' '));
    }
  });

  test('a busy port and an unusable data folder are clear errors', async () => {
    const server = await startServer();
    try {
      const busy = run(['serve', '--data', await makeDataDir(), '--listen', `127.0.0.1:${server.port}`]);
      assert.equal(busy.status, 1);
      assert.match(busy.stderr, /already in use/);
    } finally {
      await server.stop();
    }
    const dir = await makeDataDir();
    await writeFile(join(dir, 'a-file'), 'x');
    const blocked = run(['serve', '--data', join(dir, 'a-file', 'data'), '--listen', '127.0.0.1:0']);
    assert.equal(blocked.status, 1);
    assert.match(blocked.stderr, /cannot create the data folder/);
    await rm(dir, { recursive: true, force: true });
  });

  test('a damaged secrets file stops the start with a clear error and is not echoed', async () => {
    const dir = await makeDataDir();
    await writeFile(join(dir, 'secrets.json'), '{"jwt_secret": "half-written-and-private');
    const result = run(['serve', '--data', dir, '--listen', '127.0.0.1:0']);
    assert.equal(result.status, 1);
    assert.match(result.stderr, /secrets\.json is damaged/);
    assert.ok(!result.stderr.includes('half-written-and-private'));
    await rm(dir, { recursive: true, force: true });
  });

  test('the data folder is private and the secrets are never printed', async () => {
    const server = await startServer();
    try {
      assert.equal((await stat(server.dataDir)).mode & 0o777, 0o700);
      assert.equal((await stat(join(server.dataDir, 'secrets.json'))).mode & 0o777, 0o600);
      assert.equal((await stat(join(server.dataDir, 'outbox'))).mode & 0o777, 0o700);
      assert.equal(server.jwtSecret.length, 128);
      assert.ok(!server.log().includes(server.jwtSecret) && !server.log().includes(server.serviceKey));
      const versions = server.sql('SELECT version FROM cv_schema_migrations ORDER BY version').map((r) => r.version);
      assert.ok(versions.length >= 3);
      assert.deepEqual(versions, versions.map((_, i) => i + 1));
    } finally {
      await server.stop({ keepData: true });
    }
    // A restart keeps the secrets and applies nothing twice.
    const again = await startServer({ dataDir: server.dataDir });
    try {
      assert.equal(again.jwtSecret, server.jwtSecret);
      const [applied] = again.sql('SELECT count(*) AS n, max(version) AS v FROM cv_schema_migrations');
      assert.equal(applied.n, applied.v);
    } finally {
      await again.stop();
    }
  });

  test('admin create makes a confirmed administrator from a password on standard input', async () => {
    const dir = await makeDataDir();
    const short = run(['admin', 'create', '--email', 'boss@example.com', '--data', dir], 'short\n');
    assert.equal(short.status, 1);
    assert.match(short.stderr, /Password should be at least 12 characters\./);
    const bad = run(['admin', 'create', '--email', 'not an address', '--data', dir], `${GOOD_PASSWORD}\n`);
    assert.equal(bad.status, 1);
    assert.match(bad.stderr, /Invalid email address/);

    const made = run(['admin', 'create', '--email', 'Boss@Example.com', '--data', dir], `${GOOD_PASSWORD}\n`);
    assert.equal(made.status, 0, made.stderr);
    assert.match(made.stdout, /boss@example\.com/);
    assert.ok(!made.stdout.includes(GOOD_PASSWORD) && !made.stderr.includes(GOOD_PASSWORD));

    const server = await startServer({ dataDir: dir });
    try {
      const { data, error } = await makeClient(server).auth.signInWithPassword({ email: 'boss@example.com', password: GOOD_PASSWORD });
      assert.equal(error, null);
      assert.equal(data.user.app_metadata.calvora_role, 'administrator');
      assert.ok(data.user.email_confirmed_at);
    } finally {
      await server.stop();
    }
  });

  test('storage put refuses unknown buckets, bad paths and missing files', async () => {
    const dir = await makeDataDir();
    await mkdir(dir, { recursive: true });
    await writeFile(join(dir, 'f.json'), '{}');
    const cases = [
      [['storage', 'put', 'elsewhere', 'a.json', join(dir, 'f.json')], 2, /no bucket named/],
      [['storage', 'put', 'calvora-downloads', '../a.json', join(dir, 'f.json')], 2, /not an acceptable object path/],
      [['storage', 'put', 'calvora-downloads', 'reseller/a.json', join(dir, 'missing.json')], 1, /no such file/],
    ];
    for (const [args, status, message] of cases) {
      const result = run([...args, '--data', dir]);
      assert.equal(result.status, status, args.join(' '));
      assert.match(result.stderr, message);
    }
    await rm(dir, { recursive: true, force: true });
  });
});
