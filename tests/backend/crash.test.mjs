// kill -9 in the middle of a stream of activations, and crashes injected at
// each step: after a restart every acknowledged activation is there, the
// invoice numbers have no gap, unfinished sales resume, the database is sound.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startSalesServer, makeReseller, prepareActivation, activate, call } from './sales_helpers.mjs';
import { ON_POSTGRES } from './server.mjs';

const STREAM_SALES = 24;
const IN_FLIGHT = 4;
const KILL_AFTER_ACKNOWLEDGED = 8;
// Bodies are prepared before the stream; without a volume rate their quoted amounts stay due.
const FLAT_PRICES = { CALVORA_VOLUME_THRESHOLD: '1000000' };

async function kill9(server) {
  if (!server.alive()) return;
  const exited = new Promise((r) => server.child.once('exit', r));
  server.child.kill('SIGKILL');
  await exited;
}

async function waitForExit(server, timeout = 15000) {
  if (!server.alive()) return;
  await Promise.race([
    new Promise((r) => server.child.once('exit', r)),
    new Promise((_, reject) => setTimeout(() => reject(new Error('server did not exit')), timeout)),
  ]);
}

function checkNumbering(server) {
  const numbers = server.sql("SELECT invoice_no FROM cv_reseller_sales WHERE invoice_no IS NOT NULL ORDER BY invoice_no")
    .map((r) => Number(r.invoice_no.slice(-6)));
  const [sequence] = server.sql('SELECT COALESCE(MAX(last_number), 0) AS n FROM cv_invoice_sequences');
  assert.deepEqual(numbers, Array.from({ length: sequence.n }, (_, i) => i + 1));
  return numbers.length;
}

// The SQLite file after a kill; the PostgreSQL server keeps its own.
function checkIntegrity(server) {
  if (ON_POSTGRES) return;
  assert.deepEqual(server.sql('PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
}

// Resumes every unfinished sale of this reseller; all end active.
async function resumeAll(server, reseller) {
  const unfinished = server.sql(`SELECT id FROM cv_reseller_sales WHERE status='processing' AND reseller_id='${reseller.userId}'`);
  for (const { id } of unfinished) {
    const reply = await activate(server, reseller.token, { id });
    assert.equal(reply.status, 200, JSON.stringify(reply.json));
    assert.equal(reply.json.sale.status, 'active');
  }
  return unfinished.length;
}

describe('kill -9 during a stream of activations', () => {
  test('loses no acknowledged activation and leaves resumable sales', async () => {
    let server = await startSalesServer({ env: FLAT_PRICES });
    const dataDir = server.dataDir;
    try {
      const reseller = await makeReseller(server, { taxMode: 'export', creditLimit: 1e9 });
      const bodies = [];
      for (let i = 0; i < STREAM_SALES; i += 1) bodies.push(await prepareActivation(server, reseller));
      const acknowledged = [];
      let next = 0;
      let killed = null;
      const worker = async () => {
        while (next < bodies.length && !killed) {
          const body = bodies[next++];
          try {
            const reply = await activate(server, reseller.token, body);
            if (reply.status === 200) acknowledged.push(body.id);
            else if (!killed) throw new Error(`activation refused: ${JSON.stringify(reply.json)}`);
          } catch (error) {
            if (!killed) throw error;  // only a connection cut by the kill is expected
          }
          if (acknowledged.length >= KILL_AFTER_ACKNOWLEDGED && !killed) killed = kill9(server);
        }
      };
      await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
      await killed;
      assert.ok(acknowledged.length >= KILL_AFTER_ACKNOWLEDGED);

      server = await startSalesServer({ dataDir, env: FLAT_PRICES });
      checkIntegrity(server);
      for (const id of acknowledged) {
        assert.deepEqual(server.sql(`SELECT status FROM cv_reseller_sales WHERE id='${id}'`), [{ status: 'active' }], id);
      }
      checkNumbering(server);
      await resumeAll(server, reseller);
      const issued = checkNumbering(server);
      const recorded = server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id='${reseller.userId}'`)[0].n;
      assert.equal(issued, recorded);
      // The totals the list reads agree with the rows.
      const list = await call(server, reseller.token, 'GET', '/sales');
      assert.equal(list.json.count, recorded);
      assert.equal(list.json.summary.sales, recorded);
      checkIntegrity(server);
    } finally {
      await server.stop();
    }
  });
});

const KILL_ROUNDS = 10;
const ROUND_SALES = 6;

// A small seeded generator, so that a failing round can be replayed (the seed is in the test's name).
function randomFrom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

describe('kill -9 at random moments, ten times over', () => {
  const seed = Number(process.env.CALVORA_KILL_SEED ?? Date.now() % 100000);
  test(`no sale lost or doubled, invoice numbers without a gap (seed ${seed})`, async () => {
    const random = randomFrom(seed);
    // Some seventy receipts in a day.
    const env = { ...FLAT_PRICES, CALVORA_PROOF_DAILY_LIMIT: '1000' };
    let server = await startSalesServer({ env });
    const dataDir = server.dataDir;
    try {
      const reseller = await makeReseller(server, { taxMode: 'export', creditLimit: 1e9 });
      const acknowledged = new Set();
      const sent = new Map();  // id → body, everything ever sent
      let unanswered = [];     // sent, cut by a kill before an answer
      for (let round = 0; round < KILL_ROUNDS; round += 1) {
        const bodies = [...unanswered];
        for (let i = 0; i < ROUND_SALES; i += 1) bodies.push(await prepareActivation(server, reseller));
        // The kill comes after a random number of answers and a random few milliseconds more.
        const killAfter = Math.floor(random() * bodies.length);
        const extraMs = Math.floor(random() * 40);
        let killed = null;
        const answered = new Set();
        const kill = () => {
          killed ??= new Promise((r) => setTimeout(r, extraMs)).then(() => kill9(server));
        };
        if (killAfter === 0) kill();
        let next = 0;
        const worker = async () => {
          while (next < bodies.length) {
            const body = bodies[next++];
            sent.set(body.id, body);
            try {
              const reply = await activate(server, reseller.token, body);
              assert.equal(reply.status, 200, JSON.stringify(reply.json));
              assert.equal(reply.json.sale.id, body.id);
              acknowledged.add(body.id);
              answered.add(body.id);
            } catch (error) {
              if (!killed) throw error;  // only a connection cut by the kill is expected
              break;
            }
            if (answered.size >= killAfter) kill();
          }
        };
        await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
        kill();
        await killed;
        unanswered = [...sent.values()].filter((b) => !acknowledged.has(b.id));

        server = await startSalesServer({ dataDir, env });
        checkIntegrity(server);
        for (const id of acknowledged) {
          assert.deepEqual(server.sql(`SELECT status FROM cv_reseller_sales WHERE id='${id}'`), [{ status: 'active' }], `round ${round}: ${id}`);
        }
        const doubled = server.sql(`SELECT email, COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id='${reseller.userId}'
                                    GROUP BY email HAVING COUNT(*) > 1`);
        assert.deepEqual(doubled, [], `round ${round}: one sale per customer`);
        checkNumbering(server);
      }
      // What the kills cut off is sent again, as the page does: each ends active, once.
      for (const body of unanswered) {
        const reply = await activate(server, reseller.token, body);
        assert.equal(reply.status, 200, JSON.stringify(reply.json));
        acknowledged.add(body.id);
      }
      await resumeAll(server, reseller);
      const recorded = server.sql(`SELECT COUNT(*) AS n FROM cv_reseller_sales WHERE reseller_id='${reseller.userId}'`)[0].n;
      assert.equal(recorded, sent.size, 'every request sent is one sale');
      assert.equal(checkNumbering(server), recorded);
      checkIntegrity(server);
    } finally {
      await server.stop();
    }
  });
});

const CRASH_STEPS = [
  { step: 'account', left: 'recorded' },
  { step: 'invoice_number', left: 'licensed' },
  { step: 'invoice_pdf', left: 'numbered' },
  { step: 'finish', left: 'invoiced' },
];

describe('a crash injected at each step', () => {
  for (const c of CRASH_STEPS) {
    test(`at ${c.step}: the sale resumes after the restart`, async () => {
      let server = await startSalesServer({ env: { CALVORA_TEST_CRASH_STEP: c.step } });
      const dataDir = server.dataDir;
      try {
        const reseller = await makeReseller(server);
        const body = await prepareActivation(server, reseller);
        await assert.rejects(activate(server, reseller.token, body));
        await waitForExit(server);
        server = await startSalesServer({ dataDir });
        checkIntegrity(server);
        assert.deepEqual(server.sql(`SELECT status, step FROM cv_reseller_sales WHERE id='${body.id}'`), [{ status: 'processing', step: c.left }]);
        assert.equal(await resumeAll(server, reseller), 1);
        assert.equal(checkNumbering(server), 1);
        // The account made before the crash is not made twice.
        assert.equal(server.sql(`SELECT COUNT(*) AS n FROM auth_users WHERE email='${body.email}'`)[0].n, 1);
      } finally {
        await server.stop();
      }
    });
  }
});
