// Hostile input: each gets its error, and the server keeps serving.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import http from 'node:http';
import { startServer, api } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { signJwt, decodeJwt } from './jwt.mjs';

const MiB = 1024 * 1024;

// Sends bytes as they are; resolves with what came back when the server
// closes, or (untilHeaders) as soon as a reply's headers are complete.
function rawExchange(port, bytes, { untilHeaders = false } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(bytes));
    let data = '';
    socket.on('data', (chunk) => {
      data += chunk.toString('latin1');
      if (untilHeaders && data.includes('\r\n\r\n')) {
        socket.destroy();
        resolve(data);
      }
    });
    socket.on('end', () => resolve(data));
    socket.on('error', (error) => (error.code === 'ECONNRESET' || error.code === 'EPIPE' ? resolve(data) : reject(error)));
    socket.setTimeout(10000, () => socket.destroy(new Error('no answer')));
  });
}

function chunkedPost(port, path, headers, totalBytes) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path, method: 'POST', headers }, (reply) => {
      reply.resume();
      reply.on('end', () => resolve(reply.statusCode));
    });
    request.on('error', (error) => (error.code === 'ECONNRESET' || error.code === 'EPIPE' ? resolve('reset') : reject(error)));
    const chunk = Buffer.alloc(256 * 1024, 0x61);
    let sent = 0;
    const pump = () => {
      while (sent < totalBytes) {
        sent += chunk.length;
        if (!request.write(chunk)) return request.once('drain', pump);
      }
      request.end();
    };
    pump();
  });
}

describe('hostile input', () => {
  let server;
  let session;
  before(async () => {
    server = await startServer({ env: { CALVORA_AUTH_CONFIRM_EMAIL: 'false' } });
    const { data } = await makeClient(server).auth.signUp({ email: uniqueEmail('hostile'), password: GOOD_PASSWORD });
    session = data.session;
  });
  after(() => server.stop());

  const stillServing = async () => {
    assert.ok(server.alive(), 'the process is alive');
    const reply = await api(server, '/auth/v1/health');
    assert.equal(reply.status, 200);
  };

  test('oversized bodies: 1 MiB for JSON, 11 MiB for uploads, declared or chunked', async () => {
    const json = await api(server, '/auth/v1/signup', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: `{"email":"a@b.co","password":"${'x'.repeat(MiB)}"}`,
    }).catch(() => ({ status: 'reset' }));
    assert.ok(json.status === 413 || json.status === 'reset', String(json.status));

    const upload = await chunkedPost(server.port, '/storage/v1/object/calvora-downloads/reseller/big.bin',
      { apikey: server.key, authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/octet-stream' }, 12 * MiB);
    assert.ok(upload === 413 || upload === 'reset', String(upload));

    const fits = await api(server, '/storage/v1/object/calvora-downloads/reseller/ten.bin', {
      method: 'POST',
      headers: { authorization: `Bearer ${server.serviceKey}`, 'content-type': 'application/octet-stream' },
      body: Buffer.alloc(10 * MiB, 1),
    });
    assert.equal(fits.status, 200, 'a 10 MiB upload is within the limit');

    const declared = await rawExchange(server.port,
      `POST /functions/v1/calvora-reseller/proof HTTP/1.1\r\nHost: x\r\napikey: ${server.key}\r\ncontent-type: application/json\r\ncontent-length: ${2 * MiB}\r\n\r\n{`);
    assert.match(declared, /^HTTP\/1\.1 413/);
    await stillServing();
  });

  test('malformed HTTP and oversized headers', async () => {
    const cases = [
      ['GARBAGE\r\n\r\n', /^HTTP\/1\.1 400/],
      ['GET / HTTP/9.9\r\n\r\n', /^HTTP\/1\.1 400/],
      ['GET /auth/v1/health HTTP/1.1\r\nHost: x\r\ncontent-length: -1\r\n\r\n', /^HTTP\/1\.1 400/],
      [`GET /auth/v1/health HTTP/1.1\r\nHost: x\r\nx-big: ${'a'.repeat(20000)}\r\n\r\n`, /^HTTP\/1\.1 431/],
      ['\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03', /^(HTTP\/1\.1 400|$)/],
    ];
    for (const [bytes, expected] of cases) {
      assert.match(await rawExchange(server.port, bytes), expected, JSON.stringify(bytes.slice(0, 30)));
    }
    await stillServing();
  });

  test('missing or wrong API keys on auth', async () => {
    const body = JSON.stringify({ email: 'x@example.com', password: GOOD_PASSWORD });
    const missing = await fetch(`${server.url}/auth/v1/token?grant_type=password`, { method: 'POST', body, headers: { 'content-type': 'application/json' } });
    assert.equal(missing.status, 401);
    assert.equal((await missing.json()).message, 'No API key found in request');
    const wrong = await fetch(`${server.url}/auth/v1/token?grant_type=password`, { method: 'POST', body, headers: { apikey: 'nope', 'content-type': 'application/json' } });
    assert.equal(wrong.status, 401);
    assert.equal((await wrong.json()).message, 'Invalid API key');
  });

  test('forged, expired and wrong-audience tokens on /user', async () => {
    const claims = decodeJwt(session.access_token);
    const now = Math.floor(Date.now() / 1000);
    for (const token of [
      signJwt(claims, 'guessed secret'),
      signJwt({ ...claims, exp: now - 5 }, server.jwtSecret),
      signJwt({ ...claims, aud: 'other' }, server.jwtSecret),
      signJwt({ ...claims, exp: String(now + 100) }, server.jwtSecret),
      signJwt(claims, server.jwtSecret, { alg: 'HS512', typ: 'JWT' }),
    ]) {
      const reply = await api(server, '/auth/v1/user', { headers: { authorization: `Bearer ${token}` } });
      assert.equal(reply.status, 403);
      assert.equal((await reply.json()).code, 'bad_jwt');
    }
    const good = await api(server, '/auth/v1/user', { headers: { authorization: `Bearer ${session.access_token}` } });
    assert.equal(good.status, 200);
  });

  test('bodies of the wrong shape get JSON errors, not crashes', async () => {
    const cases = [
      ['/auth/v1/signup', '[1,2,3]'],
      ['/auth/v1/signup', '"just a string"'],
      ['/auth/v1/signup', '{"email":["a"],"password":{"x":1}}'],
      ['/auth/v1/token?grant_type=password', '{"email":null}'],
      ['/auth/v1/token?grant_type=refresh_token', '{"refresh_token":12}'],
      ['/auth/v1/token?grant_type=magic', '{}'],
      ['/storage/v1/object/sign/calvora/x', '{"expiresIn":"soon"}'],
    ];
    for (const [path, body] of cases) {
      const reply = await api(server, path, {
        method: 'POST',
        headers: { 'content-type': 'application/json', authorization: `Bearer ${server.serviceKey}` },
        body,
      });
      assert.ok(reply.status >= 400 && reply.status < 500, `${path} ${body}: ${reply.status}`);
      assert.equal(typeof (await reply.json()), 'object');
    }
    await stillServing();
  });

  test('HEAD on a JSON route sends headers only, and the connection stays usable', async () => {
    const reply = await rawExchange(server.port,
      `HEAD /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: ${server.key}\r\n\r\n` +
      `GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: ${server.key}\r\nConnection: close\r\n\r\n`);
    const replies = reply.split(/(?=HTTP\/1\.1 )/);
    assert.equal(replies.length, 2, reply);
    assert.match(replies[0], /^HTTP\/1\.1 200/);
    assert.ok(replies[0].endsWith('\r\n\r\n'), 'no body after the HEAD headers');
    assert.match(replies[1], /"name":"calvora-auth"/);
  });

  test('a WebSocket upgrade elsewhere than the realtime path is an ordinary request', async () => {
    const reply = await rawExchange(server.port,
      `GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: ${server.key}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n`, { untilHeaders: true });
    assert.match(reply, /^HTTP\/1\.1 200/);
  });

  test('a client that stops mid-headers is cut off after the header timeout', async () => {
    const started = Date.now();
    const closed = await new Promise((resolve) => {
      const socket = net.connect(server.port, '127.0.0.1', () => socket.write('GET /auth/v1/health HTTP/1.1\r\nHost: x\r\n'));
      socket.on('close', () => resolve(Date.now() - started));
      socket.on('error', () => {});
      setTimeout(() => {
        socket.destroy();
        resolve(null);
      }, 25000);
    });
    assert.ok(closed !== null, 'the server closed the connection');
    assert.ok(closed >= 14000, `not before the timeout (${closed} ms)`);
    await stillServing();
  });

  test('the access log names no secret', async () => {
    const client = makeClient(server);
    await client.auth.signInWithPassword({ email: uniqueEmail('log'), password: 'secret password 123' });
    const log = server.log();
    assert.ok(log.includes('POST /auth/v1/token'), 'requests are logged');
    for (const secret of [session.access_token, session.refresh_token, server.serviceKey, server.jwtSecret, 'secret password 123', 'grant_type']) {
      assert.ok(!log.includes(secret), `log must not contain ${secret.slice(0, 12)}…`);
    }
  });
});
