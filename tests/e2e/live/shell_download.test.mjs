// "Download Calvora" inside the real shell under Xvfb: an active reseller's Software & demo
// screen asks the real backend for the signed link and the shell's open_external hands it to
// the (recording) browser, byte for byte. The shell's page talks to the backend address it was
// built with, so this journey needs that port (run it under the shell lock).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { waitFor } from "../shell/lib/processes.mjs";
import { createRecordingLauncher } from "../shell/lib/recording_launcher.mjs";
import { scratchFolder, startShell } from "../shell/lib/shell.mjs";
import { startDisplay } from "../shell/lib/xvfb.mjs";
import { access_token, approve_reseller, create_admin, registration_of } from "../onboarding/lib/accounts.mjs";
import { backend_for_journeys, PUBLISHABLE_KEY } from "../onboarding/lib/backend.mjs";
import { profile_of } from "./lib/world.mjs";

const SHELL_BIN = process.env.CALVORA_RESELLER_BIN;
const SHELL_BACKEND_URL = new URL(process.env.CALVORA_SHELL_BACKEND_URL ?? "http://127.0.0.1:54321");
const START_TIMEOUT_MS = 90_000;
const STEP_TIMEOUT_MS = 30_000;
const INSTALLER = "Calvora Setup 2.4.1.exe";
const ADMIN = { email: "desk@calvora.test", password: "review desk password" };
const SELLER = { email: "atelier@garage-soleil.fr", password: "correct horse battery staple" };

function port_free(port, host) {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once("error", () => resolve(false));
    probe.listen(port, host, () => probe.close(() => resolve(true)));
  });
}

async function preconditions() {
  if (!SHELL_BIN) return { skip: "CALVORA_RESELLER_BIN is not set: this journey needs the built shell" };
  if (!existsSync(SHELL_BIN)) return { skip: `CALVORA_RESELLER_BIN names no file: ${SHELL_BIN}` };
  if (!process.env.CALVORA_BACKEND_BIN) return { skip: "CALVORA_BACKEND_BIN is not set: this journey needs the real calvora-backend" };
  if (!(await port_free(Number(SHELL_BACKEND_URL.port), SHELL_BACKEND_URL.hostname))) {
    return { skip: `${SHELL_BACKEND_URL.host} is in use: the shell's page can reach the backend only there` };
  }
  return backend_for_journeys({ port: Number(SHELL_BACKEND_URL.port), env: { CALVORA_AUTH_CONFIRM_EMAIL: "false" } });
}

const { backend, skip } = await preconditions();

async function auth(path, body) {
  const response = await fetch(`${backend.url}/auth/v1${path}`, {
    method: "POST",
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${PUBLISHABLE_KEY}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.clone().text());
  return response.json();
}

describe("product download inside the shell", { skip: skip ?? false }, () => {
  let screen;
  let shell;
  let launcher;

  before(async () => {
    create_admin(backend, ADMIN.email, ADMIN.password);
    const installer = join(scratchFolder("installer"), "installer.exe");
    writeFileSync(installer, "MZ installer bytes");
    const put = spawnSync(backend.bin, ["storage", "put", "calvora", `update new calvora/${INSTALLER}`, installer, "--data", backend.data],
      { encoding: "utf8", timeout: 30_000 });
    assert.equal(put.status, 0, put.stderr);
    await auth("/signup", { email: SELLER.email, password: SELLER.password });
    const token = await access_token(backend, SELLER.email, SELLER.password);
    const registered = await backend.service("POST", "/register", { token, body: registration_of(profile_of("Garage Soleil")) });
    assert.equal(registered.status, 200, registered.text);
    await approve_reseller(backend, await access_token(backend, ADMIN.email, ADMIN.password), "Garage Soleil");
    const home = scratchFolder("download");
    launcher = createRecordingLauncher(home);
    screen = await startDisplay(1380, 900);
    shell = await startShell({ display: screen.display, home, extra: { CALVORA_SHELL_TEST_LAUNCHER: launcher.program } });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await shell?.close();
    await screen?.stop();
    await backend?.stop();
  });

  it("hands the service's signed link to open_external", { timeout: 120_000 }, async () => {
    const { session } = shell;
    await waitFor("the sign-in form", () => session.execute("return document.querySelector('form#login') !== null;"), STEP_TIMEOUT_MS);
    await session.execute(
      `const form = document.querySelector('form#login');
       form.querySelector('input[name="email"]').value = arguments[0];
       form.querySelector('input[name="password"]').value = arguments[1];
       form.requestSubmit();
       return true;`,
      SELLER.email, SELLER.password,
    );
    await waitFor("the workspace", () => session.execute("return document.querySelector('.nav [data-nav=\"software\"]') !== null;"), STEP_TIMEOUT_MS);
    await session.execute("document.querySelector('.nav [data-nav=\"software\"]').click(); return true;");
    await waitFor("the download button", () => session.execute("return document.getElementById('download-calvora') !== null;"), STEP_TIMEOUT_MS);
    await session.execute("document.getElementById('download-calvora').click(); return true;");
    const launches = await waitFor("the browser to be started", () => launcher.launches().length > 0 && launcher.launches(), STEP_TIMEOUT_MS);
    assert.equal(launches.length, 1);
    assert.equal(launches[0].length, 1);
    const link = new URL(launches[0][0]);
    assert.equal(link.origin, SHELL_BACKEND_URL.origin);
    assert.equal(decodeURIComponent(link.pathname), `/storage/v1/object/sign/calvora/update new calvora/${INSTALLER}`);
    assert.ok(link.searchParams.get("token"), launches[0][0]);
    const toast = await waitFor("the toast", () => session.execute(
      "return Array.from(document.querySelectorAll('#toasts .toast')).map((t) => t.textContent).join('|') || null;"), STEP_TIMEOUT_MS);
    assert.match(toast, /The Calvora download is opening in your browser\./);
    const downloaded = await fetch(launches[0][0]);
    assert.equal(downloaded.status, 200);
    assert.equal(await downloaded.text(), "MZ installer bytes");
  });
});
