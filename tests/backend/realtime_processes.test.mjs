// Realtime across server processes on one PostgreSQL database: a change
// written through one process reaches the subscribers of another, whole
// however long, under the same access rules; a process whose listening
// connection is cut delivers what was committed meanwhile, or tells its
// subscribers to reload when it was away too long. Every request and
// WebSocket goes through nginx to the process the test names.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { basename } from 'node:path';
import { ON_POSTGRES, startServer } from './server.mjs';
import { startSalesServer, makeReseller, adminSession, prepareActivation, activate, call } from './sales_helpers.mjs';
import { publish, sleep } from './realtime_helpers.mjs';
import { startProxy, NO_NGINX } from './proxy.mjs';

const ENV = { CALVORA_QUOTE_LIMIT: '0' };
const QUIET_MS = 400;  // how long "receives nothing" waits
const LONG_TEXT_BYTES = 20000;  // well past NOTIFY's 8000-byte payload limit
const SHORT_REPLAY_SECONDS = 1;
const GAP_MESSAGE = 'Changes may have been missed: reload';

// Statements on the scratch server's own "postgres" database, which stays open to us
// while a test closes the data folder's database to new connections.
const psql = (command) =>
  execFileSync('psql', [process.env.CALVORA_TEST_POSTGRES_URL, '-X', '-A', '-t', '-q', '-v', 'ON_ERROR_STOP=1', '-c', command],
    { encoding: 'utf8' }).trim();
const databaseOf = (server) => `cv_${basename(server.dataDir).toLowerCase().replace(/[^a-z0-9]/g, '_')}`;
const allowConnections = (server, allowed) => psql(`ALTER DATABASE ${databaseOf(server)} ALLOW_CONNECTIONS ${allowed}`);
// Ends the server's listening connection as an operator or a network fault would.
function cutListener(server) {
  const ended = psql(`SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity
                      WHERE application_name = 'calvora-realtime-${server.child.pid}'`);
  assert.equal(ended, '1', 'the process had one listening connection');
}

async function until(predicate, what, timeout = 8000) {
  for (const end = Date.now() + timeout; !predicate();) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// Subscribes with the real client as the page does; collects the new rows and system messages.
async function subscribe(session, name, binding) {
  const rows = [];
  const system = [];
  session.client.realtime.setAuth(session.token);
  const channel = session.client.channel(name)
    .on('postgres_changes', binding, (payload) => rows.push(payload.new))
    .on('system', {}, (payload) => system.push(payload));
  await new Promise((resolve, reject) => {
    channel.subscribe((status, error) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(error ?? new Error(status));
    });
  });
  return { rows, system, channel };
}

const salesOf = (session, resellerId = session.userId) => subscribe(session, `calvora-reseller-sales-${session.userId}`,
  { event: 'UPDATE', schema: 'public', table: 'cv_reseller_sales', filter: `reseller_id=eq.${resellerId}` });
const teamFeed = (admin) => subscribe(admin, 'calvora-reseller-team',
  { event: 'INSERT', schema: 'public', table: 'cv_reseller_notifications' });
const note = (n, company = `Company ${n}`) => ({ id: n, kind: 'activation', payload: { company }, created_at: '2026-01-01T00:00:00Z' });

const SKIP = (!ON_POSTGRES && 'needs PostgreSQL (scripts/postgres_scratch.sh); one SQLite process delivers in memory') || NO_NGINX;

describe('realtime across two server processes', { skip: SKIP }, () => {
  let a;
  let b;
  let c;  // a third process, with a short replay window
  let proxy;
  const subscribers = [];
  before(async () => {
    const first = await startSalesServer({ env: ENV });
    const second = await startServer({
      dataDir: first.dataDir, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...ENV },
    });
    const third = await startServer({
      dataDir: first.dataDir,
      env: { CALVORA_REALTIME_REPLAY_SECONDS: String(SHORT_REPLAY_SECONDS), CALVORA_AUTH_CONFIRM_EMAIL: 'false' },
    });
    proxy = await startProxy([first, second, third]);
    [a, b, c] = proxy.behind;
  });
  after(async () => {
    for (const s of subscribers) await s.channel.unsubscribe();
    await proxy?.stop();
    await c?.stop({ keepData: true });
    await b?.stop({ keepData: true });
    await a?.stop();
  });

  test('a payment decision through one process reaches the reseller subscribed to the other, and no one else', async () => {
    const reseller = await makeReseller(a);
    const body = await prepareActivation(a, reseller);
    const activated = await activate(a, reseller.token, body);
    assert.equal(activated.status, 200, JSON.stringify(activated.json));
    const other = await makeReseller(a);
    const live = await salesOf(reseller);
    // Another reseller asking for the first one's rows is refused them, as in one process.
    const prying = await salesOf(other, reseller.userId);
    subscribers.push(live, prying);

    const admin = await adminSession(b);
    const decided = await call(b, admin.token, 'PUT', '/payment', { id: body.id, status: 'received' });
    assert.equal(decided.status, 200, JSON.stringify(decided.json));
    await until(() => live.rows.some((row) => row.payment_status === 'received'), 'the live row on the other process');
    const row = live.rows.find((r) => r.payment_status === 'received');
    assert.equal(row.id, body.id);
    assert.equal(row.invoice_no, decided.json.sale.invoice_no);
    assert.equal(row.reseller_id, reseller.userId);
    await sleep(QUIET_MS);
    assert.deepEqual(prying.rows, []);
    assert.equal(live.rows.length, 1, 'delivered once');
  });

  test('a change too long for one notification arrives whole on the other process', async () => {
    const admin = await adminSession(a);
    const team = await teamFeed(admin);
    subscribers.push(team);
    const company = 'é'.repeat(LONG_TEXT_BYTES / 2) + ' SARL';
    await publish(b, 'cv_reseller_notifications', 'INSERT', note(1, company));
    await publish(b, 'cv_reseller_notifications', 'INSERT', note(2));
    await until(() => team.rows.length === 2, 'both notifications');
    assert.deepEqual(team.rows, [note(1, company), note(2)], 'whole and in commit order');
  });

  test('a process whose listening connection is cut delivers what was committed meanwhile', async () => {
    const admin = await adminSession(a);
    const team = await teamFeed(admin);
    subscribers.push(team);
    allowConnections(a, false);
    try {
      cutListener(a);
      await publish(b, 'cv_reseller_notifications', 'INSERT', note(3, 'while away'));
      await sleep(QUIET_MS);
      assert.deepEqual(team.rows, [], 'nothing can arrive while the listener is away');
    } finally {
      allowConnections(a, true);
    }
    await until(() => team.rows.length === 1, 'the change committed meanwhile');
    assert.deepEqual(team.rows, [note(3, 'while away')]);
    assert.deepEqual(team.system.filter((m) => m.message === GAP_MESSAGE), []);
    await publish(b, 'cv_reseller_notifications', 'INSERT', note(4));
    await until(() => team.rows.length === 2, 'the next change');
    assert.deepEqual(team.rows.map((r) => r.id), [3, 4]);
  });

  test('a process away longer than its replay window tells its subscribers to reload', async () => {
    const admin = await adminSession(c);
    const team = await teamFeed(admin);
    subscribers.push(team);
    allowConnections(a, false);
    try {
      cutListener(c);
      await publish(b, 'cv_reseller_notifications', 'INSERT', note(5));
      await sleep(SHORT_REPLAY_SECONDS * 1000 * 2);
    } finally {
      allowConnections(a, true);
    }
    await until(() => team.system.some((m) => m.message === GAP_MESSAGE), 'the reload message');
    const gap = team.system.find((m) => m.message === GAP_MESSAGE);
    assert.equal(gap.status, 'error');
    assert.equal(gap.extension, 'postgres_changes');
    assert.ok(!team.rows.some((r) => r.id === 5), 'the missed change is not made up');
    // Listening again: what follows is delivered.
    await publish(b, 'cv_reseller_notifications', 'INSERT', note(6));
    await until(() => team.rows.some((r) => r.id === 6), 'the next change');
  });
});
