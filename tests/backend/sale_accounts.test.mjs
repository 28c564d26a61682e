// An account opened by a licence sale: its password was shown to the reseller,
// so it signs in and works for the product, but it becomes a reseller company's
// account only after the owner of the address has answered a link sent there.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { confirmationLink } from './server.mjs';
import { uniqueEmail } from './client.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, call, signIn, profile } from './sales_helpers.mjs';
import { resetCall } from './partners_helpers.mjs';

const PROVE_MAILBOX =
  'This account was opened with a licence sale. Open the confirmation link sent to its email address, then register again.';
const NEW_PASSWORD = 'the owner chose this one';
const RESET_LINK = /\/reset-password\?token=([0-9a-f]{64})/;

describe('accounts opened by a sale', () => {
  let server;
  let reseller;
  before(async () => {
    server = await startSalesServer();
    reseller = await makeReseller(server);
  });
  after(() => server.stop());

  // A sold licence for a new address, and the reseller signed in as that customer.
  async function soldAccount() {
    const email = uniqueEmail('sold');
    const reply = await activate(server, reseller.token, await prepareActivation(server, reseller, { email }));
    assert.equal(reply.status, 200, JSON.stringify(reply.json));
    return { email, password: reply.json.password, session: await signIn(server, email, reply.json.password) };
  }
  const register = (token) => call(server, token, 'POST', '/register', { profile: profile(), authorized: true, language: 'en' });
  const mailsTo = async (email) => (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`));
  const members = (id) => server.sql(`SELECT count(*) AS n FROM cv_reseller_members WHERE user_id = '${id}'`)[0].n;

  test('cannot register until the confirmation link sent on the first try is opened', async () => {
    const { email, session } = await soldAccount();
    const me = await call(server, session.token, 'GET', '/me');
    assert.equal(me.status, 200, 'the account works for the product');
    assert.deepEqual([me.json.calvora.status, me.json.calvora.plan], ['licence', 'start']);

    for (let i = 0; i < 2; i += 1) {
      const refused = await register(session.token);
      assert.deepEqual([refused.status, refused.json], [403, { error: PROVE_MAILBOX }]);
    }
    assert.equal(members(session.userId), 0);
    const links = (await mailsTo(email)).map((m) => confirmationLink(m.text)).filter(Boolean);
    assert.equal(links.length, 1, 'one link, however often the registration is tried');

    assert.equal((await fetch(links[0])).status, 200);
    const accepted = await register(session.token);
    assert.equal(accepted.status, 200, JSON.stringify(accepted.json));
    assert.equal(members(session.userId), 1);
  });

  test('a password set through the e-mailed reset link proves the mailbox too', async () => {
    const { email, password, session } = await soldAccount();
    assert.equal((await register(session.token)).status, 403);
    assert.equal((await resetCall(server, { action: 'request', email, lang: 'en' })).status, 200);
    let token;
    for (let tries = 0; !token && tries < 200; tries += 1) {
      token = (await mailsTo(email)).map((m) => RESET_LINK.exec(m.text)?.[1]).find(Boolean);
      if (!token) await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.ok(token, 'a reset e-mail');
    const set = await resetCall(server, { action: 'set', token, password: NEW_PASSWORD, lang: 'en' });
    assert.equal(set.status, 200, JSON.stringify(set.body));
    await assert.rejects(signIn(server, email, password), 'the password the reseller saw no longer works');
    const owner = await signIn(server, email, NEW_PASSWORD);
    const accepted = await register(owner.token);
    assert.equal(accepted.status, 200, JSON.stringify(accepted.json));
  });
});
