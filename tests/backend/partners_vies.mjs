// A stand-in for EU VIES on a loopback port, answering the recorded replies of
// tests/fixtures/registries/eu-vies for the numbers they cover, a recorded
// "not valid" for any other, and nothing useful while silenced.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const FIXTURES = fileURLToPath(new URL('../fixtures/registries/eu-vies/', import.meta.url));
const recorded = (name) => JSON.parse(readFileSync(FIXTURES + name, 'utf8')).response;

export const VALID_DE = 'DE136695976';    // 02-post-valid-de-no-details
export const INVALID_PL = 'PL5271234563'; // 03-post-invalid

export async function startFakeVies() {
  const valid = recorded('02-post-valid-de-no-details.json');
  const invalid = recorded('03-post-invalid.json');
  const state = { silent: false, asked: [] };
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      let asked = {};
      try { asked = JSON.parse(body); } catch { /* answered as not valid */ }
      state.asked.push(`${asked.countryCode}${asked.vatNumber}`);
      if (state.silent) {
        res.writeHead(503, { 'content-type': 'text/plain' });
        res.end('Service unavailable');
        return;
      }
      const known = `${asked.countryCode}${asked.vatNumber}` === VALID_DE ? valid : invalid;
      res.writeHead(known.status, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ ...known.body, countryCode: asked.countryCode, vatNumber: asked.vatNumber }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    state,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
