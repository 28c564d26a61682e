// The embedded page inside the shell, with no network: its typeface and logo,
// its files, the bridge, and the policy that keeps it from reaching out.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, describe, test } from "node:test";

import { startSentinel } from "../lib/sentinel.mjs";
import { PAGE_DIST, scratchFolder, startShell } from "../lib/shell.mjs";
import { startDisplay } from "../lib/xvfb.mjs";

const JOURNEY_TIMEOUT_MS = 60_000;
const START_TIMEOUT_MS = 90_000;
// How long a refused navigation is given to (not) happen.
const NAVIGATION_SETTLE_MS = 1_500;
const START_URL = "calvora://app/index.html";
const BACKEND_ORIGIN = "http://127.0.0.1:54321";

describe("the embedded page", () => {
  let screen;
  let shell;
  let sentinel;

  before(async () => {
    sentinel = await startSentinel();
    screen = await startDisplay(1920, 1080);
    shell = await startShell({ display: screen.display, home: scratchFolder("page") });
  }, { timeout: START_TIMEOUT_MS });

  after(async () => {
    await shell?.close();
    await screen?.stop();
    await sentinel?.stop();
  });

  test("is painted in the embedded Inter typeface", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const fonts = await shell.session.evaluate(`
      await document.fonts.ready;
      return {
        check: document.fonts.check("14px Inter"),
        // check() is also true when no face is named Inter at all.
        loadedInter: [...document.fonts].some((face) => face.family.replace(/"/g, "") === "Inter" && face.status === "loaded"),
        bodyFamily: getComputedStyle(document.body).fontFamily,
      };`);
    assert.equal(fonts.check, true);
    assert.equal(fonts.loadedInter, true);
    assert.match(fonts.bodyFamily, /^"?Inter"?(,|$)/);
  });

  test("shows the logo", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const logos = await shell.session.execute(`
      return [...document.images]
        .filter((image) => image.src.endsWith("calvora-logo.png") || image.src.startsWith("data:image/svg+xml"))
        .map((image) => ({ complete: image.complete, width: image.naturalWidth }));`);
    assert.ok(logos.length > 0, "no logo image on the page");
    assert.ok(logos.some((logo) => logo.complete && logo.width > 0), JSON.stringify(logos));
  });

  test("serves the logo file as built", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    // The PNG header holds the picture's size: width and height at bytes 16 and 20.
    const png = readFileSync(join(PAGE_DIST, "calvora-logo.png"));
    const built = { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
    const served = await shell.session.evaluate(`
      const image = new Image();
      image.src = "calvora-logo.png";
      await image.decode();
      return { width: image.naturalWidth, height: image.naturalHeight };`);
    assert.deepEqual(served, built);
  });

  test("applies the style sheets it was built with", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    const sheets = await shell.session.execute(`
      return [...document.styleSheets].map((sheet) => [sheet.href, sheet.cssRules.length]);`);
    for (const file of ["fonts/inter.css", "style.css"]) {
      const sheet = sheets.find(([href]) => href === `calvora://app/${file}`);
      assert.ok(sheet && sheet[1] > 0, `${file} not applied: ${JSON.stringify(sheets)}`);
    }
  });

  test("has shellBridge before the first line of app.js", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.equal(await shell.session.execute("return window.__cvBridgeAtStart;"), "object");
  });

  test("gets the application version from the bridge", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
    assert.equal(await shell.session.evaluate("return await shellBridge.getVersion();"), "1.0.10");
  });

  describe("the security policy", () => {
    const fetchTargets = () => ["https://example.invalid/", "http://127.0.0.1:9/", `${sentinel.origin}/fetch`];

    test("refuses fetches to foreign origins before they leave the process", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      for (const url of fetchTargets()) {
        const outcome = await shell.session.evaluate(`
          const violations = [];
          const record = (event) => violations.push(event.effectiveDirective);
          document.addEventListener("securitypolicyviolation", record);
          const result = await fetch(arguments[0]).then(() => "loaded", () => "rejected");
          await new Promise((resolve) => setTimeout(resolve, 100));
          document.removeEventListener("securitypolicyviolation", record);
          return { result, violations };`, url);
        assert.deepEqual(outcome, { result: "rejected", violations: ["connect-src"] }, url);
      }
      assert.deepEqual(sentinel.hits, []);
    });

    const scriptSources = () => [`${BACKEND_ORIGIN}/x.js`, `${sentinel.origin}/x.js`];

    test("refuses scripts from anywhere but the page's own files", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      for (const src of scriptSources()) {
        const violation = await shell.session.evaluate(`
          const script = document.createElement("script");
          const seen = new Promise((resolve) => {
            document.addEventListener("securitypolicyviolation", (event) => {
              if (event.blockedURI === arguments[0]) resolve(event.effectiveDirective);
            });
            script.addEventListener("load", () => resolve("loaded"));
          });
          script.src = arguments[0];
          document.head.append(script);
          const outcome = await seen;
          script.remove();
          return outcome;`, src);
        assert.match(violation, /^script-src/, src);
      }
      assert.deepEqual(sentinel.hits, []);
    });
  });

  describe("navigation", () => {
    const attempts = () => [
      ["location.href to a loopback port", `location.href = "http://127.0.0.1:9/";`],
      ["location.assign to a listening server", `location.assign("${sentinel.origin}/navigate");`],
      ["a link click to a listening server", `
        const link = document.createElement("a");
        link.href = "${sentinel.origin}/link";
        document.body.append(link);
        link.click();
        link.remove();`],
      ["window.open", `window.__journeyOpened = window.open("${sentinel.origin}/open");`],
      ["a link with target _blank", `
        const link = document.createElement("a");
        link.href = "${sentinel.origin}/blank";
        link.target = "_blank";
        document.body.append(link);
        link.click();
        link.remove();`],
    ];

    test("a page script cannot take the view away from the shell's origin", { timeout: JOURNEY_TIMEOUT_MS }, async () => {
      for (const [what, script] of attempts()) {
        await shell.session.execute(`window.__journeyMarker = ${JSON.stringify(what)}; ${script}`);
        await sleep(NAVIGATION_SETTLE_MS);
        assert.equal(await shell.session.url(), START_URL, what);
        // Same document, not a reload of it.
        assert.equal(await shell.session.execute("return window.__journeyMarker;"), what);
      }
      assert.equal(await shell.session.execute("return window.__journeyOpened;"), null);
      assert.deepEqual(sentinel.hits, []);
    });
  });
});
