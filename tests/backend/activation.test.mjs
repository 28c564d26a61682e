// The activation journey over HTTP: quote, receipt, activation, the customer's
// new account, the live sale row, the payment decision; then the refusals.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { makeClient, uniqueEmail } from './client.mjs';
import {
  startSalesServer, makeReseller, adminSession, call, uploadProof, prepareActivation, activate, quote, pdfBytes,
  today, signIn,
} from './sales_helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function subscribeSales(session) {
  const events = [];
  session.client.realtime.setAuth(session.token);
  const channel = session.client
    .channel(`calvora-reseller-sales-${session.userId}`)
    .on('postgres_changes', { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${session.userId}` },
      (payload) => events.push(payload.new));
  await new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
    });
  });
  return { events, channel };
}

async function waitFor(predicate, timeout = 5000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(20);
  }
  throw new Error('condition not reached');
}

describe('the activation journey', () => {
  let server;
  before(async () => { server = await startSalesServer(); });
  after(() => server.stop());

  test('quote, receipt, activation, live rows, customer sign-in, payment decision', async () => {
    const reseller = await makeReseller(server);
    const live = await subscribeSales(reseller);
    const email = uniqueEmail('customer');

    const q = await quote(server, reseller.token, { email: `  ${email.toUpperCase()} `, kind: 'new', plan: 'start' });
    assert.equal(q.status, 200, JSON.stringify(q.json));
    // 1188.00 € incl. VAT → 990.00 € excl. VAT → 68 % → 673.20 €, French VAT 20 % → 807.84 €.
    assert.deepEqual(q.json.pricing, {
      total_cents: 80784, public_cents: 118800, public_excl_vat_cents: 99000, net_cents: 67320, vat_cents: 13464,
      volume_bonus_bps: 0, volume_cents: 0, tax_mode: 'france_vat', cap_basis: 'incl_vat',
    });
    assert.deepEqual(q.json.credit, { open_cents: 0, limit_cents: 300000 });
    assert.equal(q.json.previous, undefined);

    const receipt = pdfBytes('journey');
    const proof = await uploadProof(server, reseller.token, receipt);
    assert.equal(proof.status, 200, JSON.stringify(proof.json));
    const body = {
      id: randomUUID(), first_name: ' Marie ', last_name: 'Curie', email, kind: 'new', plan: 'start',
      proof_id: proof.json.proof.id, transfer_date: today(), transfer_cents: 80784, attested: true,
      terms_version: '2025-01', language: 'fr',
    };
    const reply = await activate(server, reseller.token, body);
    assert.equal(reply.status, 200, JSON.stringify(reply.json));
    const { sale, password, team_email } = reply.json;
    assert.equal(sale.id, body.id);
    assert.equal(sale.status, 'active');
    assert.equal(sale.payment_status, 'proof_received');
    assert.equal(sale.first_name, 'Marie');
    assert.equal(sale.email, email);
    assert.match(sale.invoice_no, /^CV-\d{4}-\d{6}$/);
    assert.equal(sale.pricing.total_cents, 80784);
    assert.equal(sale.company_snapshot.legal_name, 'Garage Dupont SARL');
    assert.equal(sale.reseller_id, reseller.userId);
    assert.ok(sale.activated_at);
    assert.ok(Date.parse(sale.license_payload.expiresAt) > Date.now() + 364 * 86400e3);
    assert.ok(Date.parse(sale.credential_until) > Date.now() + 14 * 60e3);
    assert.equal(typeof password, 'string');
    assert.ok(password.length >= 12);
    assert.ok(['sent', 'pending'].includes(team_email));
    assert.ok(sale.declaration.text.length > 0);

    // The customer signs in with the generated password; the licence is on the account.
    const customer = await signIn(server, email, password);
    const me = await call(server, customer.token, 'GET', '/me');
    assert.equal(me.status, 200);
    const [account] = server.sql(`SELECT kind, plan, reseller_id FROM cv_product_accounts WHERE user_id='${customer.userId}'`);
    assert.deepEqual(account, { kind: 'licence', plan: 'start', reseller_id: reseller.userId });
    // The password is nowhere in the database.
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE replace(pricing || license_payload || company_snapshot, '${password}', '') <> (pricing || license_payload || company_snapshot)`)[0].n, 0);

    // Every step was a live UPDATE of the row on the reseller's channel; the last one is the active sale.
    await waitFor(() => live.events.some((row) => row.id === sale.id && row.status === 'active'));

    // The list, its summary, the receipt.
    const list = await call(server, reseller.token, 'GET', '/sales?page=0');
    assert.equal(list.status, 200);
    assert.equal(list.json.count, 1);
    assert.equal(list.json.sales[0].id, sale.id);
    assert.deepEqual(list.json.summary, {
      sales: 1, public_cents: 118800, net_cents: 67320, margin_cents: 99000 - 67320, calvora_cents: 80784, unreconciled: 1,
    });
    const file = await call(server, reseller.token, 'GET', `/proof/${sale.proof_id}`);
    assert.equal(file.status, 200);
    assert.equal(file.type, 'application/pdf');
    assert.deepEqual(file.bytes, receipt);

    // The team is told: a notification and a message in the outbox.
    const [note] = server.sql(`SELECT payload FROM cv_reseller_notifications WHERE kind='activation'`);
    assert.deepEqual(JSON.parse(note.payload), { company: 'Garage Dupont SARL', email, invoice: sale.invoice_no, plan: 'start' });
    assert.ok((await server.outbox()).some((m) => m.text.includes(sale.invoice_no)));

    // Resuming a finished sale returns it; the password is still shown within its window.
    const again = await activate(server, reseller.token, { id: sale.id });
    assert.equal(again.status, 200);
    assert.equal(again.json.sale.invoice_no, sale.invoice_no);
    assert.equal(again.json.password, password);

    // The administrator confirms, then flags the transfer; each is a live UPDATE for the reseller.
    const admin = await adminSession(server);
    for (const status of ['received', 'disputed', 'received']) {
      const seen = live.events.length;
      const decided = await call(server, admin.token, 'PUT', '/payment', { id: sale.id, status });
      assert.equal(decided.status, 200, JSON.stringify(decided.json));
      assert.equal(decided.json.sale.payment_status, status);
      await waitFor(() => live.events.slice(seen).some((row) => row.id === sale.id && row.payment_status === status));
    }
    const after = await call(server, reseller.token, 'GET', '/sales');
    assert.equal(after.json.summary.unreconciled, 0);
    const credit = await quote(server, reseller.token, { email: uniqueEmail('next'), kind: 'new', plan: 'start' });
    assert.equal(credit.json.credit.open_cents, 0);
    await reseller.client.removeAllChannels();
  });

  test('renewal and upgrade of the customer licence, and another reseller refused', async () => {
    const reseller = await makeReseller(server, { taxMode: 'reverse_charge' });
    const body = await prepareActivation(server, reseller);
    const first = await activate(server, reseller.token, body);
    assert.equal(first.status, 200, JSON.stringify(first.json));
    const expiry = first.json.sale.license_payload.expiresAt;

    const renewal = await quote(server, reseller.token, { email: body.email, kind: 'renewal', plan: 'start' });
    assert.equal(renewal.status, 200);
    assert.equal(renewal.json.previous, 'start');
    assert.equal(renewal.json.expires_at, expiry);
    assert.equal(renewal.json.pricing.vat_cents, 0);

    const upgrade = await quote(server, reseller.token, { email: body.email, kind: 'upgrade', plan: 'pro' });
    assert.equal(upgrade.status, 200);
    assert.equal(upgrade.json.pricing.public_cents, 238800 - 118800);
    assert.equal(upgrade.json.pricing.net_cents, 68000);

    const renewed = await activate(server, reseller.token, await prepareActivation(server, reseller, { email: body.email, kind: 'renewal' }));
    assert.equal(renewed.status, 200, JSON.stringify(renewed.json));
    const newExpiry = new Date(expiry);
    newExpiry.setUTCFullYear(newExpiry.getUTCFullYear() + 1);
    assert.equal(renewed.json.sale.license_payload.expiresAt, newExpiry.toISOString());
    assert.equal(renewed.json.password, undefined);

    const upgraded = await activate(server, reseller.token, await prepareActivation(server, reseller, { email: body.email, kind: 'upgrade', plan: 'pro' }));
    assert.equal(upgraded.status, 200, JSON.stringify(upgraded.json));
    assert.equal(upgraded.json.sale.license_payload.expiresAt, newExpiry.toISOString());

    const other = await makeReseller(server);
    const cases = [
      { kind: 'new', plan: 'start', error: 'This customer is not assigned to your reseller account.' },
      { kind: 'renewal', plan: 'pro', error: 'Only licences assigned to your reseller account can be renewed or upgraded.' },
    ];
    for (const c of cases) {
      const refused = await quote(server, other.token, { email: body.email, kind: c.kind, plan: c.plan });
      assert.equal(refused.json.error, c.error, c.kind);
    }
  });

  test('quote refusals', async () => {
    const reseller = await makeReseller(server);
    const body = await prepareActivation(server, reseller);
    assert.equal((await activate(server, reseller.token, body)).status, 200);
    const fresh = uniqueEmail('fresh');
    const cases = [
      { email: 'not an address', kind: 'new', plan: 'start', error: 'Enter a valid customer email.' },
      { email: fresh, kind: 'new', plan: 'platinum', error: 'Invalid licence selection.' },
      { email: fresh, kind: 'gift', plan: 'start', error: 'Invalid licence selection.' },
      { email: fresh, kind: 'renewal', plan: 'start', error: 'Only licences assigned to your reseller account can be renewed or upgraded.' },
      { email: body.email, kind: 'new', plan: 'start', error: 'An existing licence was found. Select renewal or upgrade, or contact Calvora.' },
      { email: body.email, kind: 'renewal', plan: 'pro', error: 'Renew the current plan; use Upgrade to change the plan.' },
      { email: body.email, kind: 'upgrade', plan: 'start', error: 'Choose a higher licence plan.' },
    ];
    for (const c of cases) {
      const reply = await quote(server, reseller.token, c);
      assert.ok(reply.status >= 400, c.error);
      assert.equal(reply.json.error, c.error, `${c.email} ${c.kind} ${c.plan}`);
    }
    server.sql(`UPDATE cv_product_accounts SET expires_at='2020-01-01T00:00:00.000Z' WHERE plan='start' AND reseller_id='${reseller.userId}'`);
    const expired = await quote(server, reseller.token, { email: body.email, kind: 'upgrade', plan: 'pro' });
    assert.equal(expired.json.error, 'An expired licence must be renewed before upgrading.');
  });

  test('who may quote', async () => {
    const admin = await adminSession(server);
    const cases = [
      { who: 'nobody', token: null, status: 401, error: 'Sign in to your reseller account.' },
      { who: 'administrator', token: admin.token, status: 403, error: 'Use a reseller account to activate a customer licence.' },
      { who: 'pending', token: (await makeReseller(server, { status: 'pending' })).token, status: 403,
        error: 'Your reseller account must be approved by Calvora before activating licences.' },
      { who: 'suspended', token: (await makeReseller(server, { status: 'suspended' })).token, status: 403,
        error: 'Your reseller account is suspended. Contact Calvora.' },
      { who: 'no tax mode', token: (await makeReseller(server, { taxMode: null })).token, status: 403,
        error: 'Company tax details require Calvora approval.' },
    ];
    for (const c of cases) {
      for (const [method, path, body] of [['POST', '/quote', { email: uniqueEmail(), kind: 'new', plan: 'start' }],
        ['POST', '/activate', { id: randomUUID(), first_name: 'A', last_name: 'B', email: uniqueEmail(), kind: 'new', plan: 'start',
          proof_id: randomUUID(), transfer_date: today(), transfer_cents: 1, attested: true, terms_version: '2025-01' }]]) {
        const reply = await call(server, c.token, method, path, body);
        assert.equal(reply.status, c.status, `${c.who} ${path}`);
        assert.equal(reply.json.error, c.error, `${c.who} ${path}`);
      }
      const upload = await uploadProof(server, c.token ?? 'none');
      assert.ok(upload.status === c.status || (c.token === null && upload.status === 401), c.who);
    }
  });

  test('activation refusals leave nothing behind', async () => {
    const reseller = await makeReseller(server);
    const other = await makeReseller(server);
    const otherProof = (await uploadProof(server, other.token)).json.proof.id;
    const tomorrow = new Date(Date.now() + 2 * 86400e3).toISOString().slice(0, 10);
    const cases = [
      { change: { id: 'not-a-uuid' }, error: 'Invalid activation reference.' },
      { change: { first_name: '  ' }, error: 'Enter the customer first and last name.' },
      { change: { last_name: 'x'.repeat(81) }, error: 'Enter the customer first and last name.' },
      { change: { email: 'nobody' }, error: 'Enter a valid customer email.' },
      { change: { kind: 'lease' }, error: 'Invalid licence selection.' },
      { change: { plan: 'platinum' }, error: 'Invalid licence selection.' },
      { change: { proof_id: null }, error: 'Upload the transfer proof before activation.' },
      { change: { proof_id: 'abc' }, error: 'Invalid proof reference.' },
      { change: { proof_id: randomUUID() }, error: 'Proof not found.' },
      { change: { proof_id: otherProof }, error: 'Proof not found.' },
      { change: { transfer_date: tomorrow }, error: 'Enter a valid transfer date, no later than today.' },
      { change: { transfer_date: '2026-02-30' }, error: 'Enter a valid transfer date, no later than today.' },
      { change: { transfer_cents: 1 }, error: 'The transfer amount must match the amount due to Calvora.' },
      { change: { transfer_cents: '80784' }, error: 'The transfer amount must match the amount due to Calvora.' },
      { change: { attested: false }, error: 'Accept the current declaration before activation.' },
      { change: { terms_version: '2019-01' }, error: 'Accept the current declaration before activation.' },
    ];
    for (const c of cases) {
      const body = { ...(await prepareActivation(server, reseller)), ...c.change };
      const reply = await activate(server, reseller.token, body);
      assert.ok(reply.status >= 400 && reply.status < 500, `${c.error}: ${reply.status}`);
      assert.equal(reply.json.error, c.error, JSON.stringify(c.change));
    }
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id='${reseller.userId}'`)[0].n, 0);
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_proofs WHERE reseller_id='${reseller.userId}' AND sale_id IS NOT NULL`)[0].n, 0);

    // A resume of an unknown sale, or of someone else's.
    assert.equal((await activate(server, reseller.token, { id: randomUUID() })).json.error, 'Activation not found.');
    const done = await activate(server, other.token, await prepareActivation(server, other));
    assert.equal(done.status, 200);
    assert.equal((await activate(server, reseller.token, { id: done.json.sale.id })).json.error, 'Activation not found.');

    // A used receipt, and the credit limit.
    const used = await prepareActivation(server, other);
    used.proof_id = done.json.sale.proof_id;
    assert.equal((await activate(server, other.token, used)).json.error, 'This proof is already attached to a sale.');
    server.sql(`UPDATE cv_reseller_members SET credit_limit_cents=100000 WHERE user_id='${other.userId}'`);
    const over = await prepareActivation(server, other);
    const limited = await quote(server, other.token, { email: over.email });
    assert.deepEqual(limited.json.credit, { open_cents: done.json.sale.pricing.total_cents, limit_cents: 100000 });
    assert.equal((await activate(server, other.token, over)).json.error, 'Activation limit reached. Contact Calvora.');
  });

  test('receipt checks', async () => {
    const reseller = await makeReseller(server);
    const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('png body')]);
    const jpeg = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), Buffer.from('jpeg body')]);
    const cases = [
      { bytes: png, name: 'r.png', type: 'image/png', status: 200, content: 'image/png' },
      { bytes: jpeg, name: 'r.jpg', type: 'image/jpeg', status: 200, content: 'image/jpeg' },
      { bytes: Buffer.from('GIF89a....'), name: 'r.gif', type: 'image/gif', status: 422, error: 'Only genuine PDF, PNG or JPEG files are accepted.' },
      { bytes: Buffer.from('not a pdf'), name: 'r.pdf', type: 'application/pdf', status: 422, error: 'Only genuine PDF, PNG or JPEG files are accepted.' },
      { bytes: Buffer.alloc(0), name: 'r.pdf', type: 'application/pdf', status: 400, error: 'Attach a PDF, PNG or JPEG file up to 10 MB.' },
      { bytes: Buffer.concat([Buffer.from('%PDF-'), Buffer.alloc(10 * 1024 * 1024 - 4)]), name: 'big.pdf', type: 'application/pdf', status: 413, error: 'Maximum file size is 10 MB.' },
      { bytes: png, name: 'again.png', type: 'image/png', status: 409, error: 'This proof has already been submitted.' },
    ];
    for (const c of cases) {
      const reply = await uploadProof(server, reseller.token, c.bytes, c.name, c.type);
      assert.equal(reply.status, c.status, c.name);
      if (c.error) assert.equal(reply.json.error, c.error, c.name);
      else {
        const file = await call(server, reseller.token, 'GET', `/proof/${reply.json.proof.id}`);
        assert.equal(file.type, c.content);
        assert.deepEqual(file.bytes, c.bytes);
      }
    }
    // Exactly 10 MB is accepted.
    const limit = Buffer.concat([Buffer.from('%PDF-'), Buffer.alloc(10 * 1024 * 1024 - 5)]);
    assert.equal((await uploadProof(server, reseller.token, limit, 'limit.pdf')).status, 200);
    // Only administrators and the owner read a receipt.
    const mine = (await uploadProof(server, reseller.token)).json.proof.id;
    const stranger = await makeReseller(server);
    const admin = await adminSession(server);
    assert.equal((await call(server, stranger.token, 'GET', `/proof/${mine}`)).json.error, 'Proof not found.');
    assert.equal((await call(server, admin.token, 'GET', `/proof/${mine}`)).status, 200);
    assert.equal((await call(server, null, 'GET', `/proof/${mine}`)).status, 401);
    assert.equal((await call(server, reseller.token, 'GET', '/proof/..%2F..%2Fsecrets.json')).json.error, 'Invalid proof reference.');
    // The private bucket is not readable through Storage.
    const [row] = server.sql(`SELECT object_path FROM cv_reseller_proofs WHERE id='${mine}'`);
    const direct = await fetch(`${server.url}/storage/v1/object/public/reseller-records/${row.object_path}`, { headers: { apikey: server.key } });
    assert.notEqual(direct.status, 200);
  });
});

describe('the daily receipt allowance', () => {
  let server;
  before(async () => { server = await startSalesServer({ env: { CALVORA_PROOF_DAILY_LIMIT: '3' } }); });
  after(() => server.stop());

  test('refuses the upload past the limit', async () => {
    const reseller = await makeReseller(server);
    for (let i = 0; i < 3; i += 1) assert.equal((await uploadProof(server, reseller.token)).status, 200);
    const refused = await uploadProof(server, reseller.token);
    assert.equal(refused.status, 429);
    assert.equal(refused.json.error, 'Upload limit reached.');
    // Another reseller has its own allowance.
    assert.equal((await uploadProof(server, (await makeReseller(server)).token)).status, 200);
  });
});
