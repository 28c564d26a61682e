// Mail: stored first, then sent through SMTP when one is configured; a failed
// send keeps the message pending for the next try.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { fakeSmtp } from './fake_smtp.mjs';
import { startServer } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';

async function until(check, timeoutMs = 10000) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    const value = check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  return check();
}

describe('mail', () => {
  test('with SMTP configured, the confirmation is sent and marked sent', async () => {
    const smtp = await fakeSmtp();
    const server = await startServer({ env: { CALVORA_SMTP_URL: `smtp://127.0.0.1:${smtp.port}` } });
    try {
      const email = uniqueEmail('smtp');
      await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
      const sent = await until(() => server.sql(`SELECT status FROM mail_outbox WHERE recipient='${email}' AND status='sent'`).length);
      assert.ok(sent, 'marked sent');
      assert.equal(smtp.received.length, 1);
      assert.match(smtp.received[0].to[0], new RegExp(`<${email}>`));
      assert.match(smtp.received[0].data, /\/auth\/v1\/verify\?type=signup&token=[0-9a-f]{64}/);
      assert.equal((await server.outbox()).length, 1, 'the .eml stays in the outbox');
    } finally {
      await server.stop();
      smtp.server.close();
    }
  });

  test('an unreachable SMTP server leaves the message pending with its error', async () => {
    const closed = await fakeSmtp();
    const port = closed.port;
    await new Promise((r) => closed.server.close(r));
    const server = await startServer({ env: { CALVORA_SMTP_URL: `smtp://127.0.0.1:${port}` } });
    try {
      const email = uniqueEmail('nosmtp');
      const { error } = await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
      assert.equal(error, null, 'sign-up does not wait for the mail server');
      const row = await until(() => server.sql(`SELECT status, attempts, last_error FROM mail_outbox WHERE recipient='${email}' AND attempts > 0`)[0]);
      assert.equal(row.status, 'pending');
      assert.ok(row.last_error.length > 0);
    } finally {
      await server.stop();
    }
  });

  test('a server that refuses, drops the message or stalls: the mail stays queued and goes out later', async () => {
    const smtp = await fakeSmtp();
    const server = await startServer({ env: { CALVORA_SMTP_URL: `smtp://127.0.0.1:${smtp.port}` } });
    try {
      // A stalled server holds the one delivery thread until the SMTP timeout (30 s) for each
      // message it is offered, so it comes first, when only one message waits.
      for (const mode of ['stall', 'refuse_greeting', 'refuse_rcpt', 'drop_in_data']) {
        smtp.mode = mode;
        const email = uniqueEmail(`smtp-${mode.replace(/_/g, '-')}`);
        const tried = smtp.connections;
        await makeClient(server).auth.signUp({ email, password: GOOD_PASSWORD });
        const row = await until(() => server.sql(`SELECT status, attempts, last_error FROM mail_outbox
                                                  WHERE recipient='${email}' AND attempts > 0`)[0], 45000);
        assert.ok(row, `${mode}: an attempt was made`);
        assert.equal(row.status, 'pending', mode);
        assert.ok(row.last_error.length > 0, mode);
        assert.ok(smtp.connections > tried, `${mode}: the server was reached`);
      }
      assert.equal(smtp.received.length, 0, 'nothing was accepted');
      // The server mends; the next message wakes the queue and every waiting one goes out, whole.
      smtp.mode = 'ok';
      await makeClient(server).auth.signUp({ email: uniqueEmail('smtp-back'), password: GOOD_PASSWORD });
      const sent = await until(() => server.sql(`SELECT COUNT(*) AS n FROM mail_outbox WHERE status='sent'`)[0].n === 5, 20000);
      assert.ok(sent, JSON.stringify(server.sql('SELECT recipient, status, attempts, last_error FROM mail_outbox')));
      assert.equal(smtp.received.length, 5);
      for (const message of smtp.received) assert.match(message.data, /\/auth\/v1\/verify\?type=signup&token=[0-9a-f]{64}/);
      assert.equal(new Set(smtp.received.map((m) => m.to[0])).size, 5, 'each once');
    } finally {
      await server.stop();
      await smtp.close();
    }
  });
});
