// What the update journeys start from: the built programs, the real backend, and for each
// shell start a temporary folder of its own (where the update folder goes) and a recording
// installer runner.
import { existsSync, mkdirSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

import { backend_for_journeys } from "../../onboarding/lib/backend.mjs";
import { createRecordingLauncher } from "../../shell/lib/recording_launcher.mjs";
import { scratchFolder } from "../../shell/lib/shell.mjs";
import { DEV_KEY, RELEASE_BIN } from "./release.mjs";

export const SHELL_BIN = process.env.CALVORA_RESELLER_BIN;
export const SHELL_BACKEND_PORT = 54321;  // the shell's built-in backend address (development default)
export const FAILED_TOAST = "Update failed: you can continue with this version.";

function port_free(port) {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once("error", () => resolve(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => resolve(true)));
  });
}

/** { backend } or { skip: reason }; the backend listens on `backend_port` (any free port when absent). */
export async function update_preconditions({ backend_port } = {}) {
  for (const [name, value] of [["CALVORA_RESELLER_BIN", SHELL_BIN], ["CALVORA_RELEASE_BIN", RELEASE_BIN],
    ["CALVORA_UPDATE_DEV_KEY", DEV_KEY]]) {
    if (!value || !existsSync(value)) return { skip: `${name} must name the built file (got ${value ?? "nothing"})` };
  }
  if (!(await port_free(SHELL_BACKEND_PORT))) {
    return { skip: `127.0.0.1:${SHELL_BACKEND_PORT} is in use: the shell reaches its backend only there` };
  }
  return backend_for_journeys({ port: backend_port });
}

/** A shell start's own temporary folder and installer runner, and the environment naming them. */
export function surroundings(name) {
  const home = scratchFolder(`update-${name}`);
  const temporary = join(home, "tmp");
  mkdirSync(temporary, { recursive: true });
  const runner = createRecordingLauncher(home);
  return { home, temporary, runner, extra: { TMPDIR: temporary, CALVORA_INSTALLER_RUNNER: runner.program } };
}
