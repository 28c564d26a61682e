// "Download invoice PDF" inside the real shell under Xvfb: the sales screen's invoice button
// reaches save_document, the save dialog is answered as a user answers it, and the file written
// is the invoice PDF. The shell's page reaches the backend only at the address it was built
// with, so this journey needs that port free.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { waitFor } from "../shell/lib/processes.mjs";
import { sale_through_service, sales_world } from "./lib/world.mjs";

const SHELL_BIN = process.env.CALVORA_RESELLER_BIN;
const SHELL_BACKEND_URL = new URL(process.env.CALVORA_SHELL_BACKEND_URL ?? "http://127.0.0.1:54321");
const STEP_TIMEOUT_MS = 30_000;
const SAVE_TIMEOUT_MS = 60_000;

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
  if (!(await port_free(Number(SHELL_BACKEND_URL.port), SHELL_BACKEND_URL.hostname))) {
    return { skip: `${SHELL_BACKEND_URL.host} is in use: the shell's page can reach the backend only there` };
  }
  return sales_world({ port: Number(SHELL_BACKEND_URL.port) });
}

const { world, skip } = await preconditions();

describe("the invoice inside the shell", { skip: skip ?? false }, () => {
  let screen;
  let shell;
  let sale;
  let dialogs;

  before(async () => {
    const token = await world.token(world.reseller);
    ({ result: { sale } } = await sale_through_service(world, token, { email: "irene.joliot@atelier-client.fr" }));
    const { scratchFolder, startShell } = await import("../shell/lib/shell.mjs");
    const { startDisplay } = await import("../shell/lib/xvfb.mjs");
    dialogs = await import("../shell/lib/save_dialog.mjs");
    screen = await startDisplay(1380, 900);
    shell = await startShell({ display: screen.display, home: scratchFolder("sales-shell") });
    shell.target = join(scratchFolder("sales-saves"), "invoice.pdf");
  }, { timeout: 120_000 });

  after(async () => {
    await shell?.close();
    await screen?.stop();
    await world?.stop();
  });

  it("saves the invoice PDF where the user chooses", { timeout: 180_000 }, async () => {
    const run = (script, ...args) => shell.session.execute(script, ...args);
    await waitFor("the sign-in form", () => run("return document.querySelector('form#login') !== null;"), STEP_TIMEOUT_MS);
    await run(`const form = document.querySelector('form#login');
      form.querySelector('input[name="email"]').value = arguments[0];
      form.querySelector('input[name="password"]').value = arguments[1];
      form.requestSubmit();`, world.reseller.email, world.reseller.password);
    await waitFor("the workspace", () => run(`return !!document.querySelector('.sidebar [data-nav="sales"]');`), STEP_TIMEOUT_MS);
    await run(`document.querySelector('.sidebar [data-nav="sales"]').click();`);
    await waitFor("the sales table", () => run(`return !!document.querySelector('[data-invoice="${sale.id}"]');`), STEP_TIMEOUT_MS);
    await run(`document.querySelector('[data-invoice="${sale.id}"]').click();`);
    const dialog = await dialogs.waitForDialog(shell);
    await dialogs.saveAs(shell, dialog, shell.target);
    await dialogs.waitForDialogsClosed(shell);
    await waitFor("the saved notice", () => run(`return document.querySelector('#toasts')?.textContent.includes('Document saved.');`), SAVE_TIMEOUT_MS);

    const bytes = readFileSync(shell.target);
    assert.equal(bytes.subarray(0, 5).toString("latin1"), "%PDF-");
    const text = spawnSync("pdftotext", [shell.target, "-"], { encoding: "utf8" });
    assert.equal(text.status, 0, text.stderr);
    assert.ok(text.stdout.includes(sale.invoice_no), `the saved PDF is invoice ${sale.invoice_no}`);
  });
});
