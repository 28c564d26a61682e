// The native commands through shellBridge: refusals, save_document answered
// in the real save dialog, open_external handing a link to a (recording)
// browser.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, afterEach, before, describe, test } from "node:test";

import { call, outcome, startCall } from "../lib/calls.mjs";
import { waitFor } from "../lib/processes.mjs";
import { createRecordingLauncher } from "../lib/recording_launcher.mjs";
import {
  cancel, dismissDialogs, openDialogs, pastedText, saveAs, waitForDialog, waitForDialogsClosed, waitForReplaceQuestion,
} from "../lib/save_dialog.mjs";
import { scratchFolder, startShell } from "../lib/shell.mjs";
import { startDisplay } from "../lib/xvfb.mjs";

const JOURNEY_TIMEOUT_MS = 60_000;
const LARGE_JOURNEY_TIMEOUT_MS = 180_000;
const START_TIMEOUT_MS = 90_000;
const LAUNCH_TIMEOUT_MS = 10_000;
// Long enough for a dialog that was (wrongly) asked for to map.
const NO_DIALOG_SETTLE_MS = 1_500;

const MAX_DOCUMENT_BYTES = 41_943_040;
const BACKEND_URL = "http://127.0.0.1:54321";
const LINK_PREFIX = `${BACKEND_URL}/storage/v1/object/sign/calvora/update%20new%20calvora/`;
const GOOD_LINK = `${LINK_PREFIX}Calvora.exe?token=abc`;

// A page-side expression for `count` bytes, built as a Uint8Array and handed
// over as the plain array of numbers the command takes.
const bytesOf = (count) => `Array.from(new Uint8Array(${count}))`;

describe("native commands", () => {
  let screen;
  let shell;
  let launcher;
  let saves;

  before(async () => {
    const home = scratchFolder("commands");
    saves = scratchFolder("saves");
    launcher = createRecordingLauncher(home);
    screen = await startDisplay(1920, 1080);
    shell = await startShell({
      display: screen.display,
      home,
      extra: { CALVORA_SHELL_TEST_LAUNCHER: launcher.program },
    });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await shell?.close();
    await screen?.stop();
  });

  describe("refused calls", () => {
    const refusals = [
      ["an unknown command", "nope", "({})"],
      ["a command name in the wrong case", "Save_document", `({ name: "a.pdf", bytes: [1] })`],
      ["save_document without bytes", "save_document", `({ name: "a.pdf" })`],
      ["save_document with a byte out of range", "save_document", `({ name: "a.pdf", bytes: [256] })`],
      ["open_external with a number for a link", "open_external", "({ url: 42 })"],
    ];
    for (const [what, name, payload] of refusals) {
      test(`${what} rejects with a text and opens nothing`, { timeout: JOURNEY_TIMEOUT_MS }, async () => {
        const result = await call(shell.session, name, payload);
        assert.equal(result.resolved, false);
        assert.equal(result.type, "string");
        assert.notEqual(result.error, "");
        await sleep(NO_DIALOG_SETTLE_MS);
        assert.deepEqual(await openDialogs(shell), []);
      });
    }
  });

  describe("save_document", () => {
    // A journey that fails with its dialog open must not leave it to the next.
    afterEach(() => dismissDialogs(shell), { timeout: JOURNEY_TIMEOUT_MS });

    test("writes the bytes where the user chooses, suggesting a cleaned name", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      const target = join(saves, "chosen.pdf");
      const id = await startCall(shell.session, "save_document", `({ name: "Facture n° 12/2024.pdf", bytes: [37, 80, 68, 70] })`);
      const dialog = await waitForDialog(shell);
      await saveAs(shell, dialog, target);
      assert.deepEqual(await outcome(shell.session, id), { resolved: true, value: true });
      assert.deepEqual([...readFileSync(target)], [37, 80, 68, 70]);
      await waitForDialogsClosed(shell);
      assert.equal(await pastedText(shell), "Facturen122024.pdf");
    });

    test("replaces an existing file once the user confirms", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      const target = join(saves, "existing.pdf");
      writeFileSync(target, "old content that is longer than the new one");
      const id = await startCall(shell.session, "save_document", `({ name: "existing.pdf", bytes: [1, 2, 3] })`);
      const dialog = await waitForDialog(shell);
      await saveAs(shell, dialog, target);
      // GTK asks before replacing; Replace is its default answer.
      const question = await waitForReplaceQuestion(shell, dialog);
      await shell.screen.focus(question);
      await shell.screen.key("Return");
      assert.deepEqual(await outcome(shell.session, id), { resolved: true, value: true });
      assert.deepEqual([...readFileSync(target)], [1, 2, 3]);
      await waitForDialogsClosed(shell);
    });

    test("a document one byte over 40 MiB is refused without a dialog", { timeout: LARGE_JOURNEY_TIMEOUT_MS }, async () => {
      const id = await startCall(shell.session, "save_document",
        `({ name: "large.pdf", bytes: ${bytesOf(MAX_DOCUMENT_BYTES + 1)} })`);
      const result = await outcome(shell.session, id, LARGE_JOURNEY_TIMEOUT_MS / 2);
      assert.deepEqual(result, { resolved: false, error: "Document too large", type: "string" });
      await sleep(NO_DIALOG_SETTLE_MS);
      assert.deepEqual(await openDialogs(shell), []);
    });

    test("a document of exactly 40 MiB opens the dialog; Escape cancels it", { timeout: LARGE_JOURNEY_TIMEOUT_MS }, async () => {
      const id = await startCall(shell.session, "save_document",
        `({ name: "limit.pdf", bytes: ${bytesOf(MAX_DOCUMENT_BYTES)} })`);
      // The page builds and sends some 80 MB of JSON before the dialog can open.
      const dialog = await waitForDialog(shell, LARGE_JOURNEY_TIMEOUT_MS / 2);
      await cancel(shell, dialog);
      assert.deepEqual(await outcome(shell.session, id), { resolved: true, value: false });
      await waitForDialogsClosed(shell);
    });

    test("the page keeps working while the dialog is open", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      const id = await startCall(shell.session, "save_document", `({ name: "open.pdf", bytes: [1] })`);
      const dialog = await waitForDialog(shell);
      // A main-thread command answered while a worker waits on the user.
      const meanwhile = await call(shell.session, "open_external", `({ url: "https://example.com/" })`);
      assert.deepEqual(meanwhile, { resolved: false, error: "Link not allowed", type: "string" });
      await cancel(shell, dialog);
      assert.deepEqual(await outcome(shell.session, id), { resolved: true, value: false });
      await waitForDialogsClosed(shell);
    });
  });

  describe("open_external", () => {
    const badLinks = [
      ["a link outside the update folder", "https://example.com/Calvora.exe"],
      ["the prefix with https for http", GOOD_LINK.replace("http://", "https://")],
      ["an encoded slash", `${LINK_PREFIX}a%2Fb.exe`],
      ["two dots", `${LINK_PREFIX}../Calvora.exe`],
      ["a space", `${LINK_PREFIX}Calvora .exe`],
      ["a double quote", `${LINK_PREFIX}Calvora".exe`],
    ];
    for (const [what, url] of badLinks) {
      test(`refuses ${what}`, { timeout: JOURNEY_TIMEOUT_MS }, async () => {
        const before = launcher.launches().length;
        const result = await call(shell.session, "open_external", `(${JSON.stringify({ url })})`);
        assert.deepEqual(result, { resolved: false, error: "Link not allowed", type: "string" });
        assert.equal(launcher.launches().length, before);
      });
    }

    // Runs after the refusals: the good link must be the only start of the
    // browser, so a refused link that was launched late shows up here too.
    test("hands the download link to the browser as one argument, byte for byte", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      const result = await call(shell.session, "open_external", `(${JSON.stringify({ url: GOOD_LINK })})`);
      assert.deepEqual(result, { resolved: true, value: null });
      const launches = await waitFor("the launcher to run", () => launcher.launches().length > 0 && launcher.launches(),
        LAUNCH_TIMEOUT_MS);
      assert.deepEqual(launches, [[GOOD_LINK]]);
    });
  });
});
