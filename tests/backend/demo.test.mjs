// calvora-backend demo: an empty folder gets accounts and sales the server
// then serves; a folder that holds accounts is refused and left untouched.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { makeDataDir, sqlJson, BACKEND_BIN } from './server.mjs';
import { demoWorld, runDemo, callerFor, printedAccounts } from './demo_data.mjs';

describe('demo data', async () => {
  const world = await demoWorld();
  const { server, accounts } = world;
  after(() => server.stop());

  test('prints three accounts once, with generated passwords', () => {
    assert.deepEqual(Object.keys(accounts).sort(), ['active reseller', 'administrator', 'pending reseller']);
    const passwords = Object.values(accounts).map((a) => a.password);
    assert.equal(new Set(passwords).size, 3);
    for (const password of passwords) assert.ok(password.length >= 16, password);
    const stored = JSON.stringify(server.sql('SELECT password_hash FROM auth_users'));
    for (const password of passwords) assert.ok(!stored.includes(password), 'only hashes are stored');
  });

  test('the server signs each account in with its role and status', async () => {
    const expected = { administrator: 'admin', 'active reseller': 'active', 'pending reseller': 'pending' };
    for (const [role, account] of Object.entries(accounts)) {
      const me = await (await (await callerFor(server, account))('/me')).json();
      assert.equal(me.email, account.email, role);
      assert.ok(me.catalog && Object.keys(me.catalog).length > 0, `${role} sees the catalogue`);
      const seen = role === 'administrator' ? me.member.role : me.member.status;
      assert.equal(seen, expected[role], role);
    }
  });

  test('a dozen sales in every state, invoices issued for the active ones', () => {
    const sales = server.sql(
      'SELECT status, payment_status, invoice_no, invoice_object, activated_at, total_cents, pricing FROM cv_reseller_sales',
    );
    assert.equal(sales.length, 12);
    const states = new Set(sales.map((s) => `${s.status}/${s.payment_status}`));
    for (const state of ['processing/proof_received', 'active/proof_received', 'active/received', 'active/disputed']) {
      assert.ok(states.has(state), state);
    }
    for (const sale of sales) {
      assert.equal(JSON.parse(sale.pricing).total_cents, sale.total_cents);
      if (sale.status === 'active') {
        assert.match(sale.invoice_no, /^CV-\d{4}-\d{6}$/);
        assert.match(sale.invoice_object, /^invoices\/CV-\d{4}-\d{6}\.pdf$/);
        assert.ok(sale.activated_at);
      } else {
        assert.equal(sale.invoice_no, null);
      }
    }
    const numbers = sales.filter((s) => s.invoice_no).map((s) => s.invoice_no).sort();
    assert.equal(new Set(numbers).size, numbers.length, 'invoice numbers are unique');
    const months = new Set(server.sql('SELECT substr(created_at, 1, 7) AS m FROM cv_reseller_sales').map((r) => r.m));
    assert.ok(months.size >= 3, 'sales spread over several months');
  });

  test('a folder that already holds accounts is refused and left as it was', async () => {
    const before = server.sql('SELECT (SELECT COUNT(*) FROM auth_users) AS users, (SELECT COUNT(*) FROM cv_reseller_sales) AS sales');
    const again = runDemo(server.dataDir);
    assert.equal(again.status, 1);
    assert.match(again.stderr, /already holds accounts/);
    assert.equal(again.stdout, '');
    assert.deepEqual(
      server.sql('SELECT (SELECT COUNT(*) FROM auth_users) AS users, (SELECT COUNT(*) FROM cv_reseller_sales) AS sales'),
      before,
    );
    // The first run's passwords still sign in.
    assert.ok(await callerFor(server, accounts['active reseller']));
  });

  test('each empty folder gets its own accounts; help and bad usage', async () => {
    const dir = await makeDataDir();
    try {
      const other = runDemo(dir);
      assert.equal(other.status, 0, other.stderr);
      const otherAccounts = printedAccounts(other.stdout);
      assert.notEqual(otherAccounts['active reseller'].password, accounts['active reseller'].password);
      assert.ok((await readdir(join(dir, 'storage', 'reseller-records', 'invoices'))).length >= 9);
      assert.equal(sqlJson(join(dir, 'calvora.sqlite3'), 'SELECT COUNT(*) AS n FROM cv_reseller_members')[0].n, 2);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
    const run = (args) => spawnSync(BACKEND_BIN, args, { encoding: 'utf8', timeout: 20000 });
    const help = run(['demo', '--help']);
    assert.equal(help.status, 0);
    assert.match(help.stdout, /Usage: calvora-backend demo/);
    const bad = run(['demo', 'now']);
    assert.equal(bad.status, 2);
    assert.match(bad.stderr, /unexpected argument now/);
  });
});
