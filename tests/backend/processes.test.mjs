// Two `serve` processes on one data folder and one database, behind nginx:
// what each acknowledges holds for both, whichever process a request
// reaches. Each request goes through the proxy to the process the test names.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer, makeDataDir, postgresUrlOf, ON_POSTGRES } from './server.mjs';
import { startSalesServer, makeReseller, prepareActivation, activate, call } from './sales_helpers.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { signUp, call as serviceCall, resetCall } from './partners_helpers.mjs';
import { startProxy, NO_NGINX } from './proxy.mjs';

const SAME_ID_REQUESTS = 50;
const DIFFERENT_SALES = 16;
// No volume rate, so that amounts quoted before the activations stay due.
const ENV = { CALVORA_PROOF_DAILY_LIMIT: '1000', CALVORA_QUOTE_LIMIT: '0', CALVORA_VOLUME_THRESHOLD: '1000000' };

describe('two server processes on one database', { skip: NO_NGINX }, () => {
  let a;
  let b;
  let proxy;
  let reseller;
  before(async () => {
    const first = await startSalesServer({ env: ENV });
    const second = await startServer({
      dataDir: first.dataDir,
      env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...ENV },
    });
    proxy = await startProxy([first, second]);
    [a, b] = proxy.behind;
    reseller = await makeReseller(a, { creditLimit: 1e12 });
  });
  after(async () => {
    await proxy?.stop();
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

const SIGN_IN_LIMIT = 3;
const RESET_LINK = /\/reset-password\?token=([0-9a-f]{64})\r?\n/;

describe('limits, links and sign-outs hold for both processes', { skip: NO_NGINX }, () => {
  let a;
  let b;
  let proxy;
  before(async () => {
    const env = { CALVORA_AUTH_SIGN_IN_LIMIT: String(SIGN_IN_LIMIT), CALVORA_AUTH_CONFIRM_EMAIL: 'false' };
    const first = await startServer({ env });
    proxy = await startProxy([first, await startServer({ dataDir: first.dataDir, env })]);
    [a, b] = proxy.behind;
  });
  after(async () => {
    await proxy?.stop();
    await b?.stop({ keepData: true });
    await a?.stop();
  });

  test('a sign-in limit reached through one process holds on the other', async () => {
    const email = uniqueEmail('shared-limit');
    assert.equal((await makeClient(a).auth.signUp({ email, password: GOOD_PASSWORD })).error, null);
    const statuses = [];
    for (const server of [a, b, a, b, a]) {
      const { error } = await makeClient(server).auth.signInWithPassword({ email, password: 'definitely wrong!' });
      statuses.push(error?.status);
    }
    assert.deepEqual(statuses, [400, 400, 400, 429, 429]);
    for (const server of [a, b]) {
      const { error } = await makeClient(server).auth.signInWithPassword({ email, password: GOOD_PASSWORD });
      assert.equal(error?.status, 429, 'the right password waits for the window too');
    }
  });

  test('a reset link used through one process is refused on the other', async () => {
    const user = await signUp(a, 'shared-reset');
    assert.equal((await resetCall(a, { action: 'request', email: user.email, lang: 'en' })).status, 200);
    let token;
    for (const deadline = Date.now() + 5000; !token && Date.now() < deadline;) {
      const mail = (await a.outbox()).find((m) => m.text.includes(`To: ${user.email}`) && RESET_LINK.test(m.text));
      token = mail && RESET_LINK.exec(mail.text)[1];
      if (!token) await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.ok(token, 'the link was mailed');
    const set = (server) => resetCall(server, { action: 'set', token, password: 'a brand new passphrase', lang: 'en' });
    assert.equal((await set(a)).status, 200);
    assert.deepEqual(await set(b), {
      status: 400, body: { ok: false, message: 'This reset link is invalid, expired or already used. Request a new link.' },
    });
  });

  // /quote and /sales check the session in their own first statement rather than in the bearer check.
  test('a session signed out through one process is refused by the other, on every kind of route', async () => {
    const routes = [['GET', '/me'], ['POST', '/quote', { email: uniqueEmail('customer'), kind: 'new', plan: 'pro' }],
      ['GET', '/sales?page=0']];
    const user = await signUp(a, 'shared-logout');
    assert.equal((await serviceCall(b, user.token, 'GET', '/me')).status, 200);
    const out = await fetch(`${a.url}/auth/v1/logout?scope=global`, {
      method: 'POST', headers: { apikey: a.key, authorization: `Bearer ${user.token}` },
    });
    assert.equal(out.status, 204);
    for (const [method, route, body] of routes) {
      const reply = await serviceCall(b, user.token, method, route, body);
      assert.equal(reply.status, 401, `${method} ${route}: ${JSON.stringify(reply)}`);
      assert.match(JSON.stringify(reply), /Your session expired/, `${method} ${route}`);
    }
  });
});

// Each process with a data folder of its own, as on two machines: what one
// stores, the other serves from the database.
describe('stored objects are served by either process', { skip: !ON_POSTGRES && 'objects are files of the one data folder on SQLite' }, () => {
  const OBJECT = Buffer.from(Array.from({ length: 3 * 1024 * 1024 + 17 }, (_, i) => (i * 131 + (i >> 11)) & 0xff));
  const PATH = 'update new calvora/Calvora Setup 3.1.0.exe';
  const objectUrl = (server, path = PATH) =>
    `${server.url}/storage/v1/object/calvora/${path.split('/').map(encodeURIComponent).join('/')}`;
  let a;
  let b;
  before(async () => {
    a = await startSalesServer({ env: ENV });
    const dir = await makeDataDir();
    // The deployment shares the keys and the database, not the folder.
    await copyFile(join(a.dataDir, 'secrets.json'), join(dir, 'secrets.json'));
    b = await startServer({
      dataDir: dir,
      env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...ENV, CALVORA_DATABASE_URL: postgresUrlOf(a.dataDir) },
    });
  });
  after(async () => {
    await b?.stop();
    await a?.stop();
  });

  const service = (server) => ({ apikey: server.key, authorization: `Bearer ${server.serviceKey}` });
  const orphans = () =>
    a.sql(`SELECT (SELECT count(*) FROM pg_largeobject_metadata m WHERE NOT EXISTS
             (SELECT 1 FROM storage_objects s WHERE s.content = m.oid)) AS n`)[0].n;

  test('an object uploaded through one is downloaded, ranged and signed through the other', async () => {
    const put = await fetch(objectUrl(a), { method: 'POST', headers: service(a), body: OBJECT });
    assert.equal(put.status, 200, await put.clone().text());
    const whole = await fetch(objectUrl(b).replace('/object/', '/object/authenticated/'), { headers: service(b) });
    assert.equal(whole.status, 200);
    assert.ok(Buffer.from(await whole.arrayBuffer()).equals(OBJECT));
    const etag = whole.headers.get('etag');

    const first = 1024 * 1024 - 5;
    const ranged = await fetch(objectUrl(b).replace('/object/', '/object/authenticated/'), {
      headers: { ...service(b), range: `bytes=${first}-${first + 300000}` },
    });
    assert.equal(ranged.status, 206);
    assert.equal(ranged.headers.get('content-range'), `bytes ${first}-${first + 300000}/${OBJECT.length}`);
    assert.ok(Buffer.from(await ranged.arrayBuffer()).equals(OBJECT.subarray(first, first + 300001)));

    const signed = await fetch(`${objectUrl(a).replace('/object/', '/object/sign/')}`, {
      method: 'POST', headers: { ...service(a), 'content-type': 'application/json' }, body: JSON.stringify({ expiresIn: 60 }),
    });
    const { signedURL } = await signed.json();
    const viaLink = await fetch(`${b.url}/storage/v1${signedURL}`, { headers: { 'if-none-match': etag } });
    assert.equal(viaLink.status, 304, 'the same validator on both');
    const tail = await fetch(`${b.url}/storage/v1${signedURL}`, { headers: { range: 'bytes=-10' } });
    assert.ok(Buffer.from(await tail.arrayBuffer()).equals(OBJECT.subarray(-10)));

    // Replaced through the other process: the old bytes are unlinked with it.
    const replaced = await fetch(objectUrl(b), { method: 'PUT', headers: service(b), body: OBJECT.subarray(0, 100) });
    assert.equal(replaced.status, 200);
    const again = await fetch(`${a.url}/storage/v1${signedURL}`);
    assert.equal(Number(again.headers.get('content-length')), 100);
    assert.notEqual(again.headers.get('etag'), etag);
    await again.arrayBuffer();
    assert.equal(orphans(), 0);
  });

  test('receipts uploaded at once through both leave no object without its row', async () => {
    const reseller = await makeReseller(a, { creditLimit: 1e12 });
    const pdf = Buffer.from(`%PDF-1.7\n% one receipt ${Date.now()}\n%%EOF\n`);
    const upload = (server) => {
      const form = new FormData();
      form.append('file', new Blob([pdf], { type: 'application/pdf' }), 'receipt.pdf');
      return fetch(`${server.url}/functions/v1/calvora-reseller/proof`, {
        method: 'POST', headers: { apikey: server.key, authorization: `Bearer ${reseller.token}` }, body: form,
      });
    };
    const replies = await Promise.all(Array.from({ length: 8 }, (_, i) => upload(i % 2 ? b : a)));
    const statuses = replies.map((r) => r.status);
    assert.equal(statuses.filter((s) => s === 200).length, 1, `one receipt kept: ${statuses}`);
    assert.deepEqual([...new Set(statuses.filter((s) => s !== 200))], [409]);
    const [{ n: rows }] = a.sql(`SELECT count(*) AS n FROM cv_reseller_proofs WHERE reseller_id = '${reseller.userId}'`);
    const [{ n: objects }] = a.sql(`SELECT count(*) AS n FROM storage_objects WHERE name LIKE 'proofs/${reseller.userId}/%'`);
    assert.equal(rows, 1);
    assert.equal(objects, 1, 'the refused uploads left no object');
    assert.equal(orphans(), 0);
  });
});
