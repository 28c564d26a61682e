// A 100 MiB installer published with `storage put` and downloaded through a
// signed link streams through the server a chunk at a time: the serving
// process's resident memory stays far below the object's size. Measured from
// /proc, never timed.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { open, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, BACKEND_BIN, commandEnv } from './server.mjs';
import { makeClient } from './client.mjs';

const MIB = 1024 * 1024;
const OBJECT_MIB = 100;
// Far below the object: a few chunks in flight, not the object.
const MAX_GROWTH_MIB = 24;
const PATH = 'update new calvora/Calvora Setup 100.0.0.exe';
const SAMPLE_MS = 20;

const chunkOf = (i) => Buffer.alloc(MIB, (i * 37 + 11) & 0xff);

async function residentKib(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]);
}

describe('a 100 MiB object', () => {
  let server;
  let file;
  const digest = createHash('sha256');
  before(async () => {
    server = await startServer();
    file = join(tmpdir(), `calvora-large-${process.pid}.exe`);
    const out = await open(file, 'w');
    for (let i = 0; i < OBJECT_MIB; i += 1) {
      const chunk = chunkOf(i);
      digest.update(chunk);
      await out.write(chunk);
    }
    await out.close();
    execFileSync(BACKEND_BIN, ['storage', 'put', 'calvora', PATH, file, '--data', server.dataDir], {
      env: commandEnv(server.dataDir),
    });
  });
  after(async () => {
    await rm(file, { force: true });
    await server?.stop();
  });

  test('streams whole and ranged with the server resident far below its size', async (t) => {
    const { data, error } = await makeClient(server, server.serviceKey).storage.from('calvora').createSignedUrl(PATH, 60);
    assert.equal(error, null);
    const pid = server.child.pid;
    const before = await residentKib(pid);
    let peak = before;
    const sampler = setInterval(async () => {
      peak = Math.max(peak, await residentKib(pid).catch(() => 0));
    }, SAMPLE_MS);
    try {
      const reply = await fetch(data.signedUrl);
      assert.equal(reply.status, 200);
      assert.equal(Number(reply.headers.get('content-length')), OBJECT_MIB * MIB);
      const received = createHash('sha256');
      let bytes = 0;
      for await (const piece of reply.body) {
        received.update(piece);
        bytes += piece.length;
      }
      assert.equal(bytes, OBJECT_MIB * MIB);
      assert.equal(received.digest('hex'), digest.digest('hex'));

      const first = 77 * MIB - 3;
      const ranged = await fetch(data.signedUrl, { headers: { range: `bytes=${first}-${first + MIB}` } });
      assert.equal(ranged.status, 206);
      const slice = Buffer.from(await ranged.arrayBuffer());
      assert.ok(slice.equals(Buffer.concat([chunkOf(76).subarray(-3), chunkOf(77).subarray(0, MIB - 2)])));
    } finally {
      clearInterval(sampler);
    }
    peak = Math.max(peak, await residentKib(pid));
    const growthMib = (peak - before) / 1024;
    t.diagnostic(`${server.postgres ? 'PostgreSQL' : 'SQLite'}: resident ${(before / 1024).toFixed(1)} MiB before, ` +
      `peak ${(peak / 1024).toFixed(1)} MiB while sending ${OBJECT_MIB} MiB (growth ${growthMib.toFixed(1)} MiB)`);
    assert.ok(growthMib < MAX_GROWTH_MIB, `resident memory grew by ${growthMib.toFixed(1)} MiB`);
  });
});
