// The sign-in that registers automatically, once inside the real shell under Xvfb: the embedded
// page signs in against the real backend, submits the registration kept at sign-up and shows
// the pending status screen. The shell's page talks to the backend address it was built with.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { createServer } from "node:net";
import { after, before, describe, it } from "node:test";

import { waitFor } from "../shell/lib/processes.mjs";
import { scratchFolder, startShell } from "../shell/lib/shell.mjs";
import { startDisplay } from "../shell/lib/xvfb.mjs";
import { confirmed_account, registration_of } from "./lib/accounts.mjs";
import { backend_for_journeys } from "./lib/backend.mjs";

const SHELL_BIN = process.env.CALVORA_RESELLER_BIN;
// The development default of the shell's build setting CALVORA_BACKEND_URL.
const SHELL_BACKEND_URL = new URL(process.env.CALVORA_SHELL_BACKEND_URL ?? "http://127.0.0.1:54321");
const START_TIMEOUT_MS = 90_000;
const FRAME_TIMEOUT_MS = 30_000;

const ACCOUNT = { email: "atelier@garage-lumiere.fr", password: "correct horse battery staple" };
const PROFILE = {
  legal_name: "Garage Lumière SARL", trade_name: "Garage Lumière", address: "3 rue des Lilas", postal_code: "69003",
  city: "Lyon", country: "FR", company_number: "912345675", tax_number: "", legal_representative: "",
  email: "billing@garage-lumiere.fr", phone: "", contact_name: "",
};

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
  const port = Number(SHELL_BACKEND_URL.port);
  if (!(await port_free(port, SHELL_BACKEND_URL.hostname))) {
    return { skip: `${SHELL_BACKEND_URL.host} is in use: the shell's page can reach the backend only there` };
  }
  return backend_for_journeys({ port });
}

const { backend, skip } = await preconditions();

describe("sign-in inside the shell", { skip: skip ?? false }, () => {
  let screen;
  let shell;

  before(async () => {
    await confirmed_account(backend, ACCOUNT.email, ACCOUNT.password, registration_of(PROFILE));
    screen = await startDisplay(1380, 900);
    shell = await startShell({ display: screen.display, home: scratchFolder("onboarding") });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await shell?.close();
    await screen?.stop();
    await backend?.stop();
  });

  it("signs in, registers the kept request and shows the pending status screen", async () => {
    const { session } = shell;
    await waitFor("the sign-in form", () => session.execute("return document.querySelector('form#login') !== null;"), FRAME_TIMEOUT_MS);
    await session.execute(
      `const form = document.querySelector('form#login');
       form.querySelector('input[name="email"]').value = arguments[0];
       form.querySelector('input[name="password"]').value = arguments[1];
       form.requestSubmit();
       return true;`,
      ACCOUNT.email, ACCOUNT.password,
    );
    const heading = await waitFor("the pending status screen", () => session.execute(
      "return (document.querySelector('.shell #content .account-status h2')?.textContent ?? document.getElementById('auth-error')?.textContent) || null;"),
    FRAME_TIMEOUT_MS);
    assert.equal(heading, "Registration received");
    assert.equal(await session.execute("return document.querySelector('.topbar .badge')?.textContent;"), "Under review");
    assert.equal(await session.execute("return document.querySelector('.sidebar .account strong')?.textContent;"), "Garage Lumière");
  });
});
