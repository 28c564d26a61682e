// What comes back from storage and the receipt route is never run by a
// browser: no sniffing, a sandbox, a type from the allow-list, and a download
// for anything that is not an image or a PDF.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeClient } from './client.mjs';
import { startSalesServer, makeReseller, uploadProof, call } from './sales_helpers.mjs';

const HTML = '<!doctype html><html><body><script>parent.postMessage(document.cookie, "*")</script></body></html>';

function labels(reply) {
  const h = reply.headers;
  return {
    type: h.get('content-type'), nosniff: h.get('x-content-type-options'), policy: h.get('content-security-policy'),
    disposition: h.get('content-disposition'),
  };
}

describe('stored objects are served inert', () => {
  let server;
  before(async () => { server = await startSalesServer(); });
  after(() => server.stop());

  test('a receipt that is a PDF at the start and a web page after it', async () => {
    const reseller = await makeReseller(server);
    const proof = await uploadProof(server, reseller.token, Buffer.from(`%PDF-1.4\n${HTML}\n`), 'receipt.pdf');
    assert.equal(proof.status, 200, JSON.stringify(proof.json));
    const response = await fetch(`${server.url}/functions/v1/calvora-reseller/proof/${proof.json.proof.id}`, {
      headers: { apikey: server.key, authorization: `Bearer ${reseller.token}` },
    });
    assert.equal(response.status, 200);
    assert.deepEqual(labels(response), { type: 'application/pdf', nosniff: 'nosniff', policy: 'sandbox', disposition: null });
  });

  test('public objects: images and PDFs shown sandboxed, everything else downloaded, unknown types opaque', async () => {
    const bucket = makeClient(server, server.serviceKey).storage.from('calvora-downloads');
    const cases = [
      ['reseller/page.html', HTML, 'text/html', { type: 'application/octet-stream', disposition: 'attachment' }],
      ['reseller/badge.svg', '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>', 'image/svg+xml',
        { type: 'application/octet-stream', disposition: 'attachment' }],
      ['reseller/tool.js', 'alert(1)', 'text/javascript', { type: 'application/octet-stream', disposition: 'attachment' }],
      ['reseller/notes.json', '{"a":1}', 'application/json', { type: 'application/json', disposition: 'attachment' }],
      ['reseller/logo.png', '\x89PNG\r\n\x1a\n', 'image/png', { type: 'image/png', disposition: null }],
      ['reseller/terms.pdf', '%PDF-1.4\n', 'application/pdf', { type: 'application/pdf', disposition: null }],
    ];
    for (const [path, text, contentType, want] of cases) {
      const { error } = await bucket.upload(path, Buffer.from(text, 'latin1'), { contentType, upsert: true });
      assert.equal(error, null, path);
      const reply = await fetch(`${server.url}/storage/v1/object/public/calvora-downloads/${path}`);
      assert.equal(reply.status, 200, path);
      assert.deepEqual(labels(reply), { nosniff: 'nosniff', policy: 'sandbox', ...want }, path);
      const { data } = await bucket.createSignedUrl(path, 60);
      const signed = await fetch(data.signedUrl);
      assert.deepEqual(labels(signed), { nosniff: 'nosniff', policy: 'sandbox', ...want }, `${path} (signed)`);
    }
  });
});
