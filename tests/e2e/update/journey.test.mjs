// The whole self-update in the real shell under Xvfb against the real backend: a release signed
// with calvora-release and published with calvora-backend storage put, discovered and downloaded
// by the page, verified by the shell, handed to the POSIX helper, which waits for the shell to
// end and gives the installer to the installer runner (a recording program here). And the
// failures, each of which leaves the shell running on the sign-in screen.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, it } from "node:test";

import { freePort, start, stop, waitFor } from "../shell/lib/processes.mjs";
import { scratchFolder, shellEnvironment, startShell } from "../shell/lib/shell.mjs";
import { Session, driverReady } from "../shell/lib/webdriver.mjs";
import { startDisplay } from "../shell/lib/xvfb.mjs";
import { installer_bytes, new_key, publish, publish_manifest, sign_release } from "./lib/release.mjs";
import { FAILED_TOAST, SHELL_BACKEND_PORT, SHELL_BIN, surroundings, update_preconditions } from "./lib/world.mjs";

const START_TIMEOUT_MS = 120_000;
const JOURNEY_TIMEOUT_MS = 180_000;
const SIGN_IN_TIMEOUT_MS = 60_000;
const EXIT_TIMEOUT_MS = 60_000;
const HELPER_TIMEOUT_MS = 90_000;
const STILL_RUNNING_MS = 1_500;
const EXIT_DELAY_MS = 500;
const INSTALLER_BYTES = 3 << 20;

const { backend, skip } = await update_preconditions({ backend_port: SHELL_BACKEND_PORT });

describe("self-update in the shell", { skip: skip ?? false }, () => {
  let screen;
  let releases;

  before(async () => {
    screen = await startDisplay(1380, 900);
    releases = scratchFolder("releases");
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await screen?.stop();
    await backend?.stop();
  });

  it("installs a newer signed release: update screen, hand-off, exit 0, installer run", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const bytes = installer_bytes(INSTALLER_BYTES, 1);
    const { installer, manifest_path } = sign_release(releases, { file: "Calvora-Reseller-Setup-1.0.11.exe", version: "1.0.11", bytes });
    publish(backend, "Calvora-Reseller-Setup-1.0.11.exe", installer);
    publish(backend, "version.json", manifest_path);

    const place = surroundings("install");
    // Started through a wrapper that notes how and when the shell ended.
    const ended = join(place.home, "shell-ended");
    const wrapper = join(place.home, "calvora-reseller-wrapper.sh");
    writeFileSync(wrapper, `#!/bin/sh\n"${SHELL_BIN}" "$@"\ncode=$?\necho "$code $(date +%s%3N)" > '${ended}'\nexit $code\n`);
    chmodSync(wrapper, 0o755);

    const port = await freePort();
    const driver = start("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"],
      { env: shellEnvironment({ display: screen.display, home: place.home, extra: place.extra }) });
    try {
      await waitFor("WebKitWebDriver", () => driverReady(port), 15_000);
      const session = await Session.create(port, wrapper);
      // The screen stays until the shell ends: watch it for as long as the page answers.
      const seen = [];
      while (!existsSync(ended)) {
        try {
          const view = await session.execute(
            "const s = document.querySelector('#app > .update-screen'); return s ? { text: s.querySelector('p').textContent, bar: document.getElementById('update-bar').style.width } : null;");
          if (view) seen.push(view);
        } catch {
          break;  // the shell has gone
        }
        await sleep(50);
      }
      await waitFor("the shell to end", () => existsSync(ended), EXIT_TIMEOUT_MS);
      assert.ok(seen.length > 0, "the update screen was never shown");
      assert.equal(seen.at(-1).text, "Version 1.0.11 is being installed. The app will restart by itself.");
      assert.equal(seen.at(-1).bar, "100%");

      const [code, ended_at] = readFileSync(ended, "utf8").trim().split(" ").map(Number);
      assert.equal(code, 0, driver.output());
      const folders = readdirSync(place.temporary).filter((name) => name.startsWith("Calvora-Reseller-update-"));
      assert.equal(folders.length, 1);
      const folder = join(place.temporary, folders[0]);
      const ready_at = statSync(join(folder, "ready")).mtimeMs;
      assert.ok(ended_at - ready_at >= EXIT_DELAY_MS - 50, `the shell ended ${ended_at - ready_at} ms after the helper was ready`);
      console.log(`# shell exit ${Math.round(ended_at - ready_at)} ms after the helper was ready`);

      const launches = await waitFor("the installer runner", () => {
        const list = place.runner.launches();
        return list.length > 0 ? list : null;
      }, HELPER_TIMEOUT_MS);
      const app_folder = dirname(realpathSync(SHELL_BIN));
      assert.deepEqual(launches, [[join(folder, "Calvora-Reseller-Setup.exe"), `/S /UPDATE /R /D=${app_folder}`]]);
      assert.deepEqual(readFileSync(join(folder, "Calvora-Reseller-Setup.exe")), bytes);
      await waitFor("the helper's last log line", () => readFileSync(join(folder, "update.log"), "utf8").includes("Installation completed"),
        HELPER_TIMEOUT_MS);
      assert.equal(readFileSync(join(folder, "update.log"), "utf8"),
        "Helper ready; waiting for Calvora Reseller to close.\nStarting NSIS update.\nInstallation completed; NSIS requested application restart.\n");
    } finally {
      await stop(driver);
    }
  });

  // Each failure: what is published, and whether the sign-in screen carries the toast.
  const failures = [
    ["a digest that does not match", true, () => {
      const { installer, manifest } = sign_release(releases, { file: "Digest.exe", version: "1.0.12", bytes: installer_bytes(4096, 2) });
      publish(backend, "Digest.exe", installer);
      return { ...manifest, sha256: "0".repeat(64) };
    }],
    ["a signature made with another key", true, () => {
      const other = new_key(scratchFolder("other-key"));
      const { installer, manifest } = sign_release(releases, { file: "Foreign.exe", version: "1.0.13", bytes: installer_bytes(4096, 3), key: other.pem });
      publish(backend, "Foreign.exe", installer);
      return manifest;
    }],
    ["a download shorter than its size", true, () => {
      const { installer, manifest } = sign_release(releases, { file: "Short.exe", version: "1.0.14", bytes: installer_bytes(4096, 4) });
      publish(backend, "Short.exe", installer);
      return { ...manifest, size: manifest.size + 10 };
    }],
    ["a manifest that is not newer", false, () => {
      const { installer, manifest } = sign_release(releases, { file: "Same.exe", version: "1.0.15", bytes: installer_bytes(4096, 5) });
      publish(backend, "Same.exe", installer);
      return { ...manifest, version: "1.0.10" };
    }],
    ["a malformed manifest", false, () => "{\"version\": \"9.9.9\","],
  ];

  for (const [name, toast, release] of failures) {
    it(`stays usable after ${name}${toast ? ", with the failure toast" : ", silently"}`, { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      publish_manifest(backend, releases, release());
      const place = surroundings(name.replaceAll(" ", "-"));
      const shell = await startShell({ display: screen.display, home: place.home, extra: place.extra });
      try {
        const { session } = shell;
        const toasts = await waitFor("the sign-in screen", () => session.execute(
          "return document.querySelector('form#login') ? Array.from(document.querySelectorAll('#toasts .toast'), (t) => t.textContent) : null;"),
        SIGN_IN_TIMEOUT_MS);
        assert.deepEqual(toasts, toast ? [FAILED_TOAST] : []);
        await sleep(STILL_RUNNING_MS);
        assert.equal(await session.execute("return document.querySelector('form#login') !== null;"), true);
        // Refused in the page or in the shell: nothing reached the disk or the runner.
        assert.deepEqual(readdirSync(place.temporary), []);
        assert.deepEqual(place.runner.launches(), []);
      } finally {
        await shell.close();
      }
    });
  }
});

