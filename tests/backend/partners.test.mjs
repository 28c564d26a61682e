// The review desk over HTTP against the real server: approvals fix the tax
// treatment, open the demo and e-mail the reseller in its language; stale or
// unconfirmed decisions change nothing; suspension and reactivation; credit limits.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  startDeskServer, signIn, registerReseller, call, partnerOf, decide, until, ADMIN_EMAIL,
} from './partners_helpers.mjs';
import { startFakeVies, VALID_DE, INVALID_PL } from './partners_vies.mjs';
import { fakeSmtp } from './fake_smtp.mjs';

const STALE = 'This reseller changed their details. Reload before approving.';
const CONFIRM = 'Confirm the company representative and commercial agreement.';
const INVALID_UPDATE = 'Invalid partner update.';
const INVALID_CREDIT = 'Invalid credit limit.';
const VIES_SILENT = 'The EU VIES service is not responding. Please try again in a few minutes.';
const DAY_MS = 24 * 3600 * 1000;

const mailsTo = async (server, email) => (await server.outbox()).filter((m) => m.text.includes(`To: ${email}`));
const memberRow = (server, id) => server.sql(`SELECT * FROM cv_reseller_members WHERE user_id = '${id}'`)[0];
const productRow = (server, id) => server.sql(`SELECT * FROM cv_product_accounts WHERE user_id = '${id}'`)[0];

describe('review desk', () => {
  let server;
  let vies;
  let admin;

  before(async () => {
    vies = await startFakeVies();
    server = await startDeskServer({ CALVORA_REGISTRY_VIES_URL: vies.url });
    admin = await signIn(server, ADMIN_EMAIL);
  });
  after(async () => {
    await server?.stop();
    await vies?.close();
  });

  test('approval fixes the tax treatment, opens the demo and e-mails the reseller', async () => {
    const cases = [
      { name: 'French company', country: 'FR', tax_number: 'FR40303265045', tax_mode: 'france_vat' },
      { name: 'outside the EU', country: 'CH', tax_number: 'CHE123456789', tax_mode: 'export' },
      { name: 'EU, VIES-valid number', country: 'DE', tax_number: VALID_DE, tax_mode: 'reverse_charge' },
      { name: 'EU, number VIES refuses', country: 'PL', tax_number: INVALID_PL, tax_mode: 'france_vat' },
      { name: 'EU without a VAT number', country: 'IT', tax_number: '', tax_mode: 'france_vat' },
      { name: "EU with another country's prefix", country: 'BE', tax_number: VALID_DE, tax_mode: 'france_vat' },
    ];
    for (const c of cases) {
      const reseller = await registerReseller(server, { country: c.country, tax_number: c.tax_number });
      const partner = await partnerOf(server, admin.token, reseller.id);
      assert.equal(partner.status, 'pending', c.name);
      const reply = await decide(server, admin.token, partner, 'active');
      assert.equal(reply.status, 200, `${c.name}: ${JSON.stringify(reply.body)}`);
      assert.equal(reply.body.tax_mode, c.tax_mode, c.name);
      assert.deepEqual(reply.body.demo, { status: 'created' }, c.name);
      assert.equal(reply.body.email, 'pending', c.name);  // no SMTP: it waits in the outbox
      const row = memberRow(server, reseller.id);
      assert.equal(row.status, 'active', c.name);
      assert.equal(row.tax_mode, c.tax_mode, c.name);
      const demo = productRow(server, reseller.id);
      assert.equal(demo.kind, 'demo', c.name);
      assert.equal(demo.daily_files, 1, c.name);
      const days = (Date.parse(demo.expires_at) - Date.now()) / DAY_MS;
      assert.ok(days > 29.9 && days <= 30, `${c.name}: ${days} days`);
      // The reseller's own workspace shows the demo.
      const me = await call(server, reseller.token, 'GET', '/me');
      assert.equal(me.body.member.status, 'active');
      assert.equal(me.body.member.tax_mode, c.tax_mode);
      assert.equal(me.body.calvora.status, 'demo');
      assert.equal(me.body.calvora.daily_files, 1);
      const mails = await mailsTo(server, reseller.email);
      assert.equal(mails.length, 1, c.name);
      assert.match(mails[0].text, /Subject: Your Calvora reseller workspace is active/);
    }
  });

  test('the approval e-mail is in the registration language, English when no wording exists', async () => {
    const cases = [
      { language: 'fr', subject: /Subject: =\?UTF-8\?B\?/, body: /Votre espace|espace revendeur Calvora de/ },
      { language: 'en', subject: /Subject: Your Calvora reseller workspace is active/, body: /is now active/ },
      { language: 'de', subject: /Subject: Your Calvora reseller workspace is active/, body: /is now active/ },
    ];
    for (const c of cases) {
      const reseller = await registerReseller(server, { language: c.language });
      const reply = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active');
      assert.equal(reply.status, 200);
      const [mail] = await mailsTo(server, reseller.email);
      assert.match(mail.text, c.subject, c.language);
      assert.match(mail.text, c.body, c.language);
      assert.match(mail.text, /30/, c.language);  // the demo's length
    }
  });

  test('a silent VIES refuses the approval unless registration recorded a VIES answer for the number', async () => {
    vies.state.silent = true;
    try {
      const reseller = await registerReseller(server, { country: 'DE', tax_number: VALID_DE });
      const partner = await partnerOf(server, admin.token, reseller.id);
      const refused = await decide(server, admin.token, partner, 'active');
      assert.equal(refused.status, 503);
      assert.deepEqual(refused.body, { error: VIES_SILENT });
      assert.equal(memberRow(server, reseller.id).status, 'pending');
      assert.equal(productRow(server, reseller.id), undefined);
      assert.equal((await mailsTo(server, reseller.email)).length, 0);

      server.sql(`UPDATE cv_reseller_members SET registry = '{"source":"EU VIES","tax_number":"${VALID_DE}"}'`
        + ` WHERE user_id = '${reseller.id}'`);
      const approved = await decide(server, admin.token, partner, 'active');
      assert.equal(approved.status, 200);
      assert.equal(approved.body.tax_mode, 'reverse_charge');
    } finally {
      vies.state.silent = false;
    }
  });

  test('a stale updated_at or a missing confirmation changes nothing', async () => {
    const reseller = await registerReseller(server);
    const loaded = await partnerOf(server, admin.token, reseller.id);
    const changed = await call(server, reseller.token, 'PUT', '/profile', {
      profile: { ...loaded.profile, address: '2 rue Neuve' },
    });
    assert.equal(changed.status, 200);
    const cases = [
      { name: 'stale stamp', status: 'active', options: {}, code: 409, error: STALE },
      { name: 'stale suspension', status: 'suspended', options: {}, code: 409, error: STALE },
      { name: 'unconfirmed', status: 'active', options: { confirmed: false, updated_at: 'fresh' }, code: 400, error: CONFIRM },
    ];
    for (const c of cases) {
      const fresh = await partnerOf(server, admin.token, reseller.id);
      const options = c.options.updated_at === 'fresh' ? { ...c.options, updated_at: fresh.updated_at } : c.options;
      const reply = await decide(server, admin.token, loaded, c.status, options);
      assert.equal(reply.status, c.code, c.name);
      assert.deepEqual(reply.body, { error: c.error }, c.name);
      const row = memberRow(server, reseller.id);
      assert.equal(row.status, 'pending', c.name);
      assert.equal(row.updated_at, fresh.updated_at, c.name);
    }
    // Without the field at all, too.
    const fresh = await partnerOf(server, admin.token, reseller.id);
    const bare = await call(server, admin.token, 'PUT', '/partners', { id: fresh.user_id, status: 'active', updated_at: fresh.updated_at });
    assert.deepEqual(bare.body, { error: CONFIRM });
    assert.equal(productRow(server, reseller.id), undefined);
    assert.equal((await mailsTo(server, reseller.email)).length, 0);
  });

  test('suspension, then reactivation: the demo is not opened twice, a licence is kept', async () => {
    const reseller = await registerReseller(server);
    let partner = await partnerOf(server, admin.token, reseller.id);
    assert.equal((await decide(server, admin.token, partner, 'active')).body.demo.status, 'created');
    partner = await partnerOf(server, admin.token, reseller.id);
    const suspended = await decide(server, admin.token, partner, 'suspended', { confirmed: false });
    assert.equal(suspended.status, 200);
    assert.equal(suspended.body.status, 'suspended');
    assert.equal(suspended.body.email, undefined);
    assert.equal(suspended.body.demo, undefined);
    assert.equal(memberRow(server, reseller.id).status, 'suspended');
    assert.equal(memberRow(server, reseller.id).tax_mode, 'france_vat');
    const me = await call(server, reseller.token, 'GET', '/me');
    assert.equal(me.body.member.status, 'suspended');

    partner = await partnerOf(server, admin.token, reseller.id);
    const back = await decide(server, admin.token, partner, 'active');
    assert.equal(back.status, 200);
    assert.equal(back.body.demo.status, 'existing');
    assert.equal(memberRow(server, reseller.id).status, 'active');
    assert.equal((await mailsTo(server, reseller.email)).length, 2);

    const holder = await registerReseller(server);
    const expires = new Date(Date.now() + 365 * DAY_MS).toISOString();
    server.sql(`INSERT INTO cv_product_accounts (user_id, kind, plan, expires_at, daily_files, created_at, updated_at)`
      + ` VALUES ('${holder.id}', 'licence', 'pro', '${expires}', 0, '${expires}', '${expires}')`);
    const approved = await decide(server, admin.token, await partnerOf(server, admin.token, holder.id), 'active');
    assert.equal(approved.body.demo.status, 'existing');
    assert.equal(productRow(server, holder.id).kind, 'licence');
    assert.equal((await call(server, holder.token, 'GET', '/me')).body.calvora.status, 'licence');
  });

  test('credit limits from 0 to 100,000,000 cents, whole cents only, leaving updated_at alone', async () => {
    const reseller = await registerReseller(server);
    const before = await partnerOf(server, admin.token, reseller.id);
    assert.equal(before.credit_limit_cents, 300000);
    assert.equal(before.open_cents, 0);
    const cases = [
      [0, 200], [725, 200], [100000000, 200], [300000, 200],
      [-1, 400], [100000001, 400], [7.5, 400], ['300000', 400], [null, 400], [undefined, 400],
      [1e20, 400], [true, 400],
    ];
    for (const [value, status] of cases) {
      const previous = memberRow(server, reseller.id).credit_limit_cents;
      const body = { id: reseller.id };
      if (value !== undefined) body.credit_limit_cents = value;
      const reply = await call(server, admin.token, 'PUT', '/partners/credit', body);
      assert.equal(reply.status, status, String(value));
      if (status === 200) {
        assert.deepEqual(reply.body, { credit_limit_cents: value });
        assert.equal(memberRow(server, reseller.id).credit_limit_cents, value);
      } else {
        assert.deepEqual(reply.body, { error: INVALID_CREDIT }, String(value));
        assert.equal(memberRow(server, reseller.id).credit_limit_cents, previous, String(value));
      }
    }
    const after = await partnerOf(server, admin.token, reseller.id);
    assert.equal(after.updated_at, before.updated_at);
    // A decision prepared before the limit changed still holds.
    assert.equal((await decide(server, admin.token, before, 'active')).status, 200);
    const unknown = await call(server, admin.token, 'PUT', '/partners/credit', { id: 'no-such-partner', credit_limit_cents: 100 });
    assert.equal(unknown.status, 404);
    assert.deepEqual(unknown.body, { error: INVALID_UPDATE });
  });

  test('malformed decisions are "Invalid partner update."', async () => {
    const reseller = await registerReseller(server);
    const p = await partnerOf(server, admin.token, reseller.id);
    const cases = [
      [{ id: p.user_id, status: 'deleted', confirmed: true, updated_at: p.updated_at }, 400],
      [{ id: p.user_id, status: 'pending', confirmed: true, updated_at: p.updated_at }, 400],
      [{ status: 'active', confirmed: true, updated_at: p.updated_at }, 400],
      [{ id: 42, status: 'active', confirmed: true, updated_at: p.updated_at }, 400],
      [{ id: p.user_id, status: 'active', confirmed: true }, 400],
      [{ id: p.user_id, status: 'active', confirmed: 'yes', updated_at: p.updated_at }, 400],
      [{ id: 'x'.repeat(65), status: 'active', confirmed: true, updated_at: p.updated_at }, 400],
      [[p.user_id, 'active'], 400],
      [{ id: 'no-such-partner', status: 'active', confirmed: true, updated_at: p.updated_at }, 404],
    ];
    for (const [body, status] of cases) {
      const reply = await call(server, admin.token, 'PUT', '/partners', body);
      assert.equal(reply.status, status, JSON.stringify(body));
      assert.deepEqual(reply.body, { error: INVALID_UPDATE }, JSON.stringify(body));
    }
    assert.equal(memberRow(server, reseller.id).status, 'pending');
  });

  test('the list read again shows every change since, whoever made it', async () => {
    const reseller = await registerReseller(server);
    const listed = async () => (await call(server, admin.token, 'GET', '/partners')).body.partners;
    const first = await listed();
    assert.deepEqual(await listed(), first);
    const changes = [
      ['a limit set through the desk', () => call(server, admin.token, 'PUT', '/partners/credit', { id: reseller.id, credit_limit_cents: 1200 }),
        (p) => p.credit_limit_cents === 1200],
      ['a profile repaired by hand', () => server.sql(server.postgres
        ? `UPDATE cv_reseller_members SET profile = jsonb_set(profile::jsonb, '{legal_name}', '"Repaired SAS"')::text WHERE user_id = '${reseller.id}'`
        : `UPDATE cv_reseller_members SET profile = json_set(profile, '$.legal_name', 'Repaired SAS') WHERE user_id = '${reseller.id}'`),
        (p) => p.profile.legal_name === 'Repaired SAS'],
      ['a new sign-in address', () => server.sql(`UPDATE auth_users SET email = 'moved@example.com' WHERE id = '${reseller.id}'`),
        (p) => p.account_email === 'moved@example.com'],
    ];
    for (const [what, change, shows] of changes) {
      await change();
      assert.ok(shows((await listed()).find((p) => p.user_id === reseller.id)), what);
    }
    server.sql(`DELETE FROM cv_reseller_members WHERE user_id = '${reseller.id}'`);
    const after = await listed();
    assert.equal(after.length, first.length - 1);
    assert.equal(after.find((p) => p.user_id === reseller.id), undefined);
  });

  test('the list carries the partner record, pending companies first', async () => {
    const reply = await call(server, admin.token, 'GET', '/partners');
    assert.equal(reply.status, 200);
    const { partners } = reply.body;
    const firstActive = partners.findIndex((p) => p.status !== 'pending');
    assert.ok(partners.slice(firstActive).every((p) => p.status !== 'pending'));
    for (const p of partners) {
      for (const field of ['user_id', 'status', 'profile', 'registry', 'discount_bps', 'commission_bps',
        'credit_limit_cents', 'open_cents', 'updated_at']) {
        assert.ok(field in p, field);
      }
    }
  });
});

describe('review desk e-mail delivery', () => {
  test('"sent" when SMTP delivered it at once, "failed" when it could not be queued', async () => {
    const smtp = await fakeSmtp();
    const server = await startDeskServer({ CALVORA_SMTP_URL: `smtp://127.0.0.1:${smtp.port}` });
    try {
      const admin = await signIn(server, ADMIN_EMAIL);
      const reseller = await registerReseller(server, { language: 'fr' });
      const sent = await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active');
      assert.equal(sent.status, 200);
      assert.equal(sent.body.email, 'sent');
      const delivered = await until(() => smtp.received.find((m) => m.to.some((t) => t.includes(reseller.email))));
      assert.match(delivered.data, /Subject: =\?UTF-8\?B\?/);

      // The outbox folder replaced by a file: no message can be written.
      const other = await registerReseller(server);
      const folder = join(server.dataDir, 'outbox');
      await rm(folder, { recursive: true, force: true });
      await writeFile(folder, 'not a folder');
      const failed = await decide(server, admin.token, await partnerOf(server, admin.token, other.id), 'active');
      assert.equal(failed.status, 200);
      assert.equal(failed.body.email, 'failed');
      assert.equal(failed.body.demo.status, 'created');
      assert.equal(memberRow(server, other.id).status, 'active');
    } finally {
      await rm(join(server.dataDir, 'outbox'), { force: true });
      await server.stop();
      await smtp.close();
    }
  });

  test('mail given up on goes out again as soon as an administrator retries it', async () => {
    const smtp = await fakeSmtp();
    const server = await startDeskServer({ CALVORA_SMTP_URL: `smtp://127.0.0.1:${smtp.port}` });
    try {
      const admin = await signIn(server, ADMIN_EMAIL);
      const reseller = await registerReseller(server);
      assert.equal((await decide(server, admin.token, await partnerOf(server, admin.token, reseller.id), 'active')).body.email, 'sent');
      const toReseller = () => smtp.received.filter((m) => m.to.some((t) => t.includes(reseller.email)));
      await until(() => toReseller().length === 1);
      server.sql(`UPDATE mail_outbox SET status = 'failed', attempts = 5 WHERE recipient = '${reseller.email}'`);
      const retried = await call(server, admin.token, 'POST', '/notifications/retry');
      assert.equal(retried.status, 200);
      assert.equal(retried.body.requeued, 1);
      // Well before the delivery's next round of a minute.
      await until(() => toReseller().length === 2, 5000);
      await until(() => server.sql(`SELECT status FROM mail_outbox WHERE recipient = '${reseller.email}'`)[0].status === 'sent');
    } finally {
      await server.stop();
      await smtp.close();
    }
  });
});
