// GET /invoice/<sale id> on a demo folder: the PDF of an active sale for its
// reseller and administrators, the refusals the page translates, and a PDF
// that went missing from storage drawn again.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demoWorld, callerFor } from './demo_data.mjs';

async function pdfText(bytes) {
  const file = join(tmpdir(), `invoice-test-${process.pid}-${Date.now()}.pdf`);
  await writeFile(file, bytes);
  try {
    return execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  } finally {
    await rm(file, { force: true });
  }
}

const euros = (cents) =>
  `€${Math.floor(cents / 100).toLocaleString('en-US')}.${String(cents % 100).padStart(2, '0')}`;

describe('invoice route', async () => {
  const { server, accounts } = await demoWorld();
  after(() => server.stop());
  const reseller = await callerFor(server, accounts['active reseller']);
  const admin = await callerFor(server, accounts.administrator);
  const pending = await callerFor(server, accounts['pending reseller']);
  const anonymous = await callerFor(server, null);
  const active = server.sql(
    "SELECT id, invoice_no, invoice_object, total_cents, pricing FROM cv_reseller_sales WHERE status = 'active' ORDER BY invoice_no",
  );
  const processing = server.sql("SELECT id FROM cv_reseller_sales WHERE status = 'processing'");

  test('the reseller and an administrator get the PDF with its number and amounts', async () => {
    const sale = active[0];
    for (const call of [reseller, admin]) {
      const reply = await call(`/invoice/${sale.id}`);
      assert.equal(reply.status, 200);
      assert.equal(reply.headers.get('content-type'), 'application/pdf');
      assert.match(reply.headers.get('content-disposition'), new RegExp(`filename="${sale.invoice_no}\\.pdf"`));
      const bytes = Buffer.from(await reply.arrayBuffer());
      assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
      const text = await pdfText(bytes);
      const pricing = JSON.parse(sale.pricing);
      assert.ok(text.includes(sale.invoice_no), text);
      assert.ok(text.includes(euros(pricing.total_cents)), `${euros(pricing.total_cents)} in ${text}`);
      assert.ok(text.includes(euros(pricing.vat_cents)));
      assert.ok(text.includes('French VAT'), 'the demo reseller is invoiced with French VAT');
      assert.ok(text.includes('Atelier Moteur Démo SAS'), 'the buyer as invoiced');
    }
  });

  test('refusals: bad reference, other reseller, unfinished sale, no session', async () => {
    const cases = [
      [reseller, '/invoice/not-a-uuid', 400, 'Invalid sale reference.'],
      [reseller, `/invoice/${active[0].id}x`, 400, 'Invalid sale reference.'],
      [reseller, '/invoice/00000000-0000-4000-8000-000000000000', 404, 'Sale not found.'],
      [pending, `/invoice/${active[0].id}`, 404, 'Sale not found.'],
      [reseller, `/invoice/${processing[0].id}`, 409, 'The licence activation is not complete.'],
      [anonymous, `/invoice/${active[0].id}`, 401, 'Sign in to your reseller account.'],
    ];
    for (const [call, route, status, message] of cases) {
      const reply = await call(route);
      assert.equal(reply.status, status, route);
      assert.deepEqual(await reply.json(), { error: message }, route);
    }
  });

  test('a PDF missing from storage is drawn again, the same invoice', async () => {
    const sale = active[1];
    // On PostgreSQL the object is a row and its large object; on SQLite a file.
    const file = join(server.dataDir, 'storage', 'reseller-records', sale.invoice_object);
    const where = `bucket = 'reseller-records' AND name = '${sale.invoice_object}'`;
    const storedSize = async () =>
      server.postgres ? server.sql(`SELECT size FROM storage_objects WHERE ${where}`)[0]?.size ?? 0 : (await stat(file)).size;
    const first = await pdfText(Buffer.from(await (await reseller(`/invoice/${sale.id}`)).arrayBuffer()));
    if (server.postgres) server.sql(`DELETE FROM storage_objects WHERE ${where}`);
    else await rm(file);
    const reply = await reseller(`/invoice/${sale.id}`);
    assert.equal(reply.status, 200);
    assert.equal(await pdfText(Buffer.from(await reply.arrayBuffer())), first);
    assert.ok((await storedSize()) > 0, 'stored again');
  });
});
