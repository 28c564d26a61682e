// GET /statement?month=YYYY-MM on a demo folder: CSV that Python's csv module
// reads back, awkward company names intact, amounts with two decimals, only
// the month asked for, own sales for a reseller and all for administrators.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { demoWorld, callerFor } from './demo_data.mjs';

const readCsv = (text) =>
  JSON.parse(
    execFileSync(
      'python3',
      ['-c', 'import csv, io, json, sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline="")))))'],
      { input: text, encoding: 'utf8' },
    ),
  );

const byColumn = (rows) => rows.slice(1).map((row) => Object.fromEntries(rows[0].map((name, i) => [name, row[i]])));

describe('statement route', async () => {
  const { server, accounts } = await demoWorld();
  after(() => server.stop());
  const reseller = await callerFor(server, accounts['active reseller']);
  const admin = await callerFor(server, accounts.administrator);
  const pending = await callerFor(server, accounts['pending reseller']);
  const monthOf = "substr(COALESCE(activated_at, created_at), 1, 7)";
  const months = server.sql(`SELECT ${monthOf} AS month, COUNT(*) AS n FROM cv_reseller_sales GROUP BY 1 ORDER BY 1`);

  test('each month holds exactly its own sales', async () => {
    assert.ok(months.length >= 3);
    let seen = 0;
    for (const { month, n } of months) {
      const reply = await reseller(`/statement?month=${month}`);
      assert.equal(reply.status, 200, month);
      assert.match(reply.headers.get('content-type'), /^text\/csv/);
      assert.match(reply.headers.get('content-disposition'), new RegExp(`Calvora-statement-${month}\\.csv`));
      const rows = byColumn(readCsv(await reply.text()));
      assert.equal(rows.length, n, month);
      for (const row of rows) assert.equal(row.date.slice(0, 7), month);
      seen += rows.length;
    }
    assert.equal(seen, 12);
    const empty = readCsv(await (await reseller('/statement?month=2001-01')).text());
    assert.equal(empty.length, 1, 'a month without sales is the header alone');
  });

  test('amounts in euros with two decimals match the stored cents', async () => {
    const { month } = months[months.length - 1];
    const stored = new Map(
      server.sql(`SELECT id, pricing FROM cv_reseller_sales WHERE ${monthOf} = '${month}'`).map((r) => [r.id, JSON.parse(r.pricing)]),
    );
    for (const row of byColumn(readCsv(await (await reseller(`/statement?month=${month}`)).text()))) {
      const pricing = stored.get(row.sale_id);
      for (const field of ['excl_vat_eur', 'vat_eur', 'total_eur', 'public_price_eur']) assert.match(row[field], /^\d+\.\d{2}$/);
      assert.equal(row.total_eur, (pricing.total_cents / 100).toFixed(2));
      assert.equal(row.vat_eur, (pricing.vat_cents / 100).toFixed(2));
      assert.equal(row.excl_vat_eur, ((pricing.total_cents - pricing.vat_cents) / 100).toFixed(2));
    }
  });

  test('a company name with a comma, quotes and a line break survives', async () => {
    const name = 'Durand, "Fils"\nTuning & Cie';
    const [sale] = server.sql(`SELECT id, ${monthOf} AS month FROM cv_reseller_sales ORDER BY created_at LIMIT 1`);
    const snapshot = JSON.stringify({ legal_name: name }).replaceAll("'", "''");
    server.sql(`UPDATE cv_reseller_sales SET company_snapshot = '${snapshot}' WHERE id = '${sale.id}'`);
    const rows = byColumn(readCsv(await (await admin(`/statement?month=${sale.month}`)).text()));
    assert.equal(rows.find((r) => r.sale_id === sale.id).reseller, name);
  });

  test('who sees what, and months the page may send', async () => {
    const { month, n } = months[0];
    assert.equal(byColumn(readCsv(await (await admin(`/statement?month=${month}`)).text())).length, n);
    assert.equal(byColumn(readCsv(await (await pending(`/statement?month=${month}`)).text())).length, 0);
    for (const query of ['', '?month=', '?month=2026-13', '?month=2026-1', '?month=2026-01-01', '?month=%27%20OR%201', '?month=1999-12']) {
      const reply = await reseller(`/statement${query}`);
      assert.equal(reply.status, 400, query);
      assert.deepEqual(await reply.json(), { error: 'Choose a valid statement month.' }, query);
    }
    const anonymous = await (await callerFor(server, null))(`/statement?month=${month}`);
    assert.equal(anonymous.status, 401);
  });
});
