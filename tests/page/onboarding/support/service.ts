// Test support for the onboarding flows: a fake reseller service behind a stubbed fetch, and a
// fake auth service behind the backend client.
//   fake_service(routes)  answers "METHOD /route" (and the password-reset function), records calls
//   fake_auth(options)    getSession, signInWithPassword, signUp, signOut, onAuthStateChange
//   json(status, body), hanging, network_failure(message)  reply builders
import type { Session, SupabaseClient } from "@supabase/supabase-js";
import { vi } from "vitest";
import { use_backend } from "../../../../page/core/backend";
import { PASSWORD_RESET_URL, SERVICE_BASE } from "../../../../page/core/routes";

export interface RecordedCall {
  /** "METHOD /route?query", or "POST password-reset". */
  key: string;
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  signal: AbortSignal | null;
}

export type Reply = Response | Promise<Response>;
export type Route = Reply | ((call: RecordedCall) => Reply);

export const RESET_KEY = "POST password-reset";

export function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

/** The platform's failure when the server cannot be reached; made at call time, never left unhandled. */
export function network_failure(message = "Failed to fetch"): Route {
  return () => Promise.reject(new TypeError(message));
}

/** A reply that never comes: it ends only when the request's signal aborts it. */
export function hanging(call: RecordedCall): Promise<Response> {
  return new Promise((_, reject) => {
    call.signal?.addEventListener("abort", () => reject(call.signal?.reason));
  });
}

function parsed_body(body: unknown): unknown {
  if (typeof body !== "string") return body;
  try {
    return JSON.parse(body);
  } catch {
    return body;
  }
}

export interface FakeService {
  calls: RecordedCall[];
  /** The calls whose key starts with the given text ("POST /company"). */
  calls_to(prefix: string): RecordedCall[];
  routes: Map<string, Route>;
}

/** Unknown routes answer as the service does: 404 "Route not found.". */
export function fake_service(routes: Record<string, Route> = {}): FakeService {
  const table = new Map<string, Route>(Object.entries(routes));
  const calls: RecordedCall[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const method = init.method ?? "GET";
    const path = url.startsWith(SERVICE_BASE) ? url.slice(SERVICE_BASE.length) : url;
    const key = url === PASSWORD_RESET_URL ? RESET_KEY : `${method} ${path}`;
    const call: RecordedCall = {
      key,
      path,
      method,
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: parsed_body(init.body),
      signal: init.signal ?? null,
    };
    calls.push(call);
    const route = table.get(key) ?? table.get(key.split("?")[0] ?? key);
    if (route === undefined) return json(404, { error: "Route not found." });
    const reply = typeof route === "function" ? route(call) : route;
    // A stored reply answers every call to its route with a body of its own.
    return reply instanceof Response ? reply.clone() : reply;
  });
  vi.stubGlobal("fetch", fetch);
  return { calls, routes: table, calls_to: (prefix) => calls.filter((call) => call.key.startsWith(prefix)) };
}

export function session_of(email: string, metadata: Record<string, unknown> = {}, token = "access-token-1"): Session {
  return {
    access_token: token,
    refresh_token: "refresh-1",
    expires_in: 3600,
    token_type: "bearer",
    user: { id: "user-1", email, user_metadata: metadata, app_metadata: {}, aud: "authenticated", created_at: "" },
  } as unknown as Session;
}

export interface FakeAuthOptions {
  session?: Session | null;
  /** What signInWithPassword answers: a session, or an error message. */
  sign_in?: Session | string;
  /** What signUp answers: a session, null when the address must be confirmed, or an error message. */
  sign_up?: Session | null | string;
}

export interface FakeAuth {
  client: SupabaseClient;
  current: { session: Session | null };
  get_session: ReturnType<typeof vi.fn>;
  sign_in: ReturnType<typeof vi.fn>;
  sign_up: ReturnType<typeof vi.fn>;
  sign_out: ReturnType<typeof vi.fn>;
}

function auth_error(message: string) {
  return Object.assign(new Error(message), { name: "AuthApiError", status: 400 });
}

export function fake_auth(options: FakeAuthOptions = {}): FakeAuth {
  const current = { session: options.session ?? null };
  const get_session = vi.fn(async () => ({ data: { session: current.session }, error: null }));
  const sign_in = vi.fn(async () => {
    const answer = options.sign_in;
    if (typeof answer === "string" || answer === undefined) {
      return { data: { session: null, user: null }, error: auth_error(answer ?? "Invalid login credentials") };
    }
    current.session = answer;
    return { data: { session: answer, user: answer.user }, error: null };
  });
  const sign_up = vi.fn(async () => {
    const answer = options.sign_up;
    if (typeof answer === "string") return { data: { session: null, user: null }, error: auth_error(answer) };
    current.session = answer ?? null;
    return { data: { session: answer ?? null, user: { id: "user-1" } }, error: null };
  });
  const sign_out = vi.fn(async () => {
    current.session = null;
    return { error: null };
  });
  const client = {
    auth: {
      getSession: get_session,
      signInWithPassword: sign_in,
      signUp: sign_up,
      signOut: sign_out,
      onAuthStateChange: vi.fn(() => ({ data: { subscription: { unsubscribe: () => {} } } })),
    },
    removeChannel: vi.fn(async () => "ok"),
  } as unknown as SupabaseClient;
  use_backend(client);
  return { client, current, get_session, sign_in, sign_up, sign_out };
}

/** Lets pending promise callbacks run (fetch replies, awaited service calls). */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
