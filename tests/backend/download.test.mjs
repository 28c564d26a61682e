// GET /calvora-download: a link of the one form the shell's open_external
// opens, to the newest installer, that downloads it for an hour; expired,
// forged or re-pointed links are refused; suspended resellers get no link.
import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BACKEND_BIN, commandEnv } from './server.mjs';
import { demoWorld, callerFor } from './demo_data.mjs';
import { signJwt, decodeJwt } from './jwt.mjs';

const MAX_LINK_BYTES = 4096;
const FOLDER = 'update new calvora/';

// open_external's checks, in its order (shell/commands/open_external.cpp).
function shellAccepts(url, backendUrl) {
  const prefix = `${backendUrl}/storage/v1/object/sign/calvora/update%20new%20calvora/`;
  const bytes = Buffer.byteLength(url, 'utf8');
  if (bytes < Buffer.byteLength(prefix) || bytes > MAX_LINK_BYTES) return false;
  if (!url.startsWith(prefix)) return false;
  if (url.includes('..') || url.includes('\\')) return false;
  const lower = url.replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (['%2e', '%2f', '%5c'].some((encoded) => lower.includes(encoded))) return false;
  return !/[\p{White_Space}\u0000-\u001f\u007f-\u009f"]/u.test(url);
}

const installers = {
  'Calvora-Setup-2.9.5.exe': 'MZ old installer',
  'Calvora Setup 2.10.0.exe': 'MZ current installer',
  'Calvora-Setup-2.10.0-notes.txt': 'not an installer',
};

async function publish(dataDir) {
  for (const [name, content] of Object.entries(installers)) {
    const file = join(tmpdir(), `installer-${process.pid}-${Object.keys(installers).indexOf(name)}`);
    await writeFile(file, content);
    const put = spawnSync(BACKEND_BIN, ['storage', 'put', 'calvora', FOLDER + name, file, '--data', dataDir], {
      encoding: 'utf8',
      env: commandEnv(dataDir),
    });
    await rm(file);
    if (put.status !== 0) throw new Error(put.stderr);
  }
}

describe('product download link', async () => {
  const { server, accounts } = await demoWorld({ before: publish });
  after(() => server.stop());
  const reseller = await callerFor(server, accounts['active reseller']);
  const admin = await callerFor(server, accounts.administrator);
  const pending = await callerFor(server, accounts['pending reseller']);

  test('active and pending resellers and administrators get a link the shell opens', async () => {
    for (const call of [reseller, pending, admin]) {
      const reply = await call('/calvora-download');
      assert.equal(reply.status, 200);
      const { url } = await reply.json();
      assert.ok(shellAccepts(url, server.url), url);
      assert.ok(url.includes('/Calvora%20Setup%202.10.0.exe?token='), `the highest version: ${url}`);
      const download = await fetch(url);
      assert.equal(download.status, 200);
      assert.equal(await download.text(), installers['Calvora Setup 2.10.0.exe']);
      const claims = decodeJwt(new URL(url).searchParams.get('token'));
      assert.equal(claims.exp - claims.iat, 3600, 'valid one hour');
    }
  });

  test('the shell check itself refuses the variants the page must never send', async () => {
    const { url } = await (await reseller('/calvora-download')).json();
    const refused = [
      url.replace('http://', 'https://'),
      url.replace('/storage/', '/Storage/'),
      url.replace('Setup%202', 'Setup%2f2'),
      url.replace('Setup%202', 'Setup%5C2'),
      url.replace('.exe', '..exe'),
      url.replace('token=', 'token= '),
      `${url}"`,
      url + 'a'.repeat(MAX_LINK_BYTES),
    ];
    for (const variant of refused) assert.equal(shellAccepts(variant, server.url), false, variant);
  });

  test('expired, forged and re-pointed links download nothing', async () => {
    const { url } = await (await reseller('/calvora-download')).json();
    const link = new URL(url);
    const token = link.searchParams.get('token');
    const claims = decodeJwt(token);
    const now = Math.floor(Date.now() / 1000);
    const withToken = (t, path = link.pathname) => `${server.url}${path}?token=${t}`;
    const cases = {
      expired: withToken(signJwt({ ...claims, iat: now - 7200, exp: now - 3600 }, server.jwtSecret)),
      forged: withToken(signJwt(claims, 'not the signing secret')),
      'altered signature': withToken(token.slice(0, -2) + (token.endsWith('AA') ? 'BB' : 'AA')),
      'another file': withToken(token, link.pathname.replace('Calvora%20Setup%202.10.0.exe', 'Calvora-Setup-2.9.5.exe')),
      'no token': withToken(''),
    };
    for (const [name, bad] of Object.entries(cases)) {
      const reply = await fetch(bad);
      assert.ok(reply.status >= 400 && reply.status < 500, `${name}: ${reply.status}`);
      assert.notEqual(await reply.text(), installers['Calvora Setup 2.10.0.exe'], name);
    }
  });

  test('a suspended reseller and a caller without a session are refused', async () => {
    const [{ user_id }] = server.sql(
      "SELECT user_id FROM cv_reseller_members WHERE status = 'active'",
    );
    server.sql(`UPDATE cv_reseller_members SET status = 'suspended' WHERE user_id = '${user_id}'`);
    try {
      const reply = await reseller('/calvora-download');
      assert.equal(reply.status, 403);
      assert.deepEqual(await reply.json(), { error: 'Your reseller account is suspended. Contact Calvora.' });
    } finally {
      server.sql(`UPDATE cv_reseller_members SET status = 'active' WHERE user_id = '${user_id}'`);
    }
    const anonymous = await (await callerFor(server, null))('/calvora-download');
    assert.equal(anonymous.status, 401);
  });
});

describe('product download without an installer', async () => {
  const { server, accounts } = await demoWorld();
  after(() => server.stop());

  test('says the download is not available', async () => {
    const reply = await (await callerFor(server, accounts['active reseller']))('/calvora-download');
    assert.equal(reply.status, 404);
    assert.match((await reply.json()).error, /not available/);
  });
});
