// Two `serve` processes on one data folder and one database, as behind a
// proxy: what each acknowledges holds for both, whichever process a request
// reaches.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './server.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, call } from './sales_helpers.mjs';

const SAME_ID_REQUESTS = 50;
const DIFFERENT_SALES = 16;
// No volume rate, so that amounts quoted before the activations stay due.
const ENV = { CALVORA_PROOF_DAILY_LIMIT: '1000', CALVORA_QUOTE_LIMIT: '0', CALVORA_VOLUME_THRESHOLD: '1000000' };

describe('two server processes on one database', () => {
  let a;
  let b;
  let reseller;
  before(async () => {
    a = await startSalesServer({ env: ENV });
    b = await startServer({
      dataDir: a.dataDir,
      env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...ENV },
    });
    reseller = await makeReseller(a, { creditLimit: 1e12 });
  });
  after(async () => {
    await b?.stop({ keepData: true });
    await a?.stop();
  });

  const lastNumber = () => a.sql('SELECT COALESCE(MAX(last_number), 0) AS n FROM cv_invoice_sequences')[0].n;

  test(`${SAME_ID_REQUESTS} activations with one id over both make one sale and one invoice number`, async () => {
    const body = await prepareActivation(a, reseller);
    const before = lastNumber();
    const replies = await Promise.all(
      Array.from({ length: SAME_ID_REQUESTS }, (_, i) => activate(i % 2 ? b : a, reseller.token, body)),
    );
    for (const reply of replies) assert.equal(reply.status, 200, JSON.stringify(reply.json));
    assert.equal(new Set(replies.map((r) => r.json.sale.invoice_no)).size, 1);
    assert.equal(a.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE id='${body.id}'`)[0].n, 1);
    assert.equal(a.sql(`SELECT COUNT(*) AS n FROM auth_users WHERE email='${body.email}'`)[0].n, 1);
    assert.equal(lastNumber(), before + 1);
  });

  test('activations of different sales over both are numbered without a gap or a repeat', async () => {
    const bodies = [];
    for (let i = 0; i < DIFFERENT_SALES; i += 1) bodies.push(await prepareActivation(i % 2 ? b : a, reseller));
    const before = lastNumber();
    const replies = await Promise.all(bodies.map((body, i) => activate(i % 2 ? a : b, reseller.token, body)));
    for (const reply of replies) assert.equal(reply.status, 200, JSON.stringify(reply.json));
    const numbers = replies.map((r) => Number(r.json.sale.invoice_no.slice(-6))).sort((x, y) => x - y);
    assert.deepEqual(numbers, Array.from({ length: DIFFERENT_SALES }, (_, i) => before + i + 1));
    assert.equal(lastNumber(), before + DIFFERENT_SALES);

    // Either process lists what the other recorded, with totals that agree.
    for (const server of [a, b]) {
      const list = await call(server, reseller.token, 'GET', '/sales');
      assert.equal(list.status, 200);
      assert.equal(list.json.summary.sales, DIFFERENT_SALES + 1);
    }
  });
});
