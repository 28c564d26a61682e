// A small W3C WebDriver client over fetch. Every call has its own deadline:
// WebKitWebDriver can hang (for instance when the binary it starts never
// offers automation), and a hung call must fail the journey, not stall it.
// Above the scripts' own timeout (set by the journeys), so that a slow script
// fails with the driver's error; one call may build a 40 MiB payload.
export const CALL_TIMEOUT_MS = 90_000;
// Ending a session whose browser is already gone.
const DELETE_TIMEOUT_MS = 10_000;
export const SESSION_TIMEOUT_MS = 60_000;

export class WebDriverError extends Error {}

async function call(base, method, path, body, timeoutMs = CALL_TIMEOUT_MS) {
  let response;
  try {
    response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    throw new WebDriverError(`${method} ${path}: ${error.name === "TimeoutError" ? `no answer in ${timeoutMs} ms` : error.message}`);
  }
  const text = await response.text();
  let reply;
  try {
    reply = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}: HTTP ${response.status}, not JSON: ${text.slice(0, 200)}`);
  }
  if (!response.ok) {
    const { error, message } = reply.value ?? {};
    throw new WebDriverError(`${method} ${path}: ${error ?? response.status}: ${message ?? text.slice(0, 200)}`);
  }
  return reply.value;
}

export async function driverReady(port) {
  try {
    const status = await call(`http://127.0.0.1:${port}`, "GET", "/status", undefined, 2_000);
    return status?.ready === true;
  } catch {
    return false;
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(port, binary) {
    const base = `http://127.0.0.1:${port}`;
    const value = await call(base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
    }, SESSION_TIMEOUT_MS);
    return new Session(base, value.sessionId, value.capabilities);
  }

  request(method, path, body, timeoutMs) {
    return call(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  // Runs `script` as a function body with `args`; returns its JSON-able result.
  execute(script, ...args) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  // The last argument of the script is the callback that ends it.
  executeAsync(script, ...args) {
    return this.request("POST", "/execute/async", { script, args });
  }

  // An async function body: its awaited value is the result, a throw fails the call.
  evaluate(body, ...args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
      ...args,
    ).then((outcome) => {
      if (!outcome?.ok) throw new WebDriverError(`script failed: ${outcome?.error}`);
      return outcome.value;
    });
  }

  setScriptTimeout(ms) {
    return this.request("POST", "/timeouts", { script: ms });
  }

  url() {
    return this.request("GET", "/url");
  }

  delete() {
    return call(this.base, "DELETE", `/session/${this.id}`, undefined, DELETE_TIMEOUT_MS);
  }
}
