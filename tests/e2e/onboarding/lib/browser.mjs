// Debian's Chromium for the journeys, headless, with a new empty profile each time, and a page
// object for the screens a reseller meets before and around the workspace.
import { chromium } from "playwright-core";

import { scratch } from "./backend.mjs";

export const CHROMIUM = process.env.CALVORA_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--no-first-run",
];
export const VIEWPORT = { width: 1380, height: 900 };
const STEP_TIMEOUT_MS = 20_000;

/** Opens the backend's page; page errors and dialogs are recorded, never answered silently. */
export async function open_browser(url) {
  const context = await chromium.launchPersistentContext(scratch("chromium"), {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: VIEWPORT,
  });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  const dialogs = [];
  const requests = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("dialog", (dialog) => {
    dialogs.push(`${dialog.type()}: ${dialog.message()}`);
    void dialog.dismiss();
  });
  page.on("request", (request) => requests.push(`${request.method()} ${request.url()}`));
  await page.goto(url);
  await page.waitForSelector("form#login");
  return { context, page, errors, dialogs, requests, workspace: new WorkspacePage(page), close: () => context.close() };
}

export class WorkspacePage {
  constructor(page) {
    this.page = page;
  }

  async sign_in(email, password) {
    await this.page.fill('#login input[name="email"]', email);
    await this.page.fill('#login input[name="password"]', password);
    await this.page.click('#login button[type="submit"]');
  }

  async open_signup() {
    await this.page.click("#signup-link");
    await this.page.waitForSelector("form#signup");
  }

  async fill(form, values) {
    for (const [name, value] of Object.entries(values)) await this.page.fill(`${form} input[name="${name}"]`, value);
  }

  async look_up(number) {
    await this.page.fill("#company-number", number);
    await this.page.waitForFunction(() => {
      const status = document.getElementById("lookup-status");
      return status && status.textContent !== "" && !status.textContent.includes("…");
    });
    return this.page.textContent("#lookup-status");
  }

  async choose_language(code) {
    await this.page.selectOption("select[data-language]", code);
  }

  async wait_frame() {
    await this.page.waitForSelector(".shell .sidebar");
  }

  status_badge() {
    return this.page.textContent(".topbar .badge");
  }

  async navigate(screen) {
    await this.page.click(`.nav [data-nav="${screen}"]`);
  }

  values(form) {
    return this.page.$$eval(`${form} .company-details input`, (inputs) =>
      Object.fromEntries(inputs.map((input) => [input.name, input.value])));
  }

  toasts() {
    return this.page.$$eval("#toasts .toast", (toasts) => toasts.map((toast) => toast.textContent));
  }

  text(selector) {
    return this.page.textContent(selector);
  }
}
