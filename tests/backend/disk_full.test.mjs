// The data folder on a small filesystem of the test's own (a size-limited tmpfs), filled up
// during a receipt upload and during activations: each refusal is a clear error, nothing is left
// half-written, and the service carries on once space returns.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, rmSync, statSync, statfsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSalesServer, makeReseller, prepareActivation, activate, uploadProof, pdfBytes, call } from './sales_helpers.mjs';

const ROOMY = 256 * 1024 * 1024;
const PAGE = 4096;

function mountable() {
  if (process.platform !== 'linux' || process.getuid?.() !== 0) return 'mounting a tmpfs needs root on Linux';
  const probe = mkdtempSync(join(tmpdir(), 'calvora-mount-probe-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m', 'tmpfs', probe], { stdio: 'pipe' });
    execFileSync('umount', [probe]);
    return null;
  } catch (error) {
    return `cannot mount a tmpfs here (${String(error.stderr ?? error.message).trim()})`;
  } finally {
    rmSync(probe, { recursive: true, force: true });
  }
}

const skip = mountable();

// Sets the filesystem's size to what it holds now plus `free` bytes (tmpfs counts whole pages).
function leaveFree(dir, free) {
  const s = statfsSync(dir);
  const used = (s.blocks - s.bfree) * s.bsize;
  execFileSync('mount', ['-o', `remount,size=${used + Math.ceil(free / PAGE) * PAGE}`, dir]);
}
const giveRoom = (dir) => execFileSync('mount', ['-o', `remount,size=${ROOMY}`, dir]);

// Files under the data folder: left-over temporaries, and empty files where data should be.
function leftovers(dir) {
  const found = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.startsWith('.upload-') || (statSync(p).size === 0 && !/-(wal|shm|journal)$/.test(e.name))) found.push(p);
    }
  };
  walk(dir);
  return found;
}

describe('a full disk', { skip: skip ?? false }, () => {
  let mountPoint;
  let dataDir;
  let server;
  let reseller;
  before(async () => {
    mountPoint = mkdtempSync(join(tmpdir(), 'calvora-full-disk-'));
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${ROOMY}`, 'tmpfs', mountPoint]);
    dataDir = join(mountPoint, 'data');
    mkdirSync(dataDir);
    server = await startSalesServer({ dataDir, env: { CALVORA_VOLUME_THRESHOLD: '1000000' } });
    reseller = await makeReseller(server, { taxMode: 'export', creditLimit: 1e9 });
  });
  after(async () => {
    await server?.stop({ keepData: true });
    if (mountPoint) {
      try { execFileSync('umount', [mountPoint]); } catch { /* not mounted */ }
      rmSync(mountPoint, { recursive: true, force: true });
    }
  });

  const proofs = () => server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_proofs`)[0].n;

  test('a receipt upload on a full disk is refused whole; the next one after space returns is stored', async () => {
    const before = proofs();
    // A small receipt stays in the stream's buffer until the file is closed; a large one fails on write.
    for (const [free, size] of [[0, 0], [0, 128 * 1024], [16 * 1024, 128 * 1024], [96 * 1024, 128 * 1024]]) {
      leaveFree(mountPoint, free);
      const reply = await uploadProof(server, reseller.token, Buffer.concat([pdfBytes(`full ${free} ${size}`), Buffer.alloc(size, 0x20)]));
      assert.ok(reply.status >= 500, `free ${free}: ${reply.status} ${JSON.stringify(reply.json)}`);
      assert.equal(typeof reply.json.error, 'string', 'a JSON error the page can show');
      assert.equal(proofs(), before, `free ${free}: no proof recorded`);
      assert.deepEqual(leftovers(dataDir), [], `free ${free}: nothing half-written`);
      assert.ok(server.alive());
    }
    giveRoom(mountPoint);
    const stored = await uploadProof(server, reseller.token);
    assert.equal(stored.status, 200, JSON.stringify(stored.json));
    assert.equal(proofs(), before + 1);
  });

  test('activations on a full disk fail cleanly and complete once space returns', async () => {
    const bodies = [];
    for (let i = 0; i < 5; i += 1) bodies.push(await prepareActivation(server, reseller));
    // From no room at all to room for part of a sale's writes (rows, invoice, mail).
    const room = [0, 4 * 1024, 24 * 1024, 64 * 1024, 160 * 1024];
    const outcomes = [];
    for (const [i, body] of bodies.entries()) {
      leaveFree(mountPoint, room[i]);
      const reply = await activate(server, reseller.token, body);
      outcomes.push(reply.status);
      if (reply.status === 200) assert.equal(reply.json.sale.status, 'active');
      else assert.equal(typeof reply.json?.error, 'string', `room ${room[i]}: ${reply.status}`);
      const rows = server.sql(`SELECT status FROM cv_reseller_sales WHERE id='${body.id}'`);
      assert.ok(rows.length <= 1 && (rows.length === 0 || ['processing', 'active'].includes(rows[0].status)), JSON.stringify(rows));
      assert.deepEqual(leftovers(dataDir), [], `room ${room[i]}: nothing half-written`);
      assert.ok(server.alive());
      giveRoom(mountPoint);
      assert.equal((await call(server, reseller.token, 'GET', '/sales')).status, 200, 'the service still answers');
    }
    assert.ok(outcomes.some((s) => s !== 200), `some activation met the full disk: ${outcomes}`);
    // Sent again with room, as the page resumes: each ends active, once, and numbered without a gap.
    for (const body of bodies) {
      const reply = await activate(server, reseller.token, body);
      assert.equal(reply.status, 200, JSON.stringify(reply.json));
      assert.equal(reply.json.sale.status, 'active');
    }
    const numbers = server.sql('SELECT invoice_no FROM cv_reseller_sales WHERE invoice_no IS NOT NULL ORDER BY invoice_no')
      .map((r) => Number(r.invoice_no.slice(-6)));
    assert.deepEqual(numbers, Array.from({ length: numbers.length }, (_, i) => i + 1));
    assert.equal(numbers.length, bodies.length);
    assert.deepEqual(server.sql('PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
    // Every queued mail has its message on disk, whole.
    for (const { eml_file: file } of server.sql('SELECT eml_file FROM mail_outbox')) {
      assert.ok(statSync(file).size > 0, file);
    }
  });
});
