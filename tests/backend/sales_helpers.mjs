// Shared by the sales tests and the benchmark: a server with an administrator
// and test hooks, approved resellers, receipts and activation bodies.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { startServer, makeDataDir, BACKEND_BIN, commandEnv, ON_POSTGRES } from './server.mjs';
import { makeClient, uniqueEmail, GOOD_PASSWORD } from './client.mjs';

export const ADMIN_EMAIL = 'sales.admin@example.com';
export const FUNCTION = '/functions/v1/calvora-reseller';

export async function startSalesServer({ env = {}, dataDir, postgres = ON_POSTGRES } = {}) {
  const dir = dataDir ?? (await makeDataDir());
  if (!dataDir) {
    execFileSync(BACKEND_BIN, ['admin', 'create', '--email', ADMIN_EMAIL, '--data', dir], {
      env: commandEnv(dir, postgres),
      input: `${GOOD_PASSWORD}\n`,
      stdio: ['pipe', 'ignore', 'pipe'],
    });
  }
  return startServer({ dataDir: dir, postgres, env: { CALVORA_TEST_HOOKS: '1', CALVORA_AUTH_CONFIRM_EMAIL: 'false', ...env } });
}

export async function signIn(server, email, password = GOOD_PASSWORD) {
  const client = makeClient(server);
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { client, token: data.session.access_token, userId: data.user.id, email };
}

export const adminSession = (server) => signIn(server, ADMIN_EMAIL);

export function profile(name = 'Garage Dupont SARL') {
  return {
    legal_name: name, trade_name: '', address: '1 rue de la Paix', postal_code: '75002', city: 'Paris',
    country: 'FR', company_number: '55203253400646', tax_number: 'FR40552032534', legal_representative: '',
    email: 'billing@dupont.example', phone: '', contact_name: '',
  };
}

// A registered reseller, then approved as the review desk would (status, tax mode, terms).
export async function makeReseller(server, { status = 'active', taxMode = 'france_vat', creditLimit = 300000 } = {}) {
  const email = uniqueEmail('reseller');
  const signup = makeClient(server);
  const { error } = await signup.auth.signUp({ email, password: GOOD_PASSWORD });
  if (error) throw error;
  const session = await signIn(server, email);
  const reply = await call(server, session.token, 'POST', '/register', { profile: profile(), authorized: true, language: 'en' });
  if (reply.status !== 200) throw new Error(`register failed: ${JSON.stringify(reply.json)}`);
  const tax = taxMode === null ? 'NULL' : `'${taxMode}'`;
  server.sql(`UPDATE cv_reseller_members SET status='${status}', tax_mode=${tax}, credit_limit_cents=${creditLimit}
              WHERE user_id='${session.userId}'`);
  return session;
}

export async function call(server, token, method, path, body) {
  const headers = { apikey: server.key };
  if (token) headers.authorization = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const response = await fetch(server.url + FUNCTION + path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
  });
  const type = response.headers.get('content-type') ?? '';
  const bytes = Buffer.from(await response.arrayBuffer());
  return { status: response.status, type, bytes, json: type.includes('json') ? JSON.parse(bytes.toString('utf8')) : null };
}

let proofCounter = 0;
// A small genuine-looking PDF, different every time (receipts are refused twice).
export function pdfBytes(tag = '') {
  proofCounter += 1;
  return Buffer.from(`%PDF-1.4\n% receipt ${process.pid} ${Date.now()} ${proofCounter} ${tag}\n%%EOF\n`);
}

export async function uploadProof(server, token, bytes = pdfBytes(), name = 'receipt.pdf', type = 'application/pdf') {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type }), name);
  const response = await fetch(`${server.url}${FUNCTION}/proof`, {
    method: 'POST', headers: { apikey: server.key, authorization: `Bearer ${token}` }, body: form,
  });
  return { status: response.status, json: await response.json() };
}

export const today = () => new Date().toISOString().slice(0, 10);

export async function quote(server, token, { email, kind = 'new', plan = 'start' }) {
  return call(server, token, 'POST', '/quote', { email, kind, plan });
}

// Everything the page sends: a quote and a receipt first, then the request.
export async function prepareActivation(server, reseller, { email = uniqueEmail('customer'), kind = 'new', plan = 'start' } = {}) {
  const q = await quote(server, reseller.token, { email, kind, plan });
  if (q.status !== 200) throw Object.assign(new Error(`quote failed: ${JSON.stringify(q.json)}`), { status: q.status });
  const proof = await uploadProof(server, reseller.token);
  if (proof.status !== 200) throw Object.assign(new Error(`proof failed: ${JSON.stringify(proof.json)}`), { status: proof.status });
  return {
    id: randomUUID(), first_name: 'Marie', last_name: 'Curie', email, kind, plan, proof_id: proof.json.proof.id,
    transfer_date: today(), transfer_cents: q.json.pricing.total_cents, attested: true, terms_version: '2025-01',
    language: 'en',
  };
}

export const activate = (server, token, body) => call(server, token, 'POST', '/activate', body);
