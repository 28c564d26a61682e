// The reseller service as the page addresses it: base path, the route index, the
// password-reset function, header names, the error-body field and the time limits.
import { BACKEND_URL } from "./settings";

export const SERVICE_PATH = "/functions/v1/calvora-reseller";
export const SERVICE_BASE = BACKEND_URL + SERVICE_PATH;
export const PASSWORD_RESET_PATH = "/functions/v1/password-reset";
export const PASSWORD_RESET_URL = BACKEND_URL + PASSWORD_RESET_PATH;

export const HEADER_API_KEY = "apikey";
export const HEADER_AUTHORIZATION = "Authorization";
export const HEADER_CONTENT_TYPE = "Content-Type";
export const JSON_CONTENT_TYPE = "application/json";
export const BEARER_PREFIX = "Bearer ";
/** Field of a failed reply's JSON body that carries the message. */
export const ERROR_FIELD = "error";

export type HttpMethod = "GET" | "POST" | "PUT";

export interface RouteEntry {
  readonly path: string;
  readonly methods: readonly HttpMethod[];
  /** The path is followed by an id ("/invoice/" + sale id) or carries a query. */
  readonly suffix?: "id" | "query";
  readonly reply: "json" | "bytes";
  readonly public_call?: boolean;
}

export const ROUTES = {
  me: { path: "/me", methods: ["GET"], reply: "json" },
  register: { path: "/register", methods: ["POST"], reply: "json" },
  company: { path: "/company", methods: ["POST"], reply: "json", public_call: true },
  profile: { path: "/profile", methods: ["PUT"], reply: "json" },
  quote: { path: "/quote", methods: ["POST"], reply: "json" },
  proof: { path: "/proof", methods: ["POST"], reply: "json" },
  proof_file: { path: "/proof/", methods: ["GET"], suffix: "id", reply: "bytes" },
  activate: { path: "/activate", methods: ["POST"], reply: "json" },
  sales: { path: "/sales", methods: ["GET"], suffix: "query", reply: "json" },
  statement: { path: "/statement", methods: ["GET"], suffix: "query", reply: "bytes" },
  invoice: { path: "/invoice/", methods: ["GET"], suffix: "id", reply: "bytes" },
  payment: { path: "/payment", methods: ["PUT"], reply: "json" },
  partners: { path: "/partners", methods: ["GET", "PUT"], reply: "json" },
  partner_credit: { path: "/partners/credit", methods: ["PUT"], reply: "json" },
  notifications: { path: "/notifications", methods: ["GET"], reply: "json" },
  notifications_retry: { path: "/notifications/retry", methods: ["POST"], reply: "json" },
  calvora_download: { path: "/calvora-download", methods: ["GET"], reply: "json" },
} as const satisfies Record<string, RouteEntry>;

/** An activation waits for the licence server and the invoice, hence its longer limit. */
export const ACTIVATE_TIMEOUT_MS = 120_000;
export const DEFAULT_TIMEOUT_MS = 45_000;

export function request_timeout_ms(path: string): number {
  return path === ROUTES.activate.path ? ACTIVATE_TIMEOUT_MS : DEFAULT_TIMEOUT_MS;
}
