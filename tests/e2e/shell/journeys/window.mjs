// The main window as the desktop sees it: title, size, placement, minimum
// size, theme variant; how the shell starts and ends.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { start, stop, waitFor, within } from "../lib/processes.mjs";
import { BINARY, WINDOW_TITLE, scratchFolder, shellEnvironment, startShell } from "../lib/shell.mjs";
import { x11 } from "../lib/x11.mjs";
import { startDisplay } from "../lib/xvfb.mjs";

const JOURNEY_TIMEOUT_MS = 60_000;
const START_TIMEOUT_MS = 90_000;
const EXIT_TIMEOUT_MS = 20_000;
const FIRST_WINDOW_TIMEOUT_MS = 60_000;

const SCREEN = { width: 1920, height: 1080 };
const SMALL_SCREEN = { width: 1280, height: 720 };
const WINDOW = { width: 1380, height: 900 };
const MINIMUM = { width: 1000, height: 720 };

describe("the main window on a 1920 × 1080 screen", () => {
  let screen;
  let shell;

  before(async () => {
    screen = await startDisplay(SCREEN.width, SCREEN.height);
    shell = await startShell({ display: screen.display, home: scratchFolder("window") });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await shell?.close();
    await screen?.stop();
  });

  test("is titled Calvora Reseller", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.equal(await shell.screen.name(shell.window), WINDOW_TITLE);
    assert.match(await shell.screen.property(shell.window, "_NET_WM_NAME"), /= "Calvora Reseller"$/m);
  });

  test("opens at 1380 × 900, centred on the screen", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.deepEqual(await shell.screen.geometry(shell.window), {
      x: (SCREEN.width - WINDOW.width) / 2,
      y: (SCREEN.height - WINDOW.height) / 2,
      width: WINDOW.width,
      height: WINDOW.height,
    });
  });

  test("asks the window manager for the dark frame", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.match(await shell.screen.property(shell.window, "_GTK_THEME_VARIANT"), /= "dark"$/m);
  });

  test("carries the program name in its window class", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.match(await shell.screen.property(shell.window, "WM_CLASS"), /= "calvora-reseller", "Calvora-reseller"$/m);
  });

  test("announces itself to the driver as calvora-reseller 1.0.10", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const { browserName, browserVersion } = shell.session.capabilities;
    assert.deepEqual({ browserName, browserVersion }, { browserName: "calvora-reseller", browserVersion: "1.0.10" });
  });

  test("cannot be made smaller than 1000 × 720", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.match(await shell.screen.property(shell.window, "WM_NORMAL_HINTS"),
      /program specified minimum size: 1000 by 720/);
    await shell.screen.resize(shell.window, 800, 600);
    const size = await waitFor("the window to settle at its minimum size", async () => {
      const { width, height } = await shell.screen.geometry(shell.window);
      return width === MINIMUM.width && height === MINIMUM.height && { width, height };
    }, JOURNEY_TIMEOUT_MS / 2);
    assert.deepEqual(size, MINIMUM);
  });
});

describe("the main window on a 1280 × 720 screen", () => {
  let screen;

  before(async () => {
    screen = await startDisplay(SMALL_SCREEN.width, SMALL_SCREEN.height);
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await screen?.stop();
  });

  test("opens no larger than the screen", { timeout: START_TIMEOUT_MS }, async () => {
    const shell = await startShell({ display: screen.display, home: scratchFolder("small-screen") });
    try {
      assert.deepEqual(await shell.screen.geometry(shell.window), { x: 0, y: 0, ...SMALL_SCREEN });
    } finally {
      await shell.close();
    }
  });

  test("closing the window ends the shell with exit code 0", { timeout: START_TIMEOUT_MS }, async () => {
    // Started as a user would start it: no driver, no automation hooks.
    const env = shellEnvironment({ display: screen.display, home: scratchFolder("close") });
    delete env.CALVORA_SHELL_AUTOMATION;
    const shell = start(BINARY, [], { env });
    try {
      const desktop = x11(screen.display);
      // A start with nothing warmed up, beside other suites: it gets the start-up allowance, and a
      // failure says what the shell printed.
      const window = await desktop.waitForWindowNamed(`^${WINDOW_TITLE}$`, FIRST_WINDOW_TIMEOUT_MS)
        .catch((error) => { throw new Error(`${error.message}\n${shell.output()}`); });
      await desktop.close(window);
      const ended = await within("the shell to exit", shell.exited, EXIT_TIMEOUT_MS);
      assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null }, shell.output());
    } finally {
      await stop(shell);
    }
  });

  // GTK would open the display named by --display: the shell's arguments
  // must change nothing, so without DISPLAY it fails whatever they say.
  const argumentSets = [[], ["--display=DISPLAY"], ["--help"]];
  for (const args of argumentSets) {
    test(`without a display, start-up fails with a message (arguments ${JSON.stringify(args)})`,
      { timeout: JOURNEY_TIMEOUT_MS }, async () => {
        const env = shellEnvironment({ display: "", home: scratchFolder("no-display") });
        delete env.DISPLAY;
        const shell = start(BINARY, args.map((arg) => arg.replace("DISPLAY", screen.display)), { env });
        const ended = await shell.exited;
        assert.notEqual(ended.code, 0, shell.output());
        assert.match(shell.output(), /^Unable to start Calvora Reseller: \S/m);
      });
  }
});
