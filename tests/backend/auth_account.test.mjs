// What a signed-in user changes on its own account, and recovery by e-mail,
// through the unchanged supabase-js client against the real server: metadata,
// password, address (both mailboxes confirm), resetPasswordForEmail → link →
// verifyOtp → updateUser, resend, the user object's shape, sign-ups closed.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, confirmationLink, api } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { resetCall, until } from './partners_helpers.mjs';

const NEW_PASSWORD = 'a brand new long password';

async function mailsTo(server, email) {
  return (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`));
}

function linkIn(eml, pattern) {
  const match = pattern.exec(eml.replace(/=\r?\n/g, ''));
  return match ? match[1] : null;
}
const verifyLink = (eml) => linkIn(eml, /(http:\/\/\S+\/auth\/v1\/verify\?\S+)/);
const resetToken = (eml) => linkIn(eml, /\/reset-password\?token=([0-9a-f]{64})/);

describe('a signed-in user changes its account', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
  });
  after(() => server.stop());

  async function signedUp(tag, data = {}) {
    const email = uniqueEmail(tag);
    const client = makeClient(server);
    const { data: out, error } = await client.auth.signUp({ email, password: GOOD_PASSWORD, options: { data } });
    assert.equal(error, null);
    return { client, email, id: out.user.id, session: out.session };
  }

  test('data is merged into the metadata; null removes a key; keys that decide roles or status are refused', async () => {
    const { client, id } = await signedUp('data', { display_name: 'Ada', city: 'Lyon' });
    const { data, error } = await client.auth.updateUser({ data: { city: null, phone_hint: '+33' } });
    assert.equal(error, null);
    assert.deepEqual(data.user.user_metadata, { display_name: 'Ada', phone_hint: '+33' });
    const [row] = server.sql(`SELECT user_metadata FROM auth_users WHERE id='${id}'`);
    assert.deepEqual(JSON.parse(row.user_metadata), { display_name: 'Ada', phone_hint: '+33' });

    for (const key of ['role', 'calvora_role', 'member_status', 'Status', 'is_admin']) {
      const refused = await client.auth.updateUser({ data: { [key]: 'administrator', display_name: 'Eve' } });
      assert.equal(refused.error?.status, 422, key);
      assert.equal(refused.error?.code, 'validation_failed', key);
    }
    const big = await client.auth.updateUser({ data: { blob: 'x'.repeat(20000) } });
    assert.equal(big.error?.status, 413);
    const [after] = server.sql(`SELECT user_metadata FROM auth_users WHERE id='${id}'`);
    assert.deepEqual(JSON.parse(after.user_metadata), { display_name: 'Ada', phone_hint: '+33' }, 'refusals change nothing');
  });

  test('a new password: the old one stops working, other sessions end, this one goes on', async () => {
    const { client, email } = await signedUp('password');
    const other = makeClient(server);
    const otherSession = (await other.auth.signInWithPassword({ email, password: GOOD_PASSWORD })).data.session;

    const short = await client.auth.updateUser({ password: 'short' });
    assert.equal(short.error?.code, 'weak_password');
    const same = await client.auth.updateUser({ password: GOOD_PASSWORD });
    assert.equal(same.error?.code, 'same_password');

    const { data, error } = await client.auth.updateUser({ password: NEW_PASSWORD });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    const [row] = server.sql(`SELECT password_hash FROM auth_users WHERE email='${email}'`);
    assert.match(row.password_hash, /^\$argon2id\$/);

    const old = await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(old.error?.code, 'invalid_credentials');
    const fresh = await makeClient(server).auth.signInWithPassword({ email, password: NEW_PASSWORD });
    assert.equal(fresh.error, null);

    const ended = await makeClient(server).auth.getUser(otherSession.access_token);
    assert.equal(ended.error?.name, 'AuthSessionMissingError');
    assert.notEqual((await other.auth.refreshSession()).error, null, 'the other refresh token is dead');
    assert.equal((await client.auth.getUser()).error, null, 'the changing session is kept');
  });

  test('a new address applies only once both the current and the new mailbox confirmed it', async () => {
    const { client, email, id } = await signedUp('move');
    const target = uniqueEmail('moved');
    const { data, error } = await client.auth.updateUser({ email: target });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.equal(data.user.new_email, target);
    assert.ok(data.user.email_change_sent_at);

    const [toNew] = await mailsTo(server, target);
    const [toCurrent] = await mailsTo(server, email);
    assert.ok(toNew && toCurrent, 'one e-mail to each address');
    const newLink = verifyLink(toNew.text);
    const currentLink = verifyLink(toCurrent.text);
    assert.notEqual(newLink, currentLink);
    assert.ok(!JSON.stringify(server.sql(`SELECT * FROM auth_users WHERE id='${id}'`)).includes(new URL(newLink).searchParams.get('token')),
      'only digests are stored');

    const first = await fetch(newLink);
    assert.equal(first.status, 200);
    assert.match(await first.text(), /other address/);
    assert.equal(server.sql(`SELECT email FROM auth_users WHERE id='${id}'`)[0].email, email, 'not yet');
    assert.equal((await fetch(newLink)).status, 400, 'each link works once');

    assert.equal((await fetch(currentLink)).status, 200);
    assert.equal(server.sql(`SELECT email FROM auth_users WHERE id='${id}'`)[0].email, target);
    const moved = await makeClient(server).auth.signInWithPassword({ email: target, password: GOOD_PASSWORD });
    assert.equal(moved.error, null);
    assert.equal(moved.data.user.new_email, undefined);
    const gone = await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD });
    assert.equal(gone.error?.code, 'invalid_credentials');
  });

  test("an address another account holds is refused; a malformed one too", async () => {
    const { client } = await signedUp('taken');
    const holder = await signedUp('holder');
    const taken = await client.auth.updateUser({ email: holder.email });
    assert.equal(taken.error?.code, 'email_exists');
    const bad = await client.auth.updateUser({ email: 'not an address' });
    assert.equal(bad.error?.code, 'email_address_invalid');
  });

  test('PUT /user without a live session is refused', async () => {
    const { client, session } = await signedUp('nosession');
    await client.auth.signOut();
    const reply = await api(server, '/auth/v1/user', {
      method: 'PUT',
      headers: { authorization: `Bearer ${session.access_token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ data: { a: 1 } }),
    });
    assert.equal(reply.status, 403);
    assert.equal((await reply.json()).code, 'session_not_found');
    const forged = await api(server, '/auth/v1/user', {
      method: 'PUT', headers: { authorization: 'Bearer not.a.token' }, body: '{}',
    });
    assert.equal(forged.status, 403);
  });
});

describe('recovery by e-mail and confirmations sent again', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { CALVORA_PASSWORD_RESET_CLIENT_LIMIT: '8' } });
  });
  after(() => server.stop());

  async function confirmedAccount(tag) {
    const email = uniqueEmail(tag);
    await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    const [mail] = await mailsTo(server, email);
    await fetch(confirmationLink(mail.text));
    return email;
  }

  test('resetPasswordForEmail → the link → verifyOtp → updateUser sets the password, once', async () => {
    const email = await confirmedAccount('recover');
    const client = makeClient(server);
    const asked = await client.auth.resetPasswordForEmail(email);
    assert.deepEqual(asked, { data: {}, error: null });
    const mail = await until(async () => (await mailsTo(server, email)).find((m) => resetToken(m.text)));
    const token = resetToken(mail.text);
    assert.ok(mail.text.includes(`${server.url}/reset-password?token=${token}`), 'the link opens the reset screen');
    const stored = server.sql('SELECT token_hash FROM auth_recovery_tokens');
    assert.ok(stored.length > 0 && stored.every((r) => r.token_hash !== token), 'only the digest is stored');

    const { data, error } = await client.auth.verifyOtp({ token_hash: token, type: 'recovery' });
    assert.equal(error, null);
    assert.ok(data.session?.access_token);
    assert.equal(data.user.email, email);
    assert.ok(data.user.recovery_sent_at);
    const changed = await client.auth.updateUser({ password: NEW_PASSWORD });
    assert.equal(changed.error, null);
    assert.equal((await makeClient(server).auth.signInWithPassword({ email, password: NEW_PASSWORD })).error, null);
    assert.equal((await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD })).error?.code,
      'invalid_credentials');

    const again = await makeClient(server).auth.verifyOtp({ token_hash: token, type: 'recovery' });
    assert.equal(again.error?.code, 'otp_expired');
    assert.equal(again.error?.status, 403);
  });

  test('an unknown address gets the same answer and no e-mail', async () => {
    const unknown = uniqueEmail('nobody');
    const before = (await server.outbox()).length;
    const asked = await makeClient(server).auth.resetPasswordForEmail(unknown);
    assert.deepEqual(asked, { data: {}, error: null });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal((await server.outbox()).length, before);
    const bad = await makeClient(server).auth.resetPasswordForEmail('not an address');
    assert.equal(bad.error?.code, 'email_address_invalid');
  });

  test("the reset function's links and /recover's are one store, with one limit per client", async () => {
    const email = await confirmedAccount('shared');
    await makeClient(server).auth.resetPasswordForEmail(email);
    const mail = await until(async () => (await mailsTo(server, email)).find((m) => resetToken(m.text)));
    // A link asked through Auth, used through the reset function.
    const set = await resetCall(server, { action: 'set', token: resetToken(mail.text), password: NEW_PASSWORD, lang: 'en' });
    assert.equal(set.status, 200);
    assert.equal((await makeClient(server).auth.signInWithPassword({ email, password: NEW_PASSWORD })).error, null);
    const used = await makeClient(server).auth.verifyOtp({ token_hash: resetToken(mail.text), type: 'recovery' });
    assert.equal(used.error?.code, 'otp_expired');

    // Requests from this client so far: one /recover in each test above and this one; the limit is 8.
    const statuses = [];
    for (let i = 0; i < 6; i += 1) {
      if (i % 2) statuses.push((await resetCall(server, { action: 'request', email: uniqueEmail('x'), lang: 'en' })).status);
      else statuses.push((await makeClient(server).auth.resetPasswordForEmail(uniqueEmail('x'))).error?.status ?? 200);
    }
    assert.deepEqual(statuses, [200, 200, 200, 200, 200, 429]);
  });

  test('GET /verify with a recovery token sends the session to the site only', async () => {
    const email = await confirmedAccount('redirect');
    const issue = async () => {
      const reply = await fetch(`${server.url}/auth/v1/admin/generate_link`, {
        method: 'POST',
        headers: { apikey: server.key, authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/json' },
        body: JSON.stringify({ type: 'recovery', email }),
      });
      return (await reply.json()).hashed_token;
    };
    for (const [redirect, start] of [
      ['https://evil.example/steal', `${server.url}/reset-password#`],
      [`${server.url}.evil.example/`, `${server.url}/reset-password#`],
      [`${server.url}/welcome`, `${server.url}/welcome#`],
    ]) {
      const token = await issue();
      const reply = await fetch(`${server.url}/auth/v1/verify?type=recovery&token=${token}&redirect_to=${encodeURIComponent(redirect)}`,
        { redirect: 'manual' });
      assert.equal(reply.status, 303, redirect);
      const location = reply.headers.get('location');
      assert.ok(location.startsWith(start), `${redirect} → ${location}`);
      assert.match(location, /access_token=[^&]+&expires_at=\d+&expires_in=3600&refresh_token=[0-9a-f]+&token_type=bearer&type=recovery$/);
      const used = await fetch(`${server.url}/auth/v1/verify?type=recovery&token=${token}`, { redirect: 'manual' });
      assert.match(used.headers.get('location'), /#error=access_denied&error_code=otp_expired/);
    }
  });

  test('resend mails a new confirmation link to an unconfirmed account only, answering the same', async () => {
    const email = uniqueEmail('resend');
    await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    const [first] = await mailsTo(server, email);
    const resent = await makeClient(server).auth.resend({ type: 'signup', email });
    assert.deepEqual(resent, { data: { user: null, session: null }, error: null });
    const mails = await mailsTo(server, email);
    assert.equal(mails.length, 2);
    const second = mails.find((m) => m.name !== first.name);
    assert.equal((await fetch(confirmationLink(first.text))).status, 400, 'the earlier link is replaced');
    assert.equal((await fetch(confirmationLink(second.text))).status, 200);

    for (const address of [email, uniqueEmail('never')]) {
      const before = (await server.outbox()).length;
      const answer = await makeClient(server).auth.resend({ type: 'signup', email: address });
      assert.equal(answer.error, null);
      assert.equal((await server.outbox()).length, before, address);
    }
    const wrongType = await api(server, '/auth/v1/resend', {
      method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ type: 'sms', email }),
    });
    assert.equal(wrongType.status, 400);
  });

  test('the user object leaves out keys that have no value', async () => {
    const email = uniqueEmail('shape');
    const { data } = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    for (const key of ['email_confirmed_at', 'confirmed_at', 'last_sign_in_at', 'new_email', 'banned_until', 'deleted_at']) {
      assert.ok(!(key in data.user), key);
    }
    assert.ok(!('last_sign_in_at' in data.user.identities[0]));
    assert.ok(data.user.confirmation_sent_at);
    for (const value of Object.values(data.user)) assert.notEqual(value, null);
  });
});

describe('sign-ups closed', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_SIGNUP_ENABLED: 'false' } });
  });
  after(() => server.stop());

  test('sign-up answers as the hosted platform does, settings say so, the admin API still creates accounts', async () => {
    const email = uniqueEmail('closed');
    const { error } = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
    assert.equal(error?.status, 422);
    assert.equal(error?.code, 'signup_disabled');
    assert.equal(error?.message, 'Signups not allowed for this instance');
    assert.equal(server.sql(`SELECT count(*) AS n FROM auth_users`)[0].n, 0);
    const settings = await (await api(server, '/auth/v1/settings')).json();
    assert.equal(settings.disable_signup, true);
    const created = await makeClient(server, server.serviceKey).auth.admin.createUser({
      email, password: GOOD_PASSWORD, email_confirm: true,
    });
    assert.equal(created.error, null);
    assert.equal((await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD })).error, null);
  });

  test('a bad setting stops the server with its name', async () => {
    await assert.rejects(startServer({ env: { CALVORA_AUTH_SIGNUP_ENABLED: 'maybe' } }), /CALVORA_AUTH_SIGNUP_ENABLED/);
  });
});

