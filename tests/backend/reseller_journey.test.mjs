// One reseller company's road through the review desk, with the real client:
// registration, approval, a company change that asks for a new review,
// suspension and reactivation; the stored rows after each step, and the
// notifications an administrator's Realtime channel receives as they happen.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import {
  startDeskServer, signIn, call, profile, partnerOf, decide, until, sleep, ADMIN_EMAIL,
} from './partners_helpers.mjs';

const QUIET_MS = 400;

async function subscribe(client, name) {
  const received = [];
  const channel = client.channel(name).on('postgres_changes',
    { event: 'INSERT', schema: 'public', table: 'cv_reseller_notifications' }, (payload) => received.push(payload));
  await new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status !== 'CLOSED') reject(new Error(`${status}: ${err?.message}`));
    });
  });
  return { channel, received };
}

describe('reseller journey', () => {
  let server;
  let admin;
  let feed;
  before(async () => {
    server = await startDeskServer();
    admin = await signIn(server, ADMIN_EMAIL);
    admin.client.realtime.setAuth(admin.token);
    feed = await subscribe(admin.client, 'calvora-reseller-team');
  });
  after(async () => {
    await admin?.client.removeAllChannels();
    await server?.stop();
  });

  test('registration → approval → review → suspension → reactivation', async () => {
    const email = uniqueEmail('journey');
    const client = makeClient(server);
    const registration = { profile: profile({ legal_name: 'Journey Motors SARL' }), authorized: true,
      lookup_number: '', lookup_country: '', language: 'fr' };
    const signUp = await client.auth.signUp({ email, password: GOOD_PASSWORD,
      options: { data: { reseller_registration: registration } } });
    assert.equal(signUp.error, null);
    const reseller = await signIn(server, email);
    const row = () => server.sql(`SELECT status, tax_mode, language FROM cv_reseller_members WHERE user_id = '${reseller.id}'`)[0];

    // 1. Registration: a pending member, one live notification, the team's e-mail waiting.
    const registered = await call(server, reseller.token, 'POST', '/register', registration);
    assert.equal(registered.status, 200);
    assert.deepEqual(row(), { status: 'pending', tax_mode: null, language: 'fr' });
    await until(() => feed.received.length === 1);
    const [inserted] = feed.received;
    assert.equal(inserted.eventType, 'INSERT');
    assert.equal(inserted.new.kind, 'registration');
    assert.deepEqual(inserted.new.payload, { company: 'Journey Motors SARL', email });
    const notes = await call(server, admin.token, 'GET', '/notifications');
    assert.equal(notes.body.notifications[0].id, inserted.new.id, 'newest first');
    const waiting = notes.body.pending_emails.length;
    assert.ok(waiting >= 1, 'the team e-mail waits in the outbox');

    // 2. Approval: active, French VAT, a demo, the reseller's e-mail waiting too.
    const approved = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active');
    assert.equal(approved.status, 200);
    assert.deepEqual({ tax_mode: approved.body.tax_mode, demo: approved.body.demo, email: approved.body.email },
      { tax_mode: 'france_vat', demo: { status: 'created' }, email: 'pending' });
    assert.deepEqual(row(), { status: 'active', tax_mode: 'france_vat', language: 'fr' });
    const me = await call(server, reseller.token, 'GET', '/me');
    assert.equal(me.body.member.status, 'active');
    assert.equal(me.body.calvora.status, 'demo');
    assert.equal((await call(server, admin.token, 'GET', '/notifications')).body.pending_emails.length, waiting + 1);

    // 3. A new address asks for a new review: pending again, announced live.
    const moved = await call(server, reseller.token, 'PUT', '/profile',
      { profile: { ...registration.profile, address: '9 avenue Nouvelle' } });
    assert.equal(moved.status, 200);
    assert.equal(moved.body.member.status, 'pending');
    await until(() => feed.received.length === 2);
    assert.equal(feed.received[1].new.kind, 'company_update');
    const reviewed = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active');
    assert.equal(reviewed.body.demo.status, 'existing');

    // 4. Suspension, 5. reactivation.
    const suspended = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'suspended',
      { confirmed: false });
    assert.equal(suspended.status, 200);
    assert.equal(row().status, 'suspended');
    assert.equal((await call(server, reseller.token, 'GET', '/me')).body.member.status, 'suspended');
    const back = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active');
    assert.equal(back.status, 200);
    assert.equal(row().status, 'active');
    assert.equal(server.sql(`SELECT count(*) AS n FROM cv_product_accounts WHERE user_id = '${reseller.id}'`)[0].n, 1);

    // Decisions are not feed events: nothing more arrived.
    await sleep(QUIET_MS);
    assert.equal(feed.received.length, 2);
    const mails = (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`));
    assert.equal(mails.length, 3, 'one approval e-mail per approval');
    assert.equal((await call(server, admin.token, 'POST', '/notifications/retry')).status, 200);
  });
});
