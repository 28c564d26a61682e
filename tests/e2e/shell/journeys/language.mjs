// The language chosen in the page is kept in the web view's local storage,
// which lives in the user's data folder: it must survive a restart.
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "../lib/processes.mjs";
import { scratchFolder, startShell } from "../lib/shell.mjs";
import { startDisplay } from "../lib/xvfb.mjs";

const JOURNEY_TIMEOUT_MS = 180_000;
const START_TIMEOUT_MS = 30_000;
const STORAGE_KEY = "cv-reseller-language";
const CONTROL_TIMEOUT_MS = 30_000;

// The shell's window comes before the page has drawn its sign-in screen, and the page applies the
// kept language before it draws: its language control is waited for.
function pageDrawn(shell) {
  return waitFor("the language control", () =>
    shell.session.execute(`return !!document.querySelector("select.lang");`), CONTROL_TIMEOUT_MS);
}

async function chooseLanguage(shell, code) {
  await pageDrawn(shell);
  return shell.session.execute(`
    const control = document.querySelector("select.lang");
    if (!control) return "no language control";
    control.value = arguments[0];
    control.dispatchEvent(new Event("change", { bubbles: true }));
    return localStorage.getItem(arguments[1]);`, code, STORAGE_KEY);
}

// The files WebKit keeps local storage in, under the shell's own data folder.
function localStorageFiles(home) {
  const folder = join(home, "data", "calvora-reseller", "webkit");
  return readdirSync(folder, { recursive: true }).filter((name) => String(name).endsWith(".localstorage"));
}

function documentLanguage(shell) {
  return shell.session.execute(
    "return { lang: document.documentElement.lang, dir: document.documentElement.dir || 'ltr' };");
}

describe("the language across starts", () => {
  let screen;

  before(async () => {
    screen = await startDisplay(1920, 1080);
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await screen?.stop();
  });

  const cases = [
    ["fr", { lang: "fr", dir: "ltr" }],
    ["ar", { lang: "ar", dir: "rtl" }],
  ];
  for (const [code, expected] of cases) {
    test(`"${code}" chosen in the language control is applied at the next start`, { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      const home = scratchFolder(`language-${code}`);
      const first = await startShell({ display: screen.display, home });
      try {
        assert.equal(await chooseLanguage(first, code), code);
        assert.deepEqual(await documentLanguage(first), expected);
      } finally {
        await first.close();
      }
      assert.notDeepEqual(localStorageFiles(home), []);
      const second = await startShell({ display: screen.display, home });
      try {
        await pageDrawn(second);
        assert.equal(await second.session.execute(`return localStorage.getItem(arguments[0]);`, STORAGE_KEY), code);
        assert.deepEqual(await documentLanguage(second), expected);
      } finally {
        await second.close();
      }
    });
  }
});
