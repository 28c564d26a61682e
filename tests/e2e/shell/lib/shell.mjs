// Starting calvora-reseller for a journey: each start gets its own
// WebKitWebDriver (the driver hands its environment to the shell), a private
// home with its data and cache folders, and the automation hooks switched on.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { descendantsInGroup, freePort, start, stop, waitFor } from "./processes.mjs";
import { Session, driverReady } from "./webdriver.mjs";
import { x11 } from "./x11.mjs";

export const BINARY = process.env.CALVORA_RESELLER_BIN;
export const PAGE_DIST = process.env.CALVORA_PAGE_DIST;
export const WINDOW_TITLE = "Calvora Reseller";

const DRIVER_START_TIMEOUT_MS = 15_000;
const PAGE_READY_TIMEOUT_MS = 30_000;
const SCRIPT_TIMEOUT_MS = 60_000;
const SHELL_EXIT_TIMEOUT_MS = 20_000;

const scratchFolders = [];
process.on("exit", () => {
  for (const folder of scratchFolders) rmSync(folder, { recursive: true, force: true });
});

// A temporary folder removed at the end of the run.
export function scratchFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), `calvora-journey-${prefix}-`));
  scratchFolders.push(folder);
  return folder;
}

// The environment of a shell start. `home` keeps local storage between starts.
export function shellEnvironment({ display, home, extra = {} }) {
  for (const folder of ["data", "cache", "config"]) mkdirSync(join(home, folder), { recursive: true });
  return {
    PATH: process.env.PATH,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    GDK_BACKEND: "x11",
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    NO_AT_BRIDGE: "1",
    CALVORA_SHELL_AUTOMATION: "1",
    // GTK's file chooser keeps its state in GSettings: not in this machine's.
    GSETTINGS_BACKEND: "memory",
    ...extra,
  };
}

// Starts the shell under a fresh driver and waits for the page to have booted.
export async function startShell({ display, home, extra }) {
  const port = await freePort();
  const driver = start("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"],
    { env: shellEnvironment({ display, home, extra }) });
  let session;
  try {
    await waitFor("WebKitWebDriver", () => driverReady(port), DRIVER_START_TIMEOUT_MS);
    session = await Session.create(port, BINARY);
    await session.setScriptTimeout(SCRIPT_TIMEOUT_MS);
    await waitFor("the page to load", () => session.execute(
      "return document.readyState === 'complete' && typeof window.__cvBridgeAtStart === 'string';"),
    PAGE_READY_TIMEOUT_MS);
  } catch (error) {
    await stop(driver);
    throw new Error(`${error.message}\n--- driver and shell output ---\n${driver.output()}`);
  }
  const screen = x11(display);
  const window = await screen.waitForWindowNamed(`^${WINDOW_TITLE}$`);
  return {
    session,
    window,
    screen,
    driver,
    output: driver.output,
    // Closes the window as the user does and waits for the shell and its
    // WebKit processes to end by themselves: killing them early could lose
    // what the page stored last. Then ends the driver.
    async close() {
      try {
        await screen.close(window);
        await waitFor("the shell to exit", () => descendantsInGroup(driver).length === 0, SHELL_EXIT_TIMEOUT_MS);
      } finally {
        await session.delete().catch(() => {});
        await stop(driver);
      }
    },
  };
}
