// Just enough SMTP for libcurl on a loopback port: greets, accepts envelopes,
// keeps each message's recipients and data. `mode` (settable at any time)
// makes it misbehave for the connections that follow: 'refuse_greeting' (554),
// 'refuse_rcpt' (550 at RCPT TO), 'drop_in_data' (closes halfway through the
// message), 'stall' (never says a word); 'ok' is the default.
import net from 'node:net';

export function fakeSmtp() {
  const received = [];
  const sockets = new Set();
  const state = { mode: 'ok', connections: 0 };
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    state.connections += 1;
    const mode = state.mode;
    if (mode === 'stall') return;
    if (mode === 'refuse_greeting') {
      socket.end('554 no service here\r\n');
      return;
    }
    let buffer = '';
    let inData = false;
    let message = { to: [], data: '' };
    socket.write('220 fake ESMTP\r\n');
    socket.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      for (;;) {
        if (inData) {
          if (mode === 'drop_in_data' && buffer.length > 0) {
            socket.destroy();
            return;
          }
          const end = buffer.indexOf('\r\n.\r\n');
          if (end < 0) return;
          message.data = buffer.slice(0, end);
          buffer = buffer.slice(end + 5);
          inData = false;
          received.push(message);
          message = { to: [], data: '' };
          socket.write('250 queued\r\n');
          continue;
        }
        const eol = buffer.indexOf('\r\n');
        if (eol < 0) return;
        const line = buffer.slice(0, eol);
        buffer = buffer.slice(eol + 2);
        const verb = line.slice(0, 4).toUpperCase();
        if (verb === 'EHLO' || verb === 'HELO') socket.write('250-fake\r\n250 OK\r\n');
        else if (verb === 'RCPT' && mode === 'refuse_rcpt') socket.write('550 no such mailbox\r\n');
        else if (verb === 'RCPT') { message.to.push(line); socket.write('250 OK\r\n'); }
        else if (verb === 'DATA') { inData = true; socket.write('354 go on\r\n'); }
        else if (verb === 'QUIT') { socket.end('221 bye\r\n'); return; }
        else socket.write('250 OK\r\n');
      }
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server,
    received,
    port: server.address().port,
    get mode() { return state.mode; },
    set mode(value) { state.mode = value; },
    get connections() { return state.connections; },
    close: () => new Promise((r) => {
      for (const s of sockets) s.destroy();
      server.close(r);
    }),
  })));
}
