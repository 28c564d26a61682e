// A server process killed outright in the middle of a stream of activations
// spread over two processes by nginx: the other keeps serving, nothing
// acknowledged is lost, and invoice numbers stay one run without a gap or a
// repeat, also once the unanswered activations are sent again.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './server.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate } from './sales_helpers.mjs';
import { startProxy, NO_NGINX } from './proxy.mjs';

const ACTIVATIONS = 40;
const CONCURRENCY = 6;
const KILL_AFTER = 12;  // acknowledged activations before the kill
const ENV = { CALVORA_PROOF_DAILY_LIMIT: '1000', CALVORA_QUOTE_LIMIT: '0', CALVORA_VOLUME_THRESHOLD: '1000000' };

describe('a process killed during a stream of activations', { skip: NO_NGINX }, () => {
  let a;
  let b;
  let proxy;
  before(async () => {
    a = await startSalesServer({ env: ENV });
    b = await startServer({ dataDir: a.dataDir, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...ENV } });
    proxy = await startProxy([a, b]);
  });
  after(async () => {
    await proxy?.stop();
    await b?.stop({ keepData: true });
    await a?.stop();
  });

  test('the other process keeps serving; every acknowledged activation is there, numbered without a gap', async () => {
    const front = { ...a, url: proxy.url };
    const reseller = await makeReseller(a, { creditLimit: 1e12 });
    const bodies = [];
    for (let i = 0; i < ACTIVATIONS; i += 1) bodies.push(await prepareActivation(i % 2 ? a : b, reseller));
    const [{ n: before }] = a.sql('SELECT COALESCE(MAX(last_number), 0) AS n FROM cv_invoice_sequences');

    const acknowledged = new Map();  // sale id → invoice number
    const unanswered = [];
    let next = 0;
    let killed = false;
    const worker = async () => {
      while (next < bodies.length) {
        const body = bodies[next];
        next += 1;
        const reply = await activate(front, reseller.token, body).catch(() => ({ status: 0 }));
        if (reply.status === 200) acknowledged.set(body.id, reply.json.sale.invoice_no);
        else unanswered.push({ body, status: reply.status });
        if (!killed && acknowledged.size >= KILL_AFTER) {
          killed = true;
          b.child.kill('SIGKILL');
        }
      }
    };
    await Promise.all(Array.from({ length: CONCURRENCY }, worker));
    assert.ok(killed, 'the process was killed mid-stream');
    assert.ok(a.alive(), 'the other process is still up');
    assert.ok(acknowledged.size > KILL_AFTER, 'activations went on being acknowledged after the kill');
    for (const { status } of unanswered) assert.ok([0, 502, 503, 504].includes(status), `unexpected status ${status}`);

    const stored = new Map(a.sql(`SELECT id, invoice_no FROM cv_reseller_sales WHERE reseller_id = '${reseller.userId}'`)
      .map((row) => [row.id, row.invoice_no]));
    for (const [id, invoice] of acknowledged) assert.equal(stored.get(id), invoice, `acknowledged sale ${id} is stored`);

    // Sent again, an unanswered activation is finished once, whatever the killed process had done.
    for (const { body } of unanswered) {
      const reply = await activate(front, reseller.token, body);
      assert.equal(reply.status, 200, JSON.stringify(reply.json));
      acknowledged.set(body.id, reply.json.sale.invoice_no);
    }
    const numbers = [...acknowledged.values()].map((no) => Number(no.slice(-6))).sort((x, y) => x - y);
    assert.deepEqual(numbers, Array.from({ length: ACTIVATIONS }, (_, i) => before + i + 1));
    const [{ n: count }] = a.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id = '${reseller.userId}'`);
    assert.equal(count, ACTIVATIONS);
  });
});
