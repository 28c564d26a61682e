// Command calls made from the page, started now and collected later, so that
// a journey can answer a dialog while the call is pending.
import { waitFor } from "./processes.mjs";

let nextCall = 0;
export const CALL_OUTCOME_TIMEOUT_MS = 60_000;

// `payloadScript`: a JavaScript expression evaluated in the page (so large
// payloads are built there, not sent through the driver).
export async function startCall(session, name, payloadScript) {
  const id = `call${nextCall++}`;
  await session.execute(`
    window.__journeyCalls ??= {};
    const payload = ${payloadScript};
    window.__journeyCalls[${JSON.stringify(id)}] = null;
    shellBridge.invoke(${JSON.stringify(name)}, payload).then(
      (value) => { window.__journeyCalls[${JSON.stringify(id)}] = { resolved: true, value }; },
      (error) => { window.__journeyCalls[${JSON.stringify(id)}] = { resolved: false, error, type: typeof error }; });`);
  return id;
}

// {resolved: true, value} or {resolved: false, error, type}.
export function outcome(session, id, timeoutMs = CALL_OUTCOME_TIMEOUT_MS) {
  return waitFor(`the outcome of ${id}`,
    () => session.execute(`return window.__journeyCalls[${JSON.stringify(id)}];`), timeoutMs);
}

export async function call(session, name, payloadScript, timeoutMs) {
  return outcome(session, await startCall(session, name, payloadScript), timeoutMs);
}
