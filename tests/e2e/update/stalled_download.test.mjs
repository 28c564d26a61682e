// A stalled download in the real shell under Xvfb against the real backend: a newer signed
// release whose installer stops arriving after a quarter of its bytes (the backend's storage
// behind a proxy that holds the rest back). The update screen shows the progress reached, the
// page gives up at its download limit, the sign-in screen carries the failure toast, and the
// shell goes on running with nothing handed over.
//
// The page's limit is 300 s. Its timers run on a clock this journey controls (put under the
// page before the manifest is answered), so the wait is moved forward rather than sat out;
// when the clock cannot be put in place in time, the journey waits the real limit.
import assert from "node:assert/strict";
import { readdirSync, readlinkSync } from "node:fs";
import { basename } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { descendantsInGroup, freePort, start, stop, waitFor } from "../shell/lib/processes.mjs";
import { scratchFolder, shellEnvironment } from "../shell/lib/shell.mjs";
import { Session, driverReady } from "../shell/lib/webdriver.mjs";
import { startDisplay } from "../shell/lib/xvfb.mjs";
import { INSTALL_PAGE_CLOCK } from "./lib/page_clock.mjs";
import { installer_bytes, publish, sign_release } from "./lib/release.mjs";
import { start_stalling_proxy } from "./lib/stalling_proxy.mjs";
import { FAILED_TOAST, SHELL_BACKEND_PORT, SHELL_BIN, surroundings, update_preconditions } from "./lib/world.mjs";

const UPDATE_FOLDER = "/storage/v1/object/public/calvora-downloads/reseller/";
const INSTALLER = "Calvora-Reseller-Setup-1.0.16.exe";
const INSTALLER_BYTES = 1 << 20;
const STALL_AFTER = INSTALLER_BYTES / 4;
const STALLED_PERCENT = "25%";
const DOWNLOAD_LIMIT_MS = 300_000;
// Under the page's 6 s manifest limit, with room for the answer to travel.
const MANIFEST_HOLD_MS = 4_000;
const START_TIMEOUT_MS = 120_000;
const DRIVER_START_TIMEOUT_MS = 15_000;
const CLOCK_TIMEOUT_MS = 30_000;
const PROGRESS_TIMEOUT_MS = 60_000;
const STALL_WATCH_MS = 3_000;
const JUST_BEFORE_LIMIT_MS = 1_000;
const TOAST_TIMEOUT_MS = 30_000;
const STILL_RUNNING_MS = 1_500;
const JOURNEY_TIMEOUT_MS = DOWNLOAD_LIMIT_MS + 180_000;

const VIEW = `
  const screen = document.querySelector('#app > .update-screen');
  return {
    update_bar: screen ? document.getElementById('update-bar').style.width : null,
    sign_in: document.querySelector('form#login') !== null,
    toasts: Array.from(document.querySelectorAll('#toasts .toast'), (t) => t.textContent),
  };`;

const { backend, skip } = await update_preconditions();

describe("a stalled update download in the shell", { skip: skip ?? false }, () => {
  let screen;
  let proxy;

  before(async () => {
    screen = await startDisplay(1380, 900);
    const releases = scratchFolder("stalled-release");
    const { installer, manifest_path } = sign_release(releases,
      { file: INSTALLER, version: "1.0.16", bytes: installer_bytes(INSTALLER_BYTES, 6) });
    publish(backend, INSTALLER, installer);
    publish(backend, "version.json", manifest_path);
    proxy = await start_stalling_proxy({
      port: SHELL_BACKEND_PORT,
      target: backend.url,
      manifest_path: `${UPDATE_FOLDER}version.json`,
      installer_path: `${UPDATE_FOLDER}${INSTALLER}`,
      stall_after: STALL_AFTER,
      hold_ms: MANIFEST_HOLD_MS,
    });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await proxy?.stop();
    await screen?.stop();
    await backend?.stop();
  });

  it("shows the progress reached, then the failure toast at the limit, and keeps running", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const place = surroundings("stalled");
    const port = await freePort();
    const driver = start("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"],
      { env: shellEnvironment({ display: screen.display, home: place.home, extra: place.extra }) });
    try {
      await waitFor("WebKitWebDriver", () => driverReady(port), DRIVER_START_TIMEOUT_MS);
      const session = await Session.create(port, SHELL_BIN);
      await waitFor("the page's own document", () => session.execute(INSTALL_PAGE_CLOCK), CLOCK_TIMEOUT_MS);
      // In time when the page has not had its manifest yet: the download's limit then runs on the clock.
      const clock_in_time = !proxy.seen.manifest_answered;
      proxy.release_manifest();

      const stalled = await waitFor("the update screen at the stalled progress", async () => {
        const view = await session.execute(VIEW);
        return view.update_bar === STALLED_PERCENT ? view : null;
      }, PROGRESS_TIMEOUT_MS);
      assert.deepEqual(stalled.toasts, []);
      assert.equal(proxy.seen.installer_bytes_sent, STALL_AFTER);
      await sleep(STALL_WATCH_MS);
      assert.deepEqual(await session.execute(VIEW), { update_bar: STALLED_PERCENT, sign_in: false, toasts: [] });

      if (clock_in_time) {
        const left = await session.execute("return window.__journeyClock.furthest();");
        assert.ok(left > DOWNLOAD_LIMIT_MS - PROGRESS_TIMEOUT_MS - STALL_WATCH_MS && left <= DOWNLOAD_LIMIT_MS,
          `the download's limit ends in ${left} ms`);
        await session.execute("window.__journeyClock.advance(arguments[0]); return true;", left - JUST_BEFORE_LIMIT_MS);
        await sleep(STILL_RUNNING_MS);
        assert.deepEqual(await session.execute(VIEW), { update_bar: STALLED_PERCENT, sign_in: false, toasts: [] },
          "gave up before the limit");
        await session.execute("window.__journeyClock.advance(arguments[0]); return true;", 2 * JUST_BEFORE_LIMIT_MS);
      } else {
        console.log("# the page asked for the installer before its clock was in place: waiting the real limit");
      }

      const failed = await waitFor("the sign-in screen with the failure toast", async () => {
        const view = await session.execute(VIEW);
        return view.sign_in ? view : null;
      }, (clock_in_time ? 0 : DOWNLOAD_LIMIT_MS) + TOAST_TIMEOUT_MS);
      assert.deepEqual(failed.toasts, [FAILED_TOAST]);
      // The page ended the download: the proxy saw the connection closed.
      await waitFor("the page to close the stalled download", () => proxy.seen.installer_closed_at !== null, TOAST_TIMEOUT_MS);

      await sleep(STILL_RUNNING_MS);
      assert.equal((await session.execute(VIEW)).sign_in, true);
      assert.ok(descendantsInGroup(driver).some((pid) => {
        try {
          return basename(readlinkSync(`/proc/${pid}/exe`)) === "calvora-reseller";
        } catch {
          return false;
        }
      }), "the shell has ended");
      assert.deepEqual(readdirSync(place.temporary), []);
      assert.deepEqual(place.runner.launches(), []);
      await session.delete().catch(() => {});
    } catch (error) {
      error.message += `\n--- driver and shell output ---\n${driver.output()}`;
      throw error;
    } finally {
      await stop(driver);
    }
  });
});
