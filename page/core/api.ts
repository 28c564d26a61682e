// api_request: the one way the page calls the reseller service. It adds the publishable key
// and the session's bearer token, encodes the body, applies the route's time limit and turns
// a failed reply into an error whose message is ready for display.
import { localize, translate_error } from "../i18n/index";
import { backend } from "./backend";
import {
  BEARER_PREFIX, ERROR_FIELD, HEADER_API_KEY, HEADER_AUTHORIZATION, HEADER_CONTENT_TYPE, JSON_CONTENT_TYPE,
  request_timeout_ms, SERVICE_BASE, type HttpMethod,
} from "./routes";
import { PUBLISHABLE_KEY } from "./settings";
import { state } from "./state";

export interface ApiOptions {
  method?: HttpMethod;
  /** A JSON-serialisable value, or form data for uploads. */
  body?: unknown;
  /** Return the reply's bytes instead of parsing JSON. */
  binary?: boolean;
  /**
   * Hand the reply's text over piece by piece as it arrives instead of returning it; the next
   * piece waits for the promise this returns.
   */
  on_text?: (piece: string) => void | Promise<void>;
  /** Send without the session: the call neither reads nor changes the stored session. */
  publicCall?: boolean;
}

/** A reply outside 200 to 299; the message is already in the current language. */
export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

// The platform's own wording for an aborted fetch, which the catalogue translates.
const TIMEOUT_MESSAGE = "The operation was aborted due to timeout";

function timeout_reason(): Error {
  return typeof DOMException === "function"
    ? new DOMException(TIMEOUT_MESSAGE, "TimeoutError")
    : Object.assign(new Error(TIMEOUT_MESSAGE), { name: "TimeoutError" });
}

async function session_headers(headers: Record<string, string>): Promise<void> {
  const { data } = await backend().auth.getSession();
  state.session = data.session ?? null;
  if (state.session) headers[HEADER_AUTHORIZATION] = BEARER_PREFIX + state.session.access_token;
}

function encode_body(body: unknown, headers: Record<string, string>): BodyInit | undefined {
  if (body === undefined) return undefined;
  // The platform writes the multipart content type with its boundary itself.
  if (typeof FormData !== "undefined" && body instanceof FormData) return body;
  headers[HEADER_CONTENT_TYPE] = JSON_CONTENT_TYPE;
  return JSON.stringify(body);
}

async function failure_of(response: Response): Promise<ApiError> {
  let message: unknown;
  try {
    const parsed: unknown = await response.json();
    if (parsed && typeof parsed === "object") message = (parsed as Record<string, unknown>)[ERROR_FIELD];
  } catch {
    // An HTML error page or an empty body: the status code speaks instead.
  }
  if (message !== undefined && message !== null && message !== "") {
    return new ApiError(translate_error(message), response.status);
  }
  return new ApiError(`${localize("Serveur indisponible", "Server unavailable")} (${response.status})`, response.status);
}

async function read_text(response: Response, on_text: (piece: string) => void | Promise<void>): Promise<void> {
  const reader = response.body?.getReader();
  if (!reader) {
    await on_text(await response.text());
    return;
  }
  const decoder = new TextDecoder();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      // A character split between two chunks is held back by the decoder until its end arrives.
      const piece = done ? decoder.decode() : decoder.decode(value, { stream: true });
      if (piece !== "") await on_text(piece);
      if (done) return;
    }
  } catch (error) {
    // The rest of the reply is not wanted once a piece was refused.
    void reader.cancel().catch(() => {});
    throw error;
  }
}

export function api_request(path: string, options: ApiOptions & { binary: true }): Promise<Uint8Array>;
export function api_request(path: string, options: ApiOptions & { on_text: NonNullable<ApiOptions["on_text"]> }): Promise<void>;
export function api_request<T = unknown>(path: string, options?: ApiOptions): Promise<T>;
export async function api_request(path: string, options: ApiOptions = {}): Promise<unknown> {
  const headers: Record<string, string> = { [HEADER_API_KEY]: PUBLISHABLE_KEY };
  if (!options.publicCall) await session_headers(headers);
  const body = encode_body(options.body, headers);

  const controller = new AbortController();
  // The timer covers the reading of the body too: a reply that stalls half-way is as dead as none.
  const timer = setTimeout(() => controller.abort(timeout_reason()), request_timeout_ms(path));
  try {
    const response = await fetch(SERVICE_BASE + path, {
      method: options.method ?? "GET",
      headers,
      body,
      signal: controller.signal,
    });
    if (!response.ok) throw await failure_of(response);
    if (options.binary) return new Uint8Array(await response.arrayBuffer());
    if (options.on_text) return await read_text(response, options.on_text);
    return await response.json();
  } finally {
    clearTimeout(timer);
  }
}
