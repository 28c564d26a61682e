// A failure injected at each step keeps the sale "processing" with its
// message; resuming with the id alone completes it, with one invoice number.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSalesServer, makeReseller, call, prepareActivation, activate, signIn } from './sales_helpers.mjs';

const STEPS = [
  { step: 'account', before: 'recorded', error: 'Unable to create the customer account. Retry this activation from Sales.' },
  { step: 'invoice_number', before: 'licensed', error: 'The licence activation is not complete.' },
  { step: 'invoice_pdf', before: 'numbered', error: 'The invoice is issued but its PDF could not be saved. Please download it again.' },
  { step: 'finish', before: 'invoiced', error: 'The licence activation is not complete.' },
];

for (const c of STEPS) {
  describe(`a failure at the ${c.step} step`, () => {
    test('is recorded on the sale and resumed by id', async () => {
      const server = await startSalesServer({ env: { CALVORA_TEST_FAIL_STEP: c.step } });
      try {
        const reseller = await makeReseller(server);
        const body = await prepareActivation(server, reseller);
        const failed = await activate(server, reseller.token, body);
        assert.equal(failed.status, 503);
        assert.equal(failed.json.error, c.error);

        const [row] = server.sql(`SELECT status, step, last_error, invoice_no FROM cv_reseller_sales WHERE id='${body.id}'`);
        assert.deepEqual({ status: row.status, step: row.step, last_error: row.last_error }, { status: 'processing', step: c.before, last_error: c.error });
        const listed = await call(server, reseller.token, 'GET', '/sales');
        assert.equal(listed.json.sales[0].status, 'processing');
        assert.equal(listed.json.sales[0].last_error, c.error);
        assert.equal(listed.json.summary.sales, 0);

        const resumed = await activate(server, reseller.token, { id: body.id });
        assert.equal(resumed.status, 200, JSON.stringify(resumed.json));
        assert.equal(resumed.json.sale.status, 'active');
        assert.equal(resumed.json.sale.last_error, undefined);
        assert.match(resumed.json.sale.invoice_no, /^CV-\d{4}-000001$/);
        // Within the same server the generated password is still shown, and it works.
        assert.ok(resumed.json.password);
        await signIn(server, body.email, resumed.json.password);
        // A repeat of the full request also returns the finished sale.
        const repeat = await activate(server, reseller.token, body);
        assert.equal(repeat.json.sale.invoice_no, resumed.json.sale.invoice_no);
        assert.equal(server.sql('SELECT last_number FROM cv_invoice_sequences')[0].last_number, 1);
        assert.equal((await call(server, reseller.token, 'GET', '/sales')).json.summary.sales, 1);
      } finally {
        await server.stop();
      }
    });
  });
}

describe('a licence that changed before the account step', () => {
  test('stops the sale with its message', async () => {
    const server = await startSalesServer();
    try {
      const reseller = await makeReseller(server);
      const first = await prepareActivation(server, reseller);
      assert.equal((await activate(server, reseller.token, first)).status, 200);
      const renewal = await prepareActivation(server, reseller, { email: first.email, kind: 'renewal' });
      assert.equal((await activate(server, reseller.token, renewal)).status, 200);
      // As if the renewal had stopped before its account step while another sale changed the licence.
      server.sql(`UPDATE cv_reseller_sales SET status='processing', step='recorded' WHERE id='${renewal.id}'`);
      const resumed = await activate(server, reseller.token, { id: renewal.id });
      assert.equal(resumed.status, 409);
      assert.equal(resumed.json.error, 'The customer licence changed after this request. Contact Calvora before continuing.');
      assert.equal(server.sql(`SELECT last_error FROM cv_reseller_sales WHERE id='${renewal.id}'`)[0].last_error, resumed.json.error);
    } finally {
      await server.stop();
    }
  });
});

describe('a second sale for a customer whose first one is unfinished', () => {
  test('is refused until the first is resumed', async () => {
    const server = await startSalesServer({ env: { CALVORA_TEST_FAIL_STEP: 'invoice_pdf' } });
    try {
      const reseller = await makeReseller(server);
      const first = await prepareActivation(server, reseller);
      assert.equal((await activate(server, reseller.token, first)).status, 503);
      // The licence step is done, so a renewal is quoted; the unfinished sale still holds the customer.
      const body = await prepareActivation(server, reseller, { email: first.email, kind: 'renewal' });
      const refused = await activate(server, reseller.token, body);
      assert.equal(refused.json.error, 'A sale is already in progress for this customer or proof. Resume it from Sales.');
    } finally {
      await server.stop();
    }
  });
});
