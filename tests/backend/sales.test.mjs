// One sale per activation id whatever the concurrency; the sales list, its
// pages and summary; payment decisions.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import {
  startSalesServer, makeReseller, adminSession, call, prepareActivation, activate, quote, signIn,
} from './sales_helpers.mjs';
import { uniqueEmail } from './client.mjs';
import { ON_POSTGRES } from './server.mjs';

const CONCURRENT_REQUESTS = 50;

// A copy of a stored sale under a new id, for a reseller, recorded at a given moment, with a receipt of its own.
const copySale = (sourceId, createdAt, owner, proof = randomUUID()) => `INSERT INTO cv_reseller_proofs (id, reseller_id,
  digest, content_type, size, object_path, created_at) VALUES ('${proof}', '${owner}', '${proof}', 'application/pdf', 1,
  'proofs/copy.pdf', '${createdAt}');
  INSERT INTO cv_reseller_sales (id, reseller_id, request_digest,
  first_name, last_name, email, plan, kind, pricing, public_cents, public_excl_vat_cents, net_cents, total_cents,
  accepted_at, company_snapshot, transfer_date, declaration, terms_version, proof_id, created_at, updated_at)
  SELECT '${randomUUID()}', '${owner}', request_digest, first_name, last_name, email, plan, kind, pricing, public_cents,
  public_excl_vat_cents, net_cents, total_cents, accepted_at, company_snapshot, transfer_date, declaration,
  terms_version, '${proof}', '${createdAt}', updated_at FROM cv_reseller_sales WHERE id = '${sourceId}';`;
// Moments out of order, every fifth on the hour so that several share a millisecond.
const handStamp = (i) => new Date(Date.UTC(2025, 0, 1) + (i % 37) * 3600e3 + (i % 5 === 0 ? 0 : i)).toISOString();

const listed = async (server, session, page) =>
  (await call(server, session.token, 'GET', `/sales?page=${page}`)).json.sales.map((s) => s.id);
const byOffset = (server, where, page) => server.sql(`SELECT id FROM cv_reseller_sales ${where}
  ORDER BY created_at DESC, id DESC LIMIT 50 OFFSET ${page * 50}`).map((r) => r.id);

// Every page of the reseller's and of everyone's list, one past the end and far past it.
async function assertPagesByOffset(server, reseller, admin, moment) {
  const own = server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id = '${reseller.userId}'`)[0].n;
  const every = server.sql('SELECT COUNT(*) AS n FROM cv_reseller_sales')[0].n;
  for (let page = 0; page <= Math.ceil(own / 50); page += 1) {
    assert.deepEqual(await listed(server, reseller, page), byOffset(server, `WHERE reseller_id = '${reseller.userId}'`, page),
      `${moment}: page ${page}`);
  }
  for (let page = 0; page <= Math.ceil(every / 50); page += 1) {
    assert.deepEqual(await listed(server, admin, page), byOffset(server, '', page), `${moment}: everyone's page ${page}`);
  }
  assert.deepEqual(await listed(server, reseller, 1000000), [], `${moment}: far past the end`);
}

describe('sales', () => {
  let server;
  // More receipts in a day than the default allowance: the paging test records 52 sales.
  before(async () => { server = await startSalesServer({ env: { CALVORA_PROOF_DAILY_LIMIT: '1000' } }); });
  after(() => server.stop());

  test(`${CONCURRENT_REQUESTS} concurrent activations with one id make one sale and one invoice number`, async () => {
    const reseller = await makeReseller(server);
    const body = await prepareActivation(server, reseller);
    const before = server.sql('SELECT COALESCE(MAX(last_number), 0) AS n FROM cv_invoice_sequences')[0].n;
    const replies = await Promise.all(Array.from({ length: CONCURRENT_REQUESTS }, () => activate(server, reseller.token, body)));
    for (const reply of replies) assert.equal(reply.status, 200, JSON.stringify(reply.json));
    assert.equal(new Set(replies.map((r) => r.json.sale.invoice_no)).size, 1);
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE id='${body.id}'`)[0].n, 1);
    assert.equal(server.sql('SELECT MAX(last_number) AS n FROM cv_invoice_sequences')[0].n, before + 1);
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM auth_users WHERE email='${body.email}'`)[0].n, 1);
    assert.equal(server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_notifications WHERE kind='activation' AND payload LIKE '%${body.email}%'`)[0].n, 1);

    // The same id with any field of the request changed is refused, and the sale is untouched.
    const otherProof = (await prepareActivation(server, reseller)).proof_id;
    const cases = [
      { email: uniqueEmail('someone-else') }, { first_name: 'Pierre' }, { last_name: 'Someone' },
      { kind: 'renewal' }, { plan: 'pro' }, { proof_id: otherProof }, { transfer_date: '2020-01-01' },
      { transfer_reference: 'REF-2' }, { transfer_cents: body.transfer_cents + 1 }, { language: 'fr' },
    ];
    for (const change of cases) {
      const refused = await activate(server, reseller.token, { ...body, ...change });
      assert.equal(refused.status, 409, `${JSON.stringify(change)}: ${JSON.stringify(refused.json)}`);
      assert.equal(refused.json.error,
        'This activation reference was already used for a different request. Resume the original sale from Sales.');
    }
    // Another reseller cannot take the id over.
    const other = await makeReseller(server);
    const stolen = { ...(await prepareActivation(server, other)), id: body.id };
    assert.equal((await activate(server, other.token, stolen)).status, 409);
    const [row] = server.sql(`SELECT email, last_name, plan, reseller_id FROM cv_reseller_sales WHERE id='${body.id}'`);
    assert.deepEqual(row, { email: body.email, last_name: 'Curie', plan: 'start', reseller_id: reseller.userId });
  });

  test('pages of 50, newest first, with a summary of everything visible', async () => {
    const reseller = await makeReseller(server, { taxMode: 'export', creditLimit: 100000000 });
    const ids = [];
    for (let i = 0; i < 52; i += 1) {
      const reply = await activate(server, reseller.token, await prepareActivation(server, reseller));
      assert.equal(reply.status, 200, JSON.stringify(reply.json));
      ids.push(reply.json.sale.id);
    }
    const first = await call(server, reseller.token, 'GET', '/sales?page=0');
    const second = await call(server, reseller.token, 'GET', '/sales?page=1');
    assert.equal(first.json.count, 52);
    assert.equal(first.json.sales.length, 50);
    assert.equal(second.json.sales.length, 2);
    assert.deepEqual([...first.json.sales, ...second.json.sales].map((s) => s.id), [...ids].reverse());
    // 5th sale of the quarter on: 65 % instead of 68 % of 990.00 €.
    const nets = [...ids].map((id) => [...first.json.sales, ...second.json.sales].find((s) => s.id === id).pricing);
    assert.deepEqual(nets.slice(0, 4).map((p) => p.net_cents), [67320, 67320, 67320, 67320]);
    assert.deepEqual(nets.slice(4, 6).map((p) => [p.net_cents, p.volume_bonus_bps, p.volume_cents]), [[64350, 300, 2970], [64350, 300, 2970]]);
    const net = nets.reduce((sum, p) => sum + p.net_cents, 0);
    assert.deepEqual(first.json.summary, {
      sales: 52, public_cents: 52 * 118800, net_cents: net, margin_cents: 52 * 99000 - net, calvora_cents: net, unreconciled: 52,
    });

    const admin = await adminSession(server);
    const all = await call(server, admin.token, 'GET', '/sales?page=0');
    assert.equal(all.status, 200);
    assert.ok(all.json.count >= 52);
    assert.ok(all.json.summary.sales >= 52);
    const someoneElse = await makeReseller(server);
    const empty = await call(server, someoneElse.token, 'GET', '/sales');
    assert.deepEqual(empty.json, { sales: [], count: 0, summary: { sales: 0, public_cents: 0, net_cents: 0, margin_cents: 0, calvora_cents: 0, unreconciled: 0 } });

    for (const page of ['-1', 'abc', '1.5']) {
      const bad = await call(server, reseller.token, 'GET', `/sales?page=${page}`);
      assert.equal(bad.status, 400, page);
      assert.equal(bad.json.error, 'Choose a valid sales page.');
    }
    assert.equal((await call(server, null, 'GET', '/sales')).status, 401);
  });

  test('a page asked again shows every change of the sales, whoever made it', async () => {
    const reseller = await makeReseller(server);
    const sale = (await activate(server, reseller.token, await prepareActivation(server, reseller))).json.sale;
    const admin = await adminSession(server);
    const page = async (session) => (await call(server, session.token, 'GET', '/sales?page=0')).json;
    const own = (reply) => reply.sales.find((s) => s.id === sale.id);
    assert.deepEqual(await page(reseller), await page(reseller));
    assert.equal(own(await page(admin)).payment_status, 'proof_received');

    assert.equal((await call(server, admin.token, 'PUT', '/payment', { id: sale.id, status: 'received' })).status, 200);
    assert.equal(own(await page(reseller)).payment_status, 'received');
    assert.equal((await page(reseller)).summary.unreconciled, 0);
    assert.equal(own(await page(admin)).payment_status, 'received');

    // Writers other than this server: a repair by hand of a sale, then of the running totals.
    server.sql(`UPDATE cv_reseller_sales SET first_name = 'Irène' WHERE id = '${sale.id}'`);
    assert.equal(own(await page(reseller)).first_name, 'Irène');
    assert.equal(own(await page(admin)).first_name, 'Irène');
    server.sql(`UPDATE cv_reseller_sales_totals SET unreconciled = 7 WHERE scope = '${reseller.userId}'`);
    assert.equal((await page(reseller)).summary.unreconciled, 7);
    server.sql(`DELETE FROM cv_reseller_sales WHERE id = '${sale.id}'`);
    assert.equal(own(await page(reseller)), undefined);
  });

  test('every page, however deep, is the page read by offset, whatever order the sales are written in', async () => {
    const [reseller, other] = [await makeReseller(server, { creditLimit: 1e12 }), await makeReseller(server)];
    const admin = await adminSession(server);
    const template = (await activate(server, reseller.token, await prepareActivation(server, reseller))).json.sale;
    // Copies written by hand: older and newer, several in one millisecond, others' sales between.
    const copies = Array.from({ length: 160 }, (_, i) => copySale(template.id, handStamp((i * 61) % 160),
      i % 7 === 3 ? other.userId : reseller.userId));
    for (let i = 0; i < copies.length; i += 40) server.sql(copies.slice(i, i + 40).join('\n'));
    await assertPagesByOffset(server, reseller, admin, 'written by hand');

    // A sale recorded now lands at the head of both lists, and every later page shifts by one.
    const head = (await activate(server, reseller.token, await prepareActivation(server, reseller))).json.sale;
    assert.equal((await listed(server, reseller, 0))[0], head.id);
    await assertPagesByOffset(server, reseller, admin, 'a sale at the head');
    // Repairs by hand: one removed from the middle, one moved to another reseller, one re-dated, one renamed.
    const middle = byOffset(server, `WHERE reseller_id = '${reseller.userId}'`, 1);
    server.sql(`DELETE FROM cv_reseller_sales WHERE id = '${middle[10]}';
      UPDATE cv_reseller_sales SET reseller_id = '${other.userId}' WHERE id = '${middle[20]}';
      UPDATE cv_reseller_sales SET created_at = '2024-06-01T00:00:00.000Z' WHERE id = '${middle[30]}';
      UPDATE cv_reseller_sales SET id = '${randomUUID()}' WHERE id = '${middle[40]}';`);
    await assertPagesByOffset(server, reseller, admin, 'after repairs');
  });

  test('payment decisions: administrators only, active sales only', async () => {
    const reseller = await makeReseller(server);
    const sale = (await activate(server, reseller.token, await prepareActivation(server, reseller))).json.sale;
    const admin = await adminSession(server);
    // A sale left processing, on a proof of its own (the stored proof is a real one).
    const spareProof = (await prepareActivation(server, reseller)).proof_id;
    server.sql(`INSERT INTO cv_reseller_sales (id, reseller_id, request_digest, first_name, last_name, email, plan, kind,
      pricing, public_cents, public_excl_vat_cents, net_cents, total_cents, accepted_at, company_snapshot, transfer_date,
      declaration, terms_version, proof_id, created_at, updated_at)
      SELECT '${randomUUID()}', reseller_id, 'x', 'A', 'B', 'a@b.example', 'start', 'new', '{}', 0, 0, 0, 0, accepted_at,
      '{}', transfer_date, '{}', '2025-01', '${spareProof}', created_at, updated_at FROM cv_reseller_sales WHERE id='${sale.id}'`);
    const [processing] = server.sql(`SELECT id FROM cv_reseller_sales WHERE status='processing' AND reseller_id='${reseller.userId}'`);
    const cases = [
      { token: null, body: { id: sale.id, status: 'received' }, status: 401, error: 'Sign in to your reseller account.' },
      { token: reseller.token, body: { id: sale.id, status: 'received' }, status: 403, error: 'Calvora access required.' },
      { token: admin.token, body: { id: sale.id, status: 'paid' }, status: 400, error: 'Invalid payment review.' },
      { token: admin.token, body: { id: sale.id, status: 'proof_received' }, status: 400, error: 'Invalid payment review.' },
      { token: admin.token, body: { id: 'x', status: 'received' }, status: 400, error: 'Invalid payment review.' },
      { token: admin.token, body: { id: randomUUID(), status: 'received' }, status: 404, error: 'Sale not found.' },
      { token: admin.token, body: { id: processing.id, status: 'received' }, status: 409, error: 'The licence activation is not complete.' },
    ];
    for (const c of cases) {
      const reply = await call(server, c.token, 'PUT', '/payment', c.body);
      assert.equal(reply.status, c.status, JSON.stringify(c.body));
      assert.equal(reply.json.error, c.error, JSON.stringify(c.body));
    }
    assert.equal(server.sql(`SELECT payment_status FROM cv_reseller_sales WHERE id='${sale.id}'`)[0].payment_status, 'proof_received');
  });
});

describe('sales stored before the list kept its order', () => {
  let server;
  before(async () => { server = await startSalesServer(); });
  after(() => server.stop());

  test('a data folder from before gets every sale placed at start-up', async () => {
    const reseller = await makeReseller(server);
    const sale = (await activate(server, reseller.token, await prepareActivation(server, reseller))).json.sale;
    server.sql(Array.from({ length: 120 }, (_, i) => copySale(sale.id, handStamp(i), reseller.userId)).join('\n'));
    const dataDir = server.dataDir;
    await server.stop({ keepData: true });
    // The folder as an older server left it: no ranks, no triggers keeping them.
    const triggers = ['cv_reseller_sales_rank_insert', 'cv_reseller_sales_rank_delete', 'cv_reseller_sales_rank_move'];
    server.sql(`${triggers.map((t) => `DROP TRIGGER ${t}${ON_POSTGRES ? ' ON cv_reseller_sales' : ''};`).join(' ')}
      ${ON_POSTGRES ? 'DROP FUNCTION cv_reseller_sales_place(); DROP FUNCTION cv_reseller_sales_rerank();' : ''}
      DROP INDEX cv_reseller_sales_reseller_rank; DROP INDEX cv_reseller_sales_overall_rank;
      ALTER TABLE cv_reseller_sales DROP COLUMN reseller_rank; ALTER TABLE cv_reseller_sales DROP COLUMN overall_rank;
      DELETE FROM cv_schema_migrations WHERE version = 14;`);
    server = await startSalesServer({ dataDir });
    await assertPagesByOffset(server, await signIn(server, reseller.email), await adminSession(server), 'after the upgrade');
  });
});

describe('quotes per reseller', () => {
  let server;
  before(async () => { server = await startSalesServer({ env: { CALVORA_QUOTE_LIMIT: '3' } }); });
  after(() => server.stop());

  test('a quote tells whose customer an address is, so a reseller gets only so many', async () => {
    const [walker, other] = [await makeReseller(server), await makeReseller(server)];
    const statuses = [];
    // A refused quote counts too: a refusal also tells whose customer an address is.
    for (const email of [uniqueEmail('walked'), 'not an address', uniqueEmail('walked'), uniqueEmail('walked')]) {
      statuses.push((await quote(server, walker.token, { email })).status);
    }
    assert.deepEqual(statuses, [200, 400, 200, 429]);
    const refused = await quote(server, walker.token, { email: uniqueEmail('walked') });
    assert.deepEqual([refused.status, refused.json], [429, { error: 'Too many requests. Please try again later.' }]);
    assert.equal((await quote(server, other.token, { email: uniqueEmail('walked') })).status, 200, 'per reseller');
  });
});
