// The public company lookup over HTTP: the real server, loopback registries answering with the
// recorded answers, and every outcome the sign-up form can show.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';
import { start_registry_servers } from './registry_servers.mjs';

const FUNCTION = '/functions/v1/calvora-reseller';
const TIMEOUT_SECONDS = 2;
// Well under the outside timeout: what "answered promptly" means here.
const PROMPT_MS = 1000;

const FRANCE = 'Annuaire des Entreprises (INSEE Sirene)';
const POLAND = 'Biała lista podatników VAT (Ministerstwo Finansów)';
const MESSAGES = {
  invalid: 'Enter a valid business number.',
  nipChecksum: 'Invalid NIP checksum.',
  nipLength: 'A Polish NIP contains 10 digits.',
  nipNotFound: 'This NIP was not found in the Polish VAT register. Complete a registration request for manual review.',
  frNotFound: 'No public French business record matches this number.',
  establishment: 'The company was found, but this exact establishment was not. Check the SIRET.',
  closed: 'This company or establishment is listed as closed.',
  viesInvalid: 'VIES did not validate this VAT number.',
  viesUnconfirmed: 'VIES could not confirm this VAT number. Verify the number or submit a registration for manual review.',
  viesDown: 'The EU VIES service is not responding. Please try again in a few minutes.',
  several: 'This business number matches several jurisdictions. Submit it for manual review.',
  noLei: 'No matching LEI record was found for this country.',
  noLeiCompany: 'No LEI-linked company matches this number in the selected country. Submit a registration for manual review.',
  tooMany: 'Too many company searches. Please try again later.',
  unavailable: 'Company search is temporarily unavailable.',
};
const EMPTY_FRENCH_PAGE = { results: [], total_results: 0, page: 1, per_page: 1, total_pages: 0 };
const EMPTY_GLEIF_PAGE = { meta: { pagination: { total: 0 } }, data: [] };

function lookup(server, number, headers = {}) {
  return fetch(server.url + FUNCTION + '/company', {
    method: 'POST',
    headers: { apikey: server.key, 'content-type': 'application/json', ...headers },
    body: JSON.stringify({ number }),
  });
}

async function outcome(server, number) {
  const reply = await lookup(server, number);
  return { status: reply.status, body: await reply.json() };
}

describe('company lookup', () => {
  let registries;
  let server;

  before(async () => {
    registries = await start_registry_servers();
    server = await startServer({
      env: {
        ...registries.env,
        CALVORA_AUTH_CONFIRM_EMAIL: 'false',
        CALVORA_REGISTRY_TIMEOUT_SECONDS: String(TIMEOUT_SECONDS),
        CALVORA_REGISTRY_LOOKUP_LIMIT: '1000',
      },
    });
  });
  after(async () => {
    await server?.stop();
    await registries?.stop();
  });

  test('a company found in each registry fills the sign-up fields', async () => {
    const cases = [
      ['912 345 675', { source: FRANCE, legal_name: 'ATELIER NUMERIQUE DU RHONE', city: 'LYON', country: 'FR', tax_number: 'FR65912345675' }],
      ['912 345 675 00025', { source: FRANCE, city: 'NANTES', company_number: '91234567500025' }],
      ['FR65 912345675', { source: FRANCE, legal_name: 'ATELIER NUMERIQUE DU RHONE', tax_number: 'FR65912345675' }],
      ['527-123-45-63', { source: POLAND, city: 'WARSZAWA', postal_code: '00-838', country: 'PL', tax_number: 'PL5271234563' }],
      ['PL 6319876547', { source: POLAND, legal_representative: 'ANNA NOWAK', city: 'KATOWICE' }],
      ['DE136695976', { source: 'EU VIES', country: 'DE', tax_number: 'DE136695976', legal_name: '' }],
      ['9695003XK2M7TQ4R1Z89', { source: 'GLEIF (Global LEI Index)', legal_name: 'ATELIER NUMERIQUE DU RHONE', trade_name: 'ANR STUDIO', country: 'FR' }],
      ['CN91310000MA1FL2X3KP', { source: 'GLEIF (Global LEI Index)', country: 'CN', postal_code: '201203' }],
    ];
    for (const [number, expected] of cases) {
      const { status, body } = await outcome(server, number);
      assert.equal(status, 200, `${number}: ${JSON.stringify(body)}`);
      for (const [key, value] of Object.entries(expected)) assert.equal(body[key], value, `${number} ${key}`);
      for (const value of Object.values(body)) assert.equal(typeof value, 'string', number);
    }
  });

  test('numbers that fail the local checks never reach a registry', async () => {
    const cases = [
      ['404833047', MESSAGES.invalid],
      ['7740001455', MESSAGES.nipChecksum],
      ['PL774000145', MESSAGES.nipLength],
      ['5493001KJTIIGC8Y1R13', MESSAGES.invalid],
      ['FR84404833048', MESSAGES.invalid],
      ['ZZ 123456', 'Enter a valid two-letter country code.'],
    ];
    const before = registries.requests.length;
    for (const [number, message] of cases) {
      assert.deepEqual(await outcome(server, number), { status: 400, body: { error: message } }, number);
    }
    assert.equal(registries.requests.length, before);
  });

  test('a body without a usable number is refused', async () => {
    for (const body of ['{}', '{"number":42}', '[]', JSON.stringify({ number: 'x'.repeat(5000) })]) {
      const reply = await fetch(server.url + FUNCTION + '/company', {
        method: 'POST',
        headers: { apikey: server.key, 'content-type': 'application/json' },
        body,
      });
      assert.equal(reply.status, 400, body);
      assert.deepEqual(await reply.json(), { error: MESSAGES.invalid });
    }
  });

  test('registries that know the number but refuse it give their message', async () => {
    registries.answer('fr', ({ url }) => (url.includes('q=732829320') ? { body: EMPTY_FRENCH_PAGE } : undefined));
    registries.answer('vies', ({ body }) => {
      if (body?.vatNumber === '00743110157') return { body: { countryCode: 'IT', vatNumber: '00743110157', valid: false, name: '---', address: '---' } };
      if (body?.vatNumber === '123456789B01') return { body: { actionSucceed: false, errorWrappers: [{ error: 'MS_MAX_CONCURRENT_REQ' }] } };
      if (body?.vatNumber === '0417497106') return { status: 500, body: { actionSucceed: false, errorWrappers: [{ error: 'MS_UNAVAILABLE', message: 'down' }] } };
      return undefined;
    });
    registries.answer('gleif', ({ url }) => (url.includes('GB') ? { body: EMPTY_GLEIF_PAGE } : undefined));
    try {
      const cases = [
        ['793456120', 422, MESSAGES.closed],
        ['91234567500041', 422, MESSAGES.closed],
        ['50123478500043', 422, MESSAGES.establishment],
        ['732 829 320', 422, MESSAGES.frNotFound],
        ['9512345675', 422, MESSAGES.closed],
        ['1234563218', 422, MESSAGES.nipNotFound],
        ['IT00743110157', 422, MESSAGES.viesInvalid],
        ['NL123456789B01', 503, MESSAGES.viesUnconfirmed],
        ['BE0417497106', 503, MESSAGES.viesUnconfirmed],
        ['US 4763016', 422, MESSAGES.several],
        ['549300INACT1VEXYZ193', 422, MESSAGES.closed],
        ['5299004FIXTUR3T0AA46', 422, MESSAGES.noLei],
        ['GB08123456', 422, MESSAGES.noLeiCompany],
      ];
      for (const [number, status, message] of cases) {
        assert.deepEqual(await outcome(server, number), { status, body: { error: message } }, number);
      }
    } finally {
      for (const name of ['fr', 'vies', 'gleif']) registries.answer(name, null);
    }
  });

  test('a second identical lookup is answered from the cache', async () => {
    const first = await outcome(server, '6319876547');
    const asked = registries.requests.length;
    const again = await outcome(server, '631-987-65-47');
    assert.deepEqual(again, first);
    assert.equal(registries.requests.length, asked, 'no outside call');
  });

  test('an outage is reported as unavailable and is not remembered', async () => {
    registries.answer('pl', () => ({ status: 500, body: { code: 'WL-100', message: 'błąd' } }));
    registries.answer('gleif', () => ({ raw: '<html>not json</html>' }));
    try {
      assert.deepEqual(await outcome(server, '5213290935'), { status: 503, body: { error: MESSAGES.unavailable } });
      assert.deepEqual(await outcome(server, '3003004CNFIXT0CCCC94'), { status: 503, body: { error: MESSAGES.unavailable } });
    } finally {
      registries.answer('pl', null);
      registries.answer('gleif', null);
    }
    const asked = registries.requests.length;
    await outcome(server, '5213290935');
    assert.equal(registries.requests.length, asked + 1, 'asked again once the registry is back');
  });

  test('an oversized registry answer is refused as unavailable', async () => {
    registries.answer('gleif', () => ({ raw: JSON.stringify({ data: 'x'.repeat(2 * 1024 * 1024) }) }));
    try {
      assert.deepEqual(await outcome(server, 'JP 0100-01-008846'), { status: 503, body: { error: MESSAGES.unavailable } });
    } finally {
      registries.answer('gleif', null);
    }
    assert.ok(server.alive());
  });

  test('a registry that hangs times out while other requests are answered promptly', async () => {
    registries.answer('vies', ({ body }) => (body?.countryCode === 'AT' ? 'hang' : undefined));
    const client = makeClient(server);
    const { data } = await client.auth.signUp({ email: uniqueEmail('lookup'), password: GOOD_PASSWORD });
    const headers = { apikey: server.key, authorization: `Bearer ${data.session.access_token}` };
    try {
      const started = Date.now();
      // More hanging lookups than there are handler threads.
      const hanging = ['ATU13585627', 'ATU10223006', 'ATU12011204'].map((number) => outcome(server, number));
      await new Promise((resolve) => setTimeout(resolve, 200));

      const quick = Date.now();
      const me = await fetch(server.url + FUNCTION + '/me', { headers });
      assert.equal(me.status, 200);
      const other = await outcome(server, '5271234563');
      assert.equal(other.status, 200);
      assert.ok(Date.now() - quick < PROMPT_MS, `answered in ${Date.now() - quick} ms`);

      for (const result of await Promise.all(hanging)) {
        assert.deepEqual(result, { status: 503, body: { error: MESSAGES.viesDown } });
      }
      const waited = Date.now() - started;
      assert.ok(waited >= TIMEOUT_SECONDS * 1000 - 100 && waited < TIMEOUT_SECONDS * 1000 + 3000, `waited ${waited} ms`);
    } finally {
      registries.answer('vies', null);
    }
  });

  test('a registry that drips, cuts its answer, streams without end or sends garbage is unavailable', async () => {
    const timers = new Set();
    const every = (ms, fn) => { const t = setInterval(fn, ms); timers.add(t); return t; };
    const faults = {
      // A byte every 300 ms: never idle long, never done.
      drip: (response) => {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.write('{');
        every(300, () => response.write(' '));
      },
      // Promises 10 kB, sends a few bytes and drops the connection.
      cut: (response) => {
        response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': '10000' });
        response.write('{"data": [');
        setTimeout(() => response.socket.destroy(), 50);
      },
      // Chunked, no length, no end: stopped by the size limit.
      endless: (response) => {
        response.writeHead(200, { 'Content-Type': 'application/json' });
        const chunk = `"${'x'.repeat(64 * 1024)}",`;
        response.write('[');
        every(5, () => response.write(chunk));
      },
      garbage: () => ({ raw: Buffer.from([0xff, 0xfe, 0x00, 0x7b, 0x22, 0xc3, 0x28]) }),
    };
    try {
      for (const [name, fault] of Object.entries(faults)) {
        registries.answer('gleif', name === 'garbage' ? fault : () => fault);
        const started = Date.now();
        assert.deepEqual(await outcome(server, 'JP 0100-01-008846'), { status: 503, body: { error: MESSAGES.unavailable } }, name);
        assert.ok(Date.now() - started < TIMEOUT_SECONDS * 1000 + 3000, `${name}: answered in ${Date.now() - started} ms`);
        for (const t of timers) clearInterval(t);
      }
    } finally {
      for (const t of timers) clearInterval(t);
      registries.answer('gleif', null);
    }
    assert.ok(server.alive());
  });

  test('registration keeps what the registry said about the looked-up number', async () => {
    await outcome(server, '912 345 675');
    const client = makeClient(server);
    const { data } = await client.auth.signUp({ email: uniqueEmail('registrant'), password: GOOD_PASSWORD });
    const profile = {
      legal_name: 'Atelier Numérique du Rhône', trade_name: '', address: '12 rue de la République', postal_code: '69002',
      city: 'Lyon', country: 'FR', company_number: '912345675', tax_number: '', legal_representative: '',
      email: 'billing@example.com', phone: '', contact_name: '',
    };
    const reply = await fetch(server.url + FUNCTION + '/register', {
      method: 'POST',
      headers: { apikey: server.key, authorization: `Bearer ${data.session.access_token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ profile, authorized: true, lookup_number: '912345675', lookup_country: 'FR', language: 'fr' }),
    });
    assert.equal(reply.status, 200, await reply.clone().text());
    const [row] = server.sql(`SELECT registry FROM cv_reseller_members WHERE user_id = '${data.user.id}'`);
    assert.deepEqual(JSON.parse(row.registry), {
      source: FRANCE, legal_name: 'ATELIER NUMERIQUE DU RHONE', address: '12 RUE DE LA REPUBLIQUE', postal_code: '69002',
      city: 'LYON', tax_number: 'FR65912345675',
    });
  });

  test('a closed registry server is a registry outage', async () => {
    await registries.close('vies');
    assert.deepEqual(await outcome(server, 'FI20774740'), { status: 503, body: { error: MESSAGES.viesDown } });
    assert.ok(server.alive());
  });
});

describe('company lookup rate limit', () => {
  let registries;
  let server;
  const LIMIT = 3;

  before(async () => {
    registries = await start_registry_servers();
    server = await startServer({ env: { ...registries.env, CALVORA_REGISTRY_LOOKUP_LIMIT: String(LIMIT) } });
  });
  after(async () => {
    await server?.stop();
    await registries?.stop();
  });

  test('searches from one client address are limited', async () => {
    for (let i = 0; i < LIMIT; i += 1) assert.equal((await outcome(server, '912345675')).status, 200);
    assert.deepEqual(await outcome(server, '912345675'), { status: 429, body: { error: MESSAGES.tooMany } });
    assert.deepEqual(await outcome(server, '7740001455'), { status: 429, body: { error: MESSAGES.tooMany } });
  });
});
