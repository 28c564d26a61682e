// The built page for browsers: served from the page folder under its policy.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from './server.mjs';

describe('page files', () => {
  let server;
  let pageDir;
  before(async () => {
    pageDir = await mkdtemp(join(tmpdir(), 'calvora-page-'));
    await mkdir(join(pageDir, 'fonts'));
    await writeFile(join(pageDir, 'index.html'), '<!doctype html><title>Calvora</title>');
    await writeFile(join(pageDir, 'app.js'), 'console.log(1)');
    await writeFile(join(pageDir, 'fonts', 'inter-latin.woff2'), 'wOF2');
    server = await startServer({ env: { CALVORA_PAGE_DIR: pageDir } });
  });
  after(async () => {
    await server.stop();
    await rm(pageDir, { recursive: true, force: true });
  });

  test('GET / is index.html with the content security policy', async () => {
    const reply = await fetch(server.url + '/');
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-type'), 'text/html; charset=utf-8');
    assert.equal(
      reply.headers.get('content-security-policy'),
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; " +
        `connect-src 'self' ${server.url} ws://127.0.0.1:${server.port}; object-src 'none'; base-uri 'self'; form-action 'self'`,
    );
    assert.match(await reply.text(), /<title>Calvora/);
  });

  test('the page files with their types; nothing outside the folder', async () => {
    const cases = [
      ['/app.js', 200, 'text/javascript; charset=utf-8'],
      ['/fonts/inter-latin.woff2', 200, 'font/woff2'],
      ['/index.html', 200, 'text/html; charset=utf-8'],
      ['/missing.js', 404],
      ['/%2e%2e/secrets.json', 404],
      ['/fonts%2finter-latin.woff2', 404],
    ];
    for (const [path, status, type] of cases) {
      const reply = await fetch(server.url + path);
      assert.equal(reply.status, status, path);
      if (type) {
        assert.equal(reply.headers.get('content-type'), type, path);
        assert.equal(reply.headers.get('content-security-policy') !== null, type.startsWith('text/html'), path);
      }
      await reply.arrayBuffer();
    }
  });

  test('other methods on page paths are refused', async () => {
    const reply = await fetch(server.url + '/', { method: 'POST', body: 'x' });
    assert.equal(reply.status, 405);
  });
});
