// Storage: public objects, signed links, ranges, validators and path checks.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFile, mkdir, symlink } from 'node:fs/promises';
import { join } from 'node:path';
import { startServer, BACKEND_BIN, api, commandEnv } from './server.mjs';
import { makeClient } from './client.mjs';
import { signJwt } from './jwt.mjs';

const VERSION_JSON = JSON.stringify({ version: '1.0.11', file: 'Calvora Reseller Setup 1.0.11.exe' });
const INSTALLER = Buffer.alloc(300 * 1024, 7);
const PRODUCT = Buffer.from('product installer bytes');

function publish(server, bucket, path, bytes, tmpName) {
  const file = join(server.dataDir, tmpName);
  return writeFile(file, bytes).then(() =>
    execFileSync(BACKEND_BIN, ['storage', 'put', bucket, path, file, '--data', server.dataDir], {
      encoding: 'utf8',
      env: commandEnv(server.dataDir),
    }),
  );
}

describe('storage', () => {
  let server;
  before(async () => {
    server = await startServer();
    assert.match(await publish(server, 'calvora-downloads', 'reseller/version.json', VERSION_JSON, 'v.json'), /published/);
    await publish(server, 'calvora-downloads', 'reseller/Calvora Reseller Setup 1.0.11.exe', INSTALLER, 'i.exe');
    await publish(server, 'calvora', 'update new calvora/Calvora Setup.exe', PRODUCT, 'p.exe');
  });
  after(() => server.stop());

  test('a public object through getPublicUrl, with type, length and cache rules', async () => {
    const client = makeClient(server);
    const { data } = client.storage.from('calvora-downloads').getPublicUrl('reseller/version.json');
    assert.equal(data.publicUrl, `${server.url}/storage/v1/object/public/calvora-downloads/reseller/version.json`);
    const reply = await fetch(data.publicUrl, { cache: 'no-store' });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-type'), 'application/json');
    assert.equal(reply.headers.get('content-length'), String(VERSION_JSON.length));
    assert.equal(reply.headers.get('access-control-allow-origin'), '*');
    assert.deepEqual(await reply.json(), JSON.parse(VERSION_JSON));
  });

  test('names with spaces, validators, and no-store for a fetch that wants a fresh copy', async () => {
    const client = makeClient(server);
    const { data } = client.storage.from('calvora-downloads').getPublicUrl('reseller/Calvora Reseller Setup 1.0.11.exe');
    const first = await fetch(data.publicUrl);
    assert.equal(first.status, 200);
    assert.equal(first.headers.get('content-type'), 'application/vnd.microsoft.portable-executable');
    assert.equal(Buffer.from(await first.arrayBuffer()).length, INSTALLER.length);
    const etag = first.headers.get('etag');
    assert.match(first.headers.get('cache-control'), /must-revalidate/);
    const cached = await fetch(data.publicUrl, { headers: { 'if-none-match': etag } });
    assert.equal(cached.status, 304);
    const changed = await fetch(data.publicUrl, { headers: { 'if-none-match': '"other"' } });
    assert.equal(changed.status, 200);
    await changed.arrayBuffer();
    const fresh = await fetch(data.publicUrl, { cache: 'no-store' });
    assert.equal(fresh.status, 200);
    assert.equal(fresh.headers.get('cache-control'), 'no-store');
    assert.equal(Buffer.from(await fresh.arrayBuffer()).length, INSTALLER.length);
  });

  test('range requests', async () => {
    const url = `${server.url}/storage/v1/object/public/calvora-downloads/reseller/Calvora%20Reseller%20Setup%201.0.11.exe`;
    const size = INSTALLER.length;
    const cases = [
      { range: 'bytes=0-99', status: 206, contentRange: `bytes 0-99/${size}`, length: 100 },
      { range: `bytes=${size - 10}-`, status: 206, contentRange: `bytes ${size - 10}-${size - 1}/${size}`, length: 10 },
      { range: 'bytes=-5', status: 206, contentRange: `bytes ${size - 5}-${size - 1}/${size}`, length: 5 },
      { range: `bytes=100-${size + 1000}`, status: 206, contentRange: `bytes 100-${size - 1}/${size}`, length: size - 100 },
      { range: `bytes=${size}-`, status: 416, contentRange: `bytes */${size}` },
      { range: 'bytes=0-1,5-6', status: 200, length: size },
      { range: 'items=0-1', status: 200, length: size },
    ];
    for (const c of cases) {
      const reply = await fetch(url, { headers: { range: c.range } });
      const body = Buffer.from(await reply.arrayBuffer());
      assert.equal(reply.status, c.status, c.range);
      if (c.contentRange) assert.equal(reply.headers.get('content-range'), c.contentRange, c.range);
      if (c.length !== undefined) assert.equal(body.length, c.length, c.range);
    }
  });

  test('HEAD gives the length without the body', async () => {
    const reply = await fetch(`${server.url}/storage/v1/object/public/calvora-downloads/reseller/version.json`, { method: 'HEAD' });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-length'), String(VERSION_JSON.length));
  });

  test('path checks keep every request inside its bucket', async () => {
    await mkdir(join(server.dataDir, 'storage/calvora-downloads/reseller'), { recursive: true });
    await symlink('/etc', join(server.dataDir, 'storage/calvora-downloads/reseller/escape'));
    const base = `${server.url}/storage/v1/object/public`;
    const cases = [
      [`${base}/calvora-downloads/reseller/%2e%2e/%2e%2e/secrets.json`, 400],
      [`${base}/calvora-downloads/reseller%2f..%2f..%2fsecrets.json`, 400],
      [`${base}/calvora-downloads/reseller%5cversion.json`, 400],
      [`${base}/calvora-downloads/reseller//version.json`, 400],
      [`${base}/calvora-downloads/reseller/./version.json`, 400],
      [`${base}/calvora-downloads/reseller/version.json%00.png`, 400],
      [`${base}/calvora-downloads/reseller/escape/passwd`, 404],
      [`${base}/calvora/update%20new%20calvora/Calvora%20Setup.exe`, 404],
      [`${base}/nope/x.json`, 404],
      [`${base}/calvora-downloads/reseller/missing.json`, 404],
    ];
    for (const [url, status] of cases) {
      // fetch normalises "..", so send these exactly as written.
      const reply = await rawGet(url);
      assert.equal(reply.status, status, url);
      assert.ok(!reply.body.includes('jwt_secret') && !reply.body.includes('root:'), url);
    }
  });

  test('signed links: made with the service key, checked on every read', async () => {
    const service = makeClient(server, server.serviceKey);
    const path = 'update new calvora/Calvora Setup.exe';
    const { data, error } = await service.storage.from('calvora').createSignedUrl(path, 60);
    assert.equal(error, null);
    assert.ok(data.signedUrl.startsWith(`${server.url}/storage/v1/object/sign/calvora/update%20new%20calvora/Calvora%20Setup.exe?token=`));
    const reply = await fetch(data.signedUrl);
    assert.equal(reply.status, 200);
    assert.deepEqual(Buffer.from(await reply.arrayBuffer()), PRODUCT);
    assert.match(reply.headers.get('cache-control'), /no-store/);

    const download = await fetch(`${data.signedUrl}&download=setup.exe`);
    assert.equal(download.headers.get('content-disposition'), 'attachment; filename="setup.exe"');
    await download.arrayBuffer();

    const token = new URL(data.signedUrl).searchParams.get('token');
    const now = Math.floor(Date.now() / 1000);
    const otherPath = `${server.url}/storage/v1/object/sign/calvora-downloads/reseller/version.json?token=${token}`;
    const expired = signJwt({ url: `calvora/${path}`, iat: now - 100, exp: now - 1 }, server.jwtSecret);
    const forged = signJwt({ url: `calvora/${path}`, iat: now, exp: now + 60 }, 'not the secret');
    const base = `${server.url}/storage/v1/object/sign/calvora/update%20new%20calvora/Calvora%20Setup.exe`;
    for (const url of [otherPath, `${base}?token=${expired}`, `${base}?token=${forged}`, `${base}?token=${token}x`, base]) {
      const refused = await fetch(url);
      assert.equal(refused.status, 400, url);
      await refused.arrayBuffer();
    }
  });

  test('batch signing answers a list, with errors for missing objects', async () => {
    const service = makeClient(server, server.serviceKey);
    const { data, error } = await service.storage
      .from('calvora')
      .createSignedUrls(['update new calvora/Calvora Setup.exe', 'missing.exe'], 60);
    assert.equal(error, null);
    assert.equal(data.length, 2);
    assert.equal(data[0].error, null);
    assert.ok(data[0].signedUrl.includes('/object/sign/calvora/'));
    assert.ok(data[1].error);
  });

  test('the publishable key cannot sign or upload', async () => {
    const client = makeClient(server);
    const signed = await client.storage.from('calvora').createSignedUrl('update new calvora/Calvora Setup.exe', 60);
    assert.ok(signed.error);
    const upload = await api(server, '/storage/v1/object/calvora-downloads/reseller/evil.json', {
      method: 'POST',
      headers: { authorization: `Bearer ${server.key}`, 'content-type': 'application/json' },
      body: '{}',
    });
    assert.equal(upload.status, 403);
    assert.equal(server.sql("SELECT 1").length, 1);
  });

  test('uploads with the service key; no overwrite without upsert', async () => {
    const service = makeClient(server, server.serviceKey);
    const bucket = service.storage.from('calvora-downloads');
    const first = await bucket.upload('reseller/notes.txt', Buffer.from('one'), { contentType: 'text/plain' });
    assert.equal(first.error, null);
    const second = await bucket.upload('reseller/notes.txt', Buffer.from('two'), { contentType: 'text/plain' });
    assert.ok(second.error);
    const third = await bucket.upload('reseller/notes.txt', Buffer.from('three'), { contentType: 'text/plain', upsert: true });
    assert.equal(third.error, null);
    const reply = await fetch(`${server.url}/storage/v1/object/public/calvora-downloads/reseller/notes.txt`);
    assert.equal(await reply.text(), 'three');
  });
});

// A GET whose path is sent byte for byte, without URL normalisation.
async function rawGet(url) {
  const { hostname, port } = new URL(url);
  const path = url.slice(url.indexOf('/', 'http://'.length));
  const net = await import('node:net');
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), hostname, () => {
      socket.write(`GET ${path} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`);
    });
    let data = '';
    socket.on('data', (chunk) => (data += chunk.toString('latin1')));
    socket.on('end', () => resolve({ status: Number(data.split(' ')[1]), body: data }));
    socket.on('error', reject);
  });
}
