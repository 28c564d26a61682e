// Debian's Chromium on the page the backend serves, with the steps of a sale as a reseller or an
// administrator takes them. Confirmation boxes (leave this form?) are accepted and recorded;
// page errors are recorded for the journeys to check.
import { chromium } from "playwright-core";

import { CHROMIUM, CHROMIUM_ARGS, VIEWPORT } from "../../onboarding/lib/browser.mjs";
import { scratch } from "../../onboarding/lib/backend.mjs";

const STEP_TIMEOUT_MS = 30_000;

export async function open_workspace(world, account) {
  const context = await chromium.launchPersistentContext(scratch("sales-chromium"), {
    executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, viewport: VIEWPORT, acceptDownloads: true,
  });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  const dialogs = [];
  const requests = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("dialog", (dialog) => {
    dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.accept();
  });
  page.on("request", (request) => requests.push(`${request.method()} ${new URL(request.url()).pathname}`));
  await page.goto(world.url);
  await page.fill('#login input[name="email"]', account.email);
  await page.fill('#login input[name="password"]', account.password);
  await page.click('#login button[type="submit"]');
  await page.waitForSelector(".shell .sidebar");
  return { context, page, errors, dialogs, requests, close: () => context.close() };
}

export const service_calls = (requests, route) => requests.filter((line) => line.endsWith(`/calvora-reseller${route}`));

/** Fills the customer and waits for the quote of the chosen type and plan. */
export async function fill_customer(page, { first_name, last_name, email, kind = "new", plan = "start" }) {
  await page.selectOption("#kind", kind);
  await page.fill("#first_name", first_name);
  await page.fill("#last_name", last_name);
  await page.click(`label.plan[data-plan="${plan}"]`);
  await page.fill("#email", email);
  await page.waitForFunction(() => document.querySelector("#transfer_amount")?.value !== "" ||
    document.querySelector("#quote-output .error") !== null);
}

export async function attach_receipt(page, file) {
  await page.setInputFiles("#proof-file", file);
  await page.waitForFunction(() => /Receipt uploaded|Justificatif reçu/.test(document.getElementById("file-status")?.textContent ?? "") ||
    (document.getElementById("activation-error")?.textContent ?? "") !== "");
}

export async function activate(page) {
  await page.check("#attested");
  await page.click("#activate-button");
}
