// Sign-in to workspace frame: the time from the sign-in submit to the workspace frame drawn, in
// Chromium against the local backend, beside the network floor of the same sign-in (the token
// grant, "/me" and the first sales page fetched from the same page, nothing drawn); and the size
// of app.js, raw and Brotli-compressed, with the full catalogue.
//   bench_signin({ page_dist, backend_bin })   prints the figures; skips the timing without a backend
//   node bench/signin.mjs [page_dist]          the same, with CALVORA_BACKEND_BIN from the environment
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants as zlib } from "node:zlib";

import { median, percentile, ratio } from "./lib.mjs";
import { confirmed_account, registration_of } from "../tests/e2e/onboarding/lib/accounts.mjs";
import { backend_for_journeys, PUBLISHABLE_KEY, REPO_ROOT, SERVICE_PATH } from "../tests/e2e/onboarding/lib/backend.mjs";
import { open_browser } from "../tests/e2e/onboarding/lib/browser.mjs";

const RUNS = Number(process.env.BENCH_SIGNIN_RUNS ?? 9);
// The first sign-in registers the company and warms the caches; it is not counted.
const WARM_UP_RUNS = 1;

const ACCOUNT = { email: "bench@garage-lumiere.fr", password: "bench password long enough" };
const PROFILE = {
  legal_name: "Garage Lumière SARL", trade_name: "Garage Lumière", address: "3 rue des Lilas", postal_code: "69003",
  city: "Lyon", country: "FR", company_number: "912345675", tax_number: "", legal_representative: "",
  email: "billing@garage-lumiere.fr", phone: "", contact_name: "",
};

function kib(bytes) {
  return `${(bytes / 1024).toFixed(1)} KiB`;
}

export function app_js_sizes(page_dist) {
  const raw = readFileSync(join(page_dist, "app.js"));
  const brotli = brotliCompressSync(raw, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY, [zlib.BROTLI_PARAM_SIZE_HINT]: raw.length },
  });
  return { raw: raw.length, brotli: brotli.length };
}

/** One sign-in from the form: submit, then the frame in the DOM and one frame painted after it. */
function timed_sign_in(page) {
  return page.evaluate(async ({ email, password }) => {
    const form = document.querySelector("form#login");
    form.querySelector('input[name="email"]').value = email;
    form.querySelector('input[name="password"]').value = password;
    const drawn = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!document.querySelector(".shell .sidebar")) return;
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      });
      observer.observe(document.getElementById("app"), { childList: true, subtree: true });
    });
    const started = performance.now();
    form.requestSubmit();
    await drawn;
    return performance.now() - started;
  }, ACCOUNT);
}

/** The same three requests from the same page, with nothing parsed into state or drawn. */
function network_floor(page, url) {
  return page.evaluate(async ({ url, key, service, email, password }) => {
    const started = performance.now();
    const grant = await fetch(`${url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: key, Authorization: `Bearer ${key}`, "Content-Type": "application/json" },
      body: JSON.stringify({ email, password, gotrue_meta_security: {} }),
    }).then((response) => response.json());
    const headers = { apikey: key, Authorization: `Bearer ${grant.access_token}` };
    await fetch(`${url}${service}/me`, { headers }).then((response) => response.json());
    await fetch(`${url}${service}/sales?page=0`, { headers }).then((response) => response.json());
    return performance.now() - started;
  }, { url, key: PUBLISHABLE_KEY, service: SERVICE_PATH, ...ACCOUNT });
}

async function sign_out(page) {
  await page.click("#logout");
  await page.waitForSelector("form#login");
}

export async function bench_signin({ page_dist, backend_bin }) {
  const sizes = app_js_sizes(page_dist);
  console.log(`app.js: ${kib(sizes.raw)} raw, ${kib(sizes.brotli)} Brotli (quality 11) = ${ratio(sizes.brotli, sizes.raw)} of raw`);

  // Twenty sign-ins of one account in a minute are what the rate limits exist to stop; the bench lifts them.
  const { backend, skip } = await backend_for_journeys({
    bin: backend_bin, env: { CALVORA_AUTH_SIGN_IN_LIMIT: "0", CALVORA_AUTH_CLIENT_LIMIT: "0" },
  });
  if (skip) {
    console.log(`sign-in to frame: skipped (${skip})`);
    return { sizes };
  }
  const browser = await open_browser(backend.url);
  try {
    await confirmed_account(backend, ACCOUNT.email, ACCOUNT.password, registration_of(PROFILE));
    const frame = [];
    const floor = [];
    for (let run = 0; run < WARM_UP_RUNS + RUNS; run += 1) {
      const ms = await timed_sign_in(browser.page);
      await sign_out(browser.page);
      const base = await network_floor(browser.page, backend.url);
      if (run < WARM_UP_RUNS) continue;
      frame.push(ms);
      floor.push(base);
    }
    const figures = {
      sizes,
      frame_ms: { median: median(frame), p90: percentile(frame, 90) },
      floor_ms: { median: median(floor), p90: percentile(floor, 90) },
    };
    console.log(`sign-in submit to workspace frame drawn: median ${figures.frame_ms.median.toFixed(1)} ms, ` +
      `p90 ${figures.frame_ms.p90.toFixed(1)} ms (${RUNS} runs)`);
    console.log(`network floor (token grant, /me, /sales from the same page): median ${figures.floor_ms.median.toFixed(1)} ms`);
    console.log(`frame / floor: ${ratio(figures.frame_ms.median, figures.floor_ms.median)}`);
    return figures;
  } finally {
    await browser.close();
    await backend.stop();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await bench_signin({
    page_dist: process.argv[2] ?? join(REPO_ROOT, "build", "page-dist"),
    backend_bin: process.env.CALVORA_BACKEND_BIN,
  });
}
