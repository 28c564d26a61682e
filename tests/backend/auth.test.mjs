// Auth against the real server, through the real supabase-js client.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startServer, confirmationLink, api } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { decodeJwt } from './jwt.mjs';

describe('sign-up with e-mail confirmation (the default)', () => {
  let server;
  before(async () => {
    server = await startServer();
  });
  after(() => server.stop());

  test('returns the user without a session, stores the metadata and mails a link', async () => {
    const client = makeClient(server);
    const email = uniqueEmail('confirm');
    const { data, error } = await client.auth.signUp({
      email,
      password: GOOD_PASSWORD,
      options: { data: { display_name: 'Ada', company: 'Ada SARL' } },
    });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.equal(data.user.email, email);
    assert.deepEqual(data.user.user_metadata, { display_name: 'Ada', company: 'Ada SARL' });
    assert.ok(data.user.confirmation_sent_at);

    const [row] = server.sql(`SELECT email, email_confirmed_at, user_metadata, password_hash FROM auth_users WHERE email='${email}'`);
    assert.equal(row.email_confirmed_at, null);
    assert.deepEqual(JSON.parse(row.user_metadata), { display_name: 'Ada', company: 'Ada SARL' });
    assert.match(row.password_hash, /^\$argon2id\$/);
    assert.ok(!row.password_hash.includes(GOOD_PASSWORD));

    const mails = server.sql(`SELECT status, subject FROM mail_outbox WHERE recipient='${email}'`);
    assert.deepEqual(mails, [{ status: 'pending', subject: 'Confirm your Calvora account' }]);
    const eml = (await server.outbox()).find((m) => m.text.includes(`To: ${email}`));
    assert.ok(eml, 'an .eml file for the address');
    assert.ok(confirmationLink(eml.text)?.startsWith(server.url + '/auth/v1/verify?'));
  });

  test('sign-in before confirming says the e-mail is not confirmed; the link confirms once', async () => {
    const client = makeClient(server);
    const email = uniqueEmail('later');
    await client.auth.signUp({ email, password: GOOD_PASSWORD });

    const early = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(early.error?.message, 'Email not confirmed');
    assert.equal(early.error?.code, 'email_not_confirmed');
    assert.equal(early.error?.status, 400);

    const eml = (await server.outbox()).find((m) => m.text.includes(`To: ${email}`));
    const link = confirmationLink(eml.text);
    const page = await fetch(link);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    assert.match(await page.text(), /confirmed/);
    const again = await fetch(link);
    assert.equal(again.status, 400, 'a link works once');

    const { data, error } = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.ok(data.user.email_confirmed_at);
  });

  test('signing up a confirmed address again reveals nothing and changes nothing', async () => {
    const client = makeClient(server);
    const email = uniqueEmail('again');
    await client.auth.signUp({ email, password: GOOD_PASSWORD });
    const link = confirmationLink((await server.outbox()).find((m) => m.text.includes(`To: ${email}`)).text);
    await fetch(link);
    const [before] = server.sql(`SELECT id, password_hash FROM auth_users WHERE email='${email}'`);

    const { data, error } = await client.auth.signUp({ email, password: 'another long password' });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.notEqual(data.user.id, before.id);
    assert.deepEqual(data.user.identities, []);
    const [afterRow] = server.sql(`SELECT id, password_hash FROM auth_users WHERE email='${email}'`);
    assert.deepEqual(afterRow, before);
  });

  test('signing up an unconfirmed address again keeps the first password and metadata, and mails the link again', async () => {
    const email = uniqueEmail('pending-twice');
    const owner = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD, options: { data: { who: 'owner' } } });
    const [stored] = server.sql(`SELECT password_hash, user_metadata FROM auth_users WHERE email='${email}'`);
    const intruder = await makeClient(server).auth.signUp({
      email, password: 'the intruder password', options: { data: { who: 'intruder' } },
    });
    assert.equal(intruder.error, null);
    assert.equal(intruder.data.session, null);
    const { confirmation_sent_at: _first, ...firstReply } = owner.data.user;
    const { confirmation_sent_at: _second, ...secondReply } = intruder.data.user;
    assert.deepEqual(secondReply, firstReply, 'the same answer as the first time');
    assert.deepEqual(server.sql(`SELECT password_hash, user_metadata FROM auth_users WHERE email='${email}'`), [stored]);

    const links = (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`)).map((m) => confirmationLink(m.text));
    assert.equal(links.length, 2, 'the confirmation is sent again');
    const opened = await Promise.all(links.map((link) => fetch(link)));
    assert.deepEqual(opened.map((r) => r.status).sort(), [200, 400], 'the newest link confirms; the older one is replaced');
    const theirs = await makeClient(server).auth.signInWithPassword({ email, password: 'the intruder password' });
    assert.equal(theirs.error?.message, 'Invalid login credentials');
    const mine = await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(mine.error, null);
    assert.deepEqual(mine.data.user.user_metadata, { who: 'owner' });
  });

  test('each input error has its message', async () => {
    const client = makeClient(server);
    const cases = [
      { call: () => client.auth.signUp({ email: uniqueEmail(), password: 'short pw 11' }), message: 'Password should be at least 12 characters.', status: 422, code: 'weak_password' },
      { call: () => client.auth.signUp({ email: 'not-an-address', password: GOOD_PASSWORD }), message: 'Invalid email address', status: 400 },
      { call: () => client.auth.signUp({ email: 'a b@example.com', password: GOOD_PASSWORD }), message: 'Invalid email address', status: 400 },
      { call: () => client.auth.signInWithPassword({ email: uniqueEmail('nobody'), password: GOOD_PASSWORD }), message: 'Invalid login credentials', status: 400, code: 'invalid_credentials' },
    ];
    for (const c of cases) {
      const { error } = await c.call();
      assert.equal(error?.message, c.message);
      assert.equal(error?.status, c.status, c.message);
      if (c.code) assert.equal(error?.code, c.code);
    }
  });

  test('eleven characters are too few even when they take more bytes', async () => {
    const client = makeClient(server);
    const { error } = await client.auth.signUp({ email: uniqueEmail(), password: 'ééééééééééé' });
    assert.equal(error?.message, 'Password should be at least 12 characters.');
  });
});

describe('sign-up without confirmation, sessions and sign-out', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
  });
  after(() => server.stop());

  async function signedUp(tag) {
    const client = makeClient(server);
    const email = uniqueEmail(tag);
    const { data, error } = await client.auth.signUp({ email, password: GOOD_PASSWORD, options: { data: { display_name: tag } } });
    assert.equal(error, null);
    return { client, email, session: data.session, user: data.user };
  }

  test('sign-up returns a session with a well-formed access token', async () => {
    const { session, user, email } = await signedUp('direct');
    assert.ok(session);
    assert.equal(session.token_type, 'bearer');
    assert.equal(session.expires_in, 3600);
    assert.equal(user.email, email);
    assert.equal(user.user_metadata.display_name, 'direct');
    const claims = decodeJwt(session.access_token);
    assert.equal(claims.sub, user.id);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.aud, 'authenticated');
    assert.equal(claims.email, email);
    assert.equal(claims.exp, session.expires_at);
    assert.ok(claims.session_id);
    assert.equal(server.sql('SELECT count(*) AS n FROM mail_outbox')[0].n, 0, 'no mail without confirmation');
  });

  test('the same address again is "User already registered"', async () => {
    const { email } = await signedUp('twice');
    const { error } = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    assert.equal(error?.message, 'User already registered');
    assert.equal(error?.status, 422);
    assert.equal(error?.code, 'user_already_exists');
  });

  test('sign-in, getUser, refresh with rotation, and sign-out', async () => {
    const { email } = await signedUp('flow');
    const client = makeClient(server);
    const signIn = await client.auth.signInWithPassword({ email: email.toUpperCase(), password: GOOD_PASSWORD });
    assert.equal(signIn.error, null);
    const first = signIn.data.session;

    const me = await client.auth.getUser();
    assert.equal(me.error, null);
    assert.equal(me.data.user.email, email);

    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    const second = refreshed.data.session;
    assert.notEqual(second.refresh_token, first.refresh_token);
    assert.equal(decodeJwt(second.access_token).session_id, decodeJwt(first.access_token).session_id);

    const signOut = await client.auth.signOut({ scope: 'local' });
    assert.equal(signOut.error, null);
    const after = await client.auth.getUser(second.access_token);
    assert.equal(after.error?.name, 'AuthSessionMissingError', 'the client reads session_not_found');
    const raw = await api(server, '/auth/v1/user', { headers: { authorization: `Bearer ${second.access_token}` } });
    assert.equal(raw.status, 403);
    assert.equal((await raw.json()).code, 'session_not_found');
  });

  test('a reused refresh token ends the whole session family', async () => {
    const { email } = await signedUp('reuse');
    const client = makeClient(server);
    const { data } = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    const stolen = data.session.refresh_token;
    const rotated = await client.auth.refreshSession();
    assert.equal(rotated.error, null);

    const replay = await api(server, '/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: stolen }),
    });
    assert.equal(replay.status, 400);
    assert.equal((await replay.json()).code, 'refresh_token_already_used');

    const legit = await api(server, '/auth/v1/token?grant_type=refresh_token', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: rotated.data.session.refresh_token }),
    });
    assert.equal(legit.status, 400, 'the newest token of the family is revoked too');
    const [row] = server.sql(`SELECT revoked_reason FROM auth_sessions WHERE id='${decodeJwt(data.session.access_token).session_id}'`);
    assert.equal(row.revoked_reason, 'refresh token reused');
  });

  test("a token whose session has ended gets 401 from logout and ends no other session", async () => {
    const { email } = await signedUp('ended');
    const ended = makeClient(server);
    const { data } = await ended.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    const other = makeClient(server);
    const kept = await other.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    await ended.auth.signOut({ scope: 'local' });
    for (const scope of ['global', 'others', 'local']) {
      const reply = await api(server, `/auth/v1/logout?scope=${scope}`, {
        method: 'POST', headers: { authorization: `Bearer ${data.session.access_token}` },
      });
      assert.equal(reply.status, 401, scope);
    }
    const still = await makeClient(server).auth.getUser(kept.data.session.access_token);
    assert.equal(still.error, null, 'the other session is still open');
    const refreshed = await other.auth.refreshSession();
    assert.equal(refreshed.error, null);
  });

  test('sign-out scopes end the right sessions', async () => {
    const { email } = await signedUp('scopes');
    const sessions = [];
    for (let i = 0; i < 3; i += 1) {
      const c = makeClient(server);
      const { data } = await c.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
      sessions.push({ client: c, token: data.session.access_token });
    }
    const active = async (token) => (await makeClient(server).auth.getUser(token)).error === null;

    await sessions[0].client.auth.signOut({ scope: 'others' });
    assert.deepEqual(await Promise.all(sessions.map((s) => active(s.token))), [true, false, false]);
    await sessions[0].client.auth.signOut({ scope: 'global' });
    assert.equal(await active(sessions[0].token), false);
  });

  test('a wrong password and an unknown address read the same', async () => {
    const { email } = await signedUp('wrong');
    const client = makeClient(server);
    const wrong = await client.auth.signInWithPassword({ email, password: 'not the password at all' });
    const unknown = await client.auth.signInWithPassword({ email: uniqueEmail('ghost'), password: 'not the password at all' });
    assert.equal(wrong.error?.message, 'Invalid login credentials');
    assert.deepEqual([unknown.error?.message, unknown.error?.status, unknown.error?.code], [wrong.error.message, wrong.error.status, wrong.error.code]);
  });
});

// A password sign-in sent from one of the loopback addresses, as another client would.
function signInFrom(server, localAddress, email, password) {
  const body = JSON.stringify({ email, password });
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: '127.0.0.1', port: server.port, localAddress, method: 'POST', path: '/auth/v1/token?grant_type=password',
      headers: { apikey: server.key, 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) },
    }, (reply) => {
      let text = '';
      reply.on('data', (chunk) => { text += chunk; });
      reply.on('end', () => resolve({ status: reply.statusCode, body: JSON.parse(text) }));
    });
    request.on('error', reject);
    request.end(body);
  });
}

describe('sign-in spread over many clients', () => {
  let server;
  before(async () => {
    server = await startServer({
      env: { CALVORA_AUTH_SIGN_IN_LIMIT: '2', CALVORA_AUTH_SIGN_IN_ADDRESS_LIMIT: '5', CALVORA_AUTH_CONFIRM_EMAIL: 'false' },
    });
  });
  after(() => server.stop());

  test('stops at the per-address ceiling, whichever client asks', async () => {
    const email = uniqueEmail('spread-guess');
    await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    const statuses = [];
    for (const client of ['127.0.0.2', '127.0.0.3', '127.0.0.4']) {
      for (let i = 0; i < 2; i += 1) statuses.push((await signInFrom(server, client, email, 'definitely wrong!')).status);
    }
    assert.deepEqual(statuses, [400, 400, 400, 400, 400, 429]);
    assert.equal((await signInFrom(server, '127.0.0.9', email, GOOD_PASSWORD)).status, 429);
  });
});

describe('rate limits', () => {
  let server;
  before(async () => {
    server = await startServer({
      env: { CALVORA_AUTH_SIGN_IN_LIMIT: '3', CALVORA_AUTH_SIGN_UP_LIMIT: '2', CALVORA_AUTH_CLIENT_LIMIT: '8', CALVORA_AUTH_CONFIRM_EMAIL: 'false' },
    });
  });
  after(() => server.stop());

  test('sign-in per address', async () => {
    const client = makeClient(server);
    const email = uniqueEmail('limited');
    await client.auth.signUp({ email, password: GOOD_PASSWORD });
    const messages = [];
    for (let i = 0; i < 4; i += 1) {
      const { error } = await client.auth.signInWithPassword({ email, password: 'definitely wrong!' });
      messages.push(error?.message);
    }
    assert.deepEqual(messages, ['Invalid login credentials', 'Invalid login credentials', 'Invalid login credentials', 'Too many requests. Please try again later.']);
    const blocked = await client.auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(blocked.error?.status, 429);
    assert.equal(blocked.error?.code, 'over_request_rate_limit');
  });

  test('wrong passwords from one client do not lock the owner out from another', async () => {
    const email = uniqueEmail('lockout');
    await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    const attacker = [];
    for (let i = 0; i < 4; i += 1) attacker.push((await signInFrom(server, '127.0.0.2', email, 'definitely wrong!')).status);
    assert.deepEqual(attacker, [400, 400, 400, 429]);
    const owner = await signInFrom(server, '127.0.0.3', email, GOOD_PASSWORD);
    assert.equal(owner.status, 200, JSON.stringify(owner.body));
    assert.equal((await signInFrom(server, '127.0.0.2', email, GOOD_PASSWORD)).status, 429, 'the guessing client stays blocked');
  });

  test('sign-up per address, then per client address across addresses', async () => {
    const client = makeClient(server);
    const email = uniqueEmail('signup-limit');
    const first = await client.auth.signUp({ email, password: GOOD_PASSWORD });
    assert.equal(first.error, null);
    await client.auth.signUp({ email, password: GOOD_PASSWORD });
    const third = await client.auth.signUp({ email, password: GOOD_PASSWORD });
    assert.equal(third.error?.message, 'Too many requests. Please try again later.');

    let limited = false;
    for (let i = 0; i < 10 && !limited; i += 1) {
      const { error } = await client.auth.signUp({ email: uniqueEmail('spread'), password: GOOD_PASSWORD });
      limited = error?.status === 429;
    }
    assert.ok(limited, 'one client cannot spread over many addresses');
  });
});
