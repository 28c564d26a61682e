// The admin API through the unchanged supabase-js client (auth.admin) with
// the secret key, against the real server on the demo data: each call's
// effect, each refused without the key or with the publishable key or a user
// token, the `keys` command, CALVORA_SECRET_KEY, and the audit lines.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { BACKEND_BIN, makeDataDir, startServer, commandEnv } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { demoWorld } from './demo_data.mjs';

const NEW_PASSWORD = 'a brand new long password';

describe('admin API with the secret key', () => {
  let server;
  let admin;
  before(async () => {
    ({ server } = await demoWorld());
    admin = makeClient(server, server.serviceKey).auth.admin;
  });
  after(() => server?.stop());

  const signIn = (email, password = GOOD_PASSWORD) => makeClient(server).auth.signInWithPassword({ email, password });

  test('createUser: confirmed or not, metadata kept, an address only once, reserved metadata refused', async () => {
    const email = uniqueEmail('created');
    const { data, error } = await admin.createUser({
      email, password: GOOD_PASSWORD, email_confirm: true, user_metadata: { display_name: 'Created' },
    });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.ok(data.user.email_confirmed_at);
    assert.deepEqual(data.user.user_metadata, { display_name: 'Created' });
    assert.equal((await signIn(email)).error, null);

    const unconfirmed = uniqueEmail('created-unconfirmed');
    assert.equal((await admin.createUser({ email: unconfirmed, password: GOOD_PASSWORD })).error, null);
    assert.equal((await signIn(unconfirmed)).error?.code, 'email_not_confirmed');

    const cases = [
      [{ email, password: GOOD_PASSWORD }, 422, 'email_exists'],
      [{ email: 'nope', password: GOOD_PASSWORD }, 400, 'email_address_invalid'],
      [{ email: uniqueEmail('c'), password: 'short' }, 422, 'weak_password'],
      [{ email: uniqueEmail('c'), user_metadata: { calvora_role: 'administrator' } }, 422, 'validation_failed'],
      [{ email: uniqueEmail('c'), app_metadata: { calvora_role: 'administrator' } }, 422, 'validation_failed'],
    ];
    for (const [attributes, status, code] of cases) {
      const refused = await admin.createUser(attributes);
      assert.equal(refused.error?.status, status, JSON.stringify(attributes));
      assert.equal(refused.error?.code, code, JSON.stringify(attributes));
    }
  });

  test('listUsers pages through every account; getUserById reads one', async () => {
    const total = server.sql('SELECT count(*) AS n FROM auth_users WHERE deleted_at IS NULL')[0].n;
    const first = await admin.listUsers({ page: 1, perPage: 2 });
    assert.equal(first.error, null);
    assert.equal(first.data.users.length, 2);
    assert.equal(first.data.total, total);
    assert.equal(first.data.nextPage, 2);
    assert.equal(first.data.aud, 'authenticated');
    const seen = new Set();
    for (let page = 1; page <= Math.ceil(total / 2); page += 1) {
      for (const user of (await admin.listUsers({ page, perPage: 2 })).data.users) seen.add(user.id);
    }
    assert.equal(seen.size, total, 'every account once');
    const bad = await fetch(`${server.url}/auth/v1/admin/users?per_page=0`, {
      headers: { apikey: server.serviceKey, authorization: `Bearer ${server.serviceKey}` },
    });
    assert.equal(bad.status, 400);

    const [id] = seen;
    const one = await admin.getUserById(id);
    assert.equal(one.error, null);
    assert.equal(one.data.user.id, id);
    const missing = await admin.getUserById('00000000-0000-4000-8000-000000000000');
    assert.equal(missing.error?.status, 404);
    assert.equal(missing.error?.code, 'user_not_found');
  });

  test('updateUserById confirms, bans and lifts the ban, sets a password and merges metadata', async () => {
    const email = uniqueEmail('managed');
    const { data } = await admin.createUser({ email, password: GOOD_PASSWORD, user_metadata: { a: 1 } });
    const id = data.user.id;

    assert.equal((await admin.updateUserById(id, { email_confirm: true })).error, null);
    const first = await signIn(email);
    assert.equal(first.error, null);

    const banned = await admin.updateUserById(id, { ban_duration: '24h' });
    assert.equal(banned.error, null);
    assert.ok(new Date(banned.data.user.banned_until) > new Date(Date.now() + 23 * 3600e3));
    assert.equal((await signIn(email)).error?.code, 'user_banned');
    const refresh = await makeClient(server).auth.refreshSession({ refresh_token: first.data.session.refresh_token });
    assert.notEqual(refresh.error, null, 'a ban ends the sessions');
    assert.equal((await admin.updateUserById(id, { ban_duration: 'forever' })).error?.status, 400);
    assert.equal((await admin.updateUserById(id, { ban_duration: 'none' })).error, null);
    assert.equal((await signIn(email)).error, null);

    const other = (await signIn(email)).data.session;
    assert.equal((await admin.updateUserById(id, { password: NEW_PASSWORD })).error, null);
    assert.equal((await signIn(email)).error?.code, 'invalid_credentials');
    assert.equal((await signIn(email, NEW_PASSWORD)).error, null);
    assert.equal((await makeClient(server).auth.getUser(other.access_token)).error?.name, 'AuthSessionMissingError');

    const merged = await admin.updateUserById(id, { user_metadata: { b: 2 } });
    assert.deepEqual(merged.data.user.user_metadata, { a: 1, b: 2 });
    for (const attributes of [{ user_metadata: { role: 'x' } }, { email: uniqueEmail('elsewhere') }]) {
      assert.equal((await admin.updateUserById(id, attributes)).error?.status, 422, JSON.stringify(attributes));
    }
  });

  test('deleteUser soft-deletes an account without sales and refuses one that holds sales', async () => {
    const email = uniqueEmail('deleted');
    const { data } = await admin.createUser({ email, password: GOOD_PASSWORD, email_confirm: true });
    const session = (await signIn(email)).data.session;
    const deleted = await admin.deleteUser(data.user.id);
    assert.equal(deleted.error, null);
    assert.ok(deleted.data.user.deleted_at);
    assert.equal((await signIn(email)).error?.code, 'invalid_credentials');
    assert.equal((await makeClient(server).auth.getUser(session.access_token)).error?.name, 'AuthSessionMissingError');
    const [row] = server.sql(`SELECT email, deleted_at FROM auth_users WHERE id='${data.user.id}'`);
    assert.ok(row.deleted_at && row.email !== email, 'the row stays, the address is freed');
    assert.equal((await admin.createUser({ email, password: GOOD_PASSWORD })).error, null);
    assert.equal((await admin.deleteUser(data.user.id)).error?.status, 404);

    const [seller] = server.sql('SELECT DISTINCT reseller_id FROM cv_reseller_sales LIMIT 1');
    const refused = await admin.deleteUser(seller.reseller_id);
    assert.equal(refused.error?.status, 409);
    assert.equal(refused.error?.code, 'user_has_sales');
    assert.equal(server.sql(`SELECT deleted_at FROM auth_users WHERE id='${seller.reseller_id}'`)[0].deleted_at, null);
  });

  test('generateLink makes working sign-up and recovery links without sending mail', async () => {
    const email = uniqueEmail('linked');
    const before = (await server.outbox()).length;
    const signup = await admin.generateLink({ type: 'signup', email, password: GOOD_PASSWORD });
    assert.equal(signup.error, null);
    assert.equal(signup.data.user.email, email);
    assert.equal(signup.data.properties.verification_type, 'signup');
    assert.equal((await fetch(signup.data.properties.action_link)).status, 200);
    assert.equal((await signIn(email)).error, null);

    const recovery = await admin.generateLink({ type: 'recovery', email });
    assert.equal(recovery.error, null);
    assert.ok(recovery.data.properties.action_link.startsWith(`${server.url}/reset-password?token=`));
    const client = makeClient(server);
    const verified = await client.auth.verifyOtp({ token_hash: recovery.data.properties.hashed_token, type: 'recovery' });
    assert.equal(verified.error, null);
    assert.equal((await client.auth.updateUser({ password: NEW_PASSWORD })).error, null);
    assert.equal((await signIn(email, NEW_PASSWORD)).error, null);
    assert.equal((await server.outbox()).length, before, 'nothing mailed');

    assert.equal((await admin.generateLink({ type: 'recovery', email: uniqueEmail('none') })).error?.status, 404);
    assert.equal((await admin.generateLink({ type: 'magiclink', email })).error?.status, 400);
  });

  test('each admin call is refused without the secret key, with the publishable key or a user token', async () => {
    const email = uniqueEmail('target');
    const id = (await admin.createUser({ email, password: GOOD_PASSWORD, email_confirm: true })).data.user.id;
    const userToken = (await signIn(email)).data.session.access_token;
    const calls = {
      createUser: (a) => a.createUser({ email: uniqueEmail('x'), password: GOOD_PASSWORD }),
      listUsers: (a) => a.listUsers(),
      getUserById: (a) => a.getUserById(id),
      updateUserById: (a) => a.updateUserById(id, { ban_duration: '1h' }),
      deleteUser: (a) => a.deleteUser(id),
      generateLink: (a) => a.generateLink({ type: 'recovery', email }),
    };
    const callers = {
      'the publishable key': [makeClient(server).auth.admin, 401],
      "a user's token": [makeClient(server, server.key).auth.admin, 403],
    };
    // A client holding a user's token sends it as bearer, with the publishable key as apikey.
    callers["a user's token"][0].headers = { ...callers["a user's token"][0].headers, Authorization: `Bearer ${userToken}` };
    for (const [who, [client, status]] of Object.entries(callers)) {
      for (const [name, run] of Object.entries(calls)) {
        const { error } = await run(client);
        assert.equal(error?.status, status, `${name} with ${who}`);
      }
    }
    for (const [path, method] of [['/admin/users', 'GET'], [`/admin/users/${id}`, 'DELETE'], ['/admin/generate_link', 'POST']]) {
      const reply = await fetch(`${server.url}/auth/v1${path}`, { method, headers: { authorization: `Bearer ${server.serviceKey}` } });
      assert.equal(reply.status, 401, `${method} ${path} without an apikey`);
    }
    const [row] = server.sql(`SELECT banned_until, deleted_at FROM auth_users WHERE id='${id}'`);
    assert.deepEqual(row, { banned_until: null, deleted_at: null }, 'the refused calls changed nothing');
    assert.equal((await signIn(email)).error, null);
  });

  test('every admin call leaves an audit line, and no secret reaches the log', () => {
    const log = server.log();
    assert.match(log, /auth admin POST \/admin\/users - 200/);
    assert.match(log, /auth admin DELETE \/admin\/users [0-9a-f-]{36} 409/);
    assert.match(log, /auth admin GET \/admin\/users - 401/);
    for (const secret of [server.serviceKey, GOOD_PASSWORD, NEW_PASSWORD]) assert.ok(!log.includes(secret));
  });
});

describe('the secret key as the operator sets it', () => {
  test('`keys` prints the data folder\'s key; CALVORA_SECRET_KEY replaces it, for the command and the server', async () => {
    const dataDir = await makeDataDir();
    const keys = (env = {}) => {
      const run = spawnSync(BACKEND_BIN, ['keys', '--data', dataDir], { encoding: 'utf8', env: { ...commandEnv(dataDir), ...env } });
      assert.equal(run.status, 0, run.stderr);
      return Object.fromEntries(run.stdout.trim().split('\n').map((line) => line.split('=')));
    };
    const printed = keys();
    assert.match(printed.CALVORA_SECRET_KEY, /^sb_secret_[0-9a-f]{32,}$/);
    assert.equal(printed.CALVORA_PUBLISHABLE_KEY, 'sb_publishable_calvoraLocalDevelopmentKey00001');
    const chosen = 'sb_secret_chosenByTheOperator0123456789abcdef';
    assert.equal(keys({ CALVORA_SECRET_KEY: chosen }).CALVORA_SECRET_KEY, chosen);
    const short = spawnSync(BACKEND_BIN, ['keys', '--data', dataDir], { encoding: 'utf8', env: { ...process.env, CALVORA_SECRET_KEY: 'short' } });
    assert.notEqual(short.status, 0);
    assert.match(short.stderr, /CALVORA_SECRET_KEY must be at least 32/);

    const server = await startServer({ dataDir, env: { CALVORA_SECRET_KEY: chosen } });
    try {
      assert.equal(server.serviceKey, printed.CALVORA_SECRET_KEY, 'the data folder still holds its own');
      assert.equal((await makeClient(server, chosen).auth.admin.listUsers()).error, null);
      assert.equal((await makeClient(server, server.serviceKey).auth.admin.listUsers()).error?.status, 401,
        'the replaced key no longer opens the admin API');
    } finally {
      await server.stop();
    }
  });
});

