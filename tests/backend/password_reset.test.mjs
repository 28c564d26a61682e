// The password-reset function over HTTP: requests never tell whether an
// account exists; the e-mailed link works end to end, once, for an hour; weak
// passwords and floods are refused in the caller's language; a new password
// signs the account out everywhere.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, api } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { signUp, call, resetCall } from './partners_helpers.mjs';

const NEW_PASSWORD = 'a brand new passphrase';
const MESSAGES = {
  requested: { en: 'If an account exists, a password reset email will be sent.', fr: 'Si un compte existe, un e-mail de réinitialisation sera envoyé.' },
  changed: { en: 'Password changed. Sign in with your new password.', fr: 'Mot de passe changé. Connectez-vous avec le nouveau mot de passe.' },
  bad_link: { en: 'This reset link is invalid, expired or already used. Request a new link.', fr: 'Ce lien de réinitialisation est invalide, expiré ou déjà utilisé. Demandez un nouveau lien.' },
  short: { en: 'Password should be at least 12 characters.', fr: 'Le mot de passe doit contenir au moins 12 caractères.' },
  invalid_email: { en: 'Enter a valid email address.', fr: 'Saisissez une adresse e-mail valide.' },
  too_many: { en: 'Too many attempts. Please try again later.', fr: 'Trop de tentatives. Réessayez plus tard.' },
};
const LINK = /(http:\/\/\S+\/reset-password\?token=([0-9a-f]{64}))\r?\n/;

const mailsTo = async (server, email) => (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`));
// Reset e-mails are written after the answer, in the order of the requests: the
// mails to this address once `count` of them (or, after a while, what there is).
async function mailsArrived(server, email, count, isNew = () => true) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const mails = (await mailsTo(server, email)).filter(isNew);
    if (mails.length >= count || Date.now() > deadline) return mails;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function linkFor(server, email, lang = 'en') {
  // Outbox files of the same millisecond sort in no particular order: the new one is the one not seen before.
  const before = new Set((await mailsTo(server, email)).map((m) => m.name));
  const reply = await resetCall(server, { action: 'request', email, lang });
  assert.equal(reply.status, 200);
  const fresh = await mailsArrived(server, email, 1, (m) => !before.has(m.name));
  assert.equal(fresh.length, 1, 'one new e-mail');
  const [, url, token] = LINK.exec(fresh[0].text);
  return { url, token, mail: fresh[0] };
}

const tokenOf = (url) => new URL(url).searchParams.get('token');

describe('password reset', () => {
  let server;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
  });
  after(() => server.stop());

  test('a request answers the same whether or not the account exists; only an account gets a link', async () => {
    const user = await signUp(server, 'reset-known');
    const unknown = uniqueEmail('reset-unknown');
    for (const lang of ['en', 'fr']) {
      const known = await resetCall(server, { action: 'request', email: user.email, lang });
      const stranger = await resetCall(server, { action: 'request', email: unknown, lang });
      assert.equal(known.status, 200);
      assert.deepEqual(known, stranger, lang);
      assert.deepEqual(known.body, { ok: true, message: MESSAGES.requested[lang] });
    }
    assert.equal((await mailsArrived(server, user.email, 2)).length, 2);
    assert.equal((await mailsTo(server, unknown)).length, 0);
    // Typed in capitals with spaces, the address is still the account's.
    const shouted = await resetCall(server, { action: 'request', email: `  ${user.email.toUpperCase()} `, lang: 'en' });
    assert.equal(shouted.status, 200);
    assert.equal((await mailsArrived(server, user.email, 3)).length, 3);
    const stored = server.sql(`SELECT token_hash FROM auth_recovery_tokens`);
    const [, , token] = LINK.exec((await mailsTo(server, user.email)).at(-1).text);
    assert.ok(stored.every((row) => row.token_hash !== token), 'only digests are stored');
  });

  test('the e-mailed link sets a new password and signs out every session', async () => {
    const user = await signUp(server, 'reset-e2e');
    const other = await makeClient(server).auth.signInWithPassword({ email: user.email, password: GOOD_PASSWORD });
    assert.equal((await call(server, user.token, 'GET', '/me')).status, 200);
    const { url, mail } = await linkFor(server, user.email);
    assert.match(mail.text, /Subject: Reset your Calvora password/);
    assert.match(mail.text, /60 minutes/);
    const reply = await resetCall(server, { action: 'set', token: tokenOf(url), password: NEW_PASSWORD, lang: 'en' });
    assert.deepEqual(reply, { status: 200, body: { ok: true, message: MESSAGES.changed.en } });

    for (const token of [user.token, other.data.session.access_token]) {
      const me = await call(server, token, 'GET', '/me');
      assert.equal(me.status, 401);
    }
    const refresh = await api(server, '/auth/v1/token?grant_type=refresh_token', {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: user.session.refresh_token }),
    });
    assert.notEqual(refresh.status, 200);
    const oldPassword = await makeClient(server).auth.signInWithPassword({ email: user.email, password: GOOD_PASSWORD });
    assert.notEqual(oldPassword.error, null);
    const newPassword = await makeClient(server).auth.signInWithPassword({ email: user.email, password: NEW_PASSWORD });
    assert.equal(newPassword.error, null);
  });

  test('a link works once, and using it retires the older links', async () => {
    const user = await signUp(server, 'reset-once');
    const older = await linkFor(server, user.email);
    const newer = await linkFor(server, user.email);
    const set = (token, lang = 'en') => resetCall(server, { action: 'set', token, password: NEW_PASSWORD, lang });
    assert.equal((await set(newer.token)).status, 200);
    for (const [token, lang] of [[newer.token, 'en'], [newer.token, 'fr'], [older.token, 'en']]) {
      const again = await set(token, lang);
      assert.deepEqual(again, { status: 400, body: { ok: false, message: MESSAGES.bad_link[lang] } });
    }
  });

  test('an expired link is refused', async () => {
    const user = await signUp(server, 'reset-expired');
    const { token } = await linkFor(server, user.email);
    server.sql(`UPDATE auth_recovery_tokens SET expires_at = '2020-01-01T00:00:00.000Z'`
      + ` WHERE user_id = '${user.id}'`);
    const reply = await resetCall(server, { action: 'set', token, password: NEW_PASSWORD, lang: 'en' });
    assert.deepEqual(reply.body, { ok: false, message: MESSAGES.bad_link.en });
    const signIn = await makeClient(server).auth.signInWithPassword({ email: user.email, password: GOOD_PASSWORD });
    assert.equal(signIn.error, null, 'the old password still works');
  });

  test('bad input gets a clear message in the requested language and costs no link', async () => {
    const user = await signUp(server, 'reset-input');
    const { token } = await linkFor(server, user.email);
    const cases = [
      [{ action: 'set', token, password: 'elevenchars', lang: 'en' }, 'short', 'en'],
      [{ action: 'set', token, password: 'ééééééééééé', lang: 'fr' }, 'short', 'fr'],
      [{ action: 'set', token, password: 12345678901234, lang: 'fr' }, 'short', 'fr'],
      [{ action: 'set', token: token.slice(1), password: NEW_PASSWORD, lang: 'en' }, 'bad_link', 'en'],
      [{ action: 'set', token: token.toUpperCase().replace(/[0-9]/g, 'A'), password: NEW_PASSWORD, lang: 'fr' }, 'bad_link', 'fr'],
      [{ action: 'set', token: 'f'.repeat(64), password: NEW_PASSWORD, lang: 'de' }, 'bad_link', 'en'],
      [{ action: 'set', password: NEW_PASSWORD }, 'bad_link', 'en'],
      [{ action: 'request', email: 'not-an-address', lang: 'fr' }, 'invalid_email', 'fr'],
      [{ action: 'request', lang: 'en' }, 'invalid_email', 'en'],
      [{ action: 'request', email: ['a@b.example'], lang: 'xx-very-long-language' }, 'invalid_email', 'en'],
    ];
    for (const [body, message, lang] of cases) {
      const reply = await resetCall(server, body);
      assert.equal(reply.status, 400, JSON.stringify(body));
      assert.deepEqual(reply.body, { ok: false, message: MESSAGES[message][lang] }, JSON.stringify(body));
    }
    const ok = await resetCall(server, { action: 'set', token, password: NEW_PASSWORD, lang: 'fr' });
    assert.deepEqual(ok.body, { ok: true, message: MESSAGES.changed.fr });
  });

  test('the e-mail is worded in the requested language', async () => {
    const user = await signUp(server, 'reset-lang');
    const cases = [['fr', /Bonjour,/], ['en', /Hello,/], ['pt', /Hello,/]];
    for (const [lang, wording] of cases) {
      const { mail, token } = await linkFor(server, user.email, lang);
      assert.match(mail.text, wording, lang);
      assert.match(token, /^[0-9a-f]{64}$/);
    }
  });

  test('an unknown action is an unknown route', async () => {
    for (const body of [{ action: 'delete' }, {}, [], 'request']) {
      const reply = await resetCall(server, body);
      assert.equal(reply.status, 404, JSON.stringify(body));
      assert.deepEqual(reply.body, { error: 'Route not found.' });
    }
  });
});

describe('password reset limits', () => {
  test('per address: the answer stays the same, the e-mails stop', async () => {
    const server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false', CALVORA_PASSWORD_RESET_ADDRESS_LIMIT: '2' } });
    try {
      const user = await signUp(server, 'reset-flood');
      for (let i = 0; i < 4; i += 1) {
        const reply = await resetCall(server, { action: 'request', email: user.email, lang: 'en' });
        assert.deepEqual(reply, { status: 200, body: { ok: true, message: MESSAGES.requested.en } });
      }
      // Past the limit nothing is queued: the first two are all there will be.
      assert.equal((await mailsArrived(server, user.email, 2)).length, 2);
    } finally {
      await server.stop();
    }
  });

  test('per client: requests and new-password attempts are refused past the limit', async () => {
    const server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false', CALVORA_PASSWORD_RESET_CLIENT_LIMIT: '3' } });
    try {
      const cases = [
        [{ action: 'request', email: uniqueEmail('reset-client'), lang: 'fr' }, 'fr'],
        [{ action: 'set', token: 'a'.repeat(64), password: NEW_PASSWORD, lang: 'en' }, 'en'],
      ];
      for (const [body, lang] of cases) {
        for (let i = 0; i < 3; i += 1) assert.notEqual((await resetCall(server, body)).status, 429, `${body.action} ${i}`);
        const refused = await resetCall(server, body);
        assert.deepEqual(refused, { status: 429, body: { ok: false, message: MESSAGES.too_many[lang] } });
      }
    } finally {
      await server.stop();
    }
  });

  test('a bad limit setting stops the server at start with the setting named', async () => {
    await assert.rejects(
      startServer({ env: { CALVORA_PASSWORD_RESET_CLIENT_LIMIT: 'many' } }),
      /CALVORA_PASSWORD_RESET_CLIENT_LIMIT/,
    );
  });
});
