// A reseller's day in German and in Arabic, in Chromium against the real backend: the language
// chosen on the sign-in screen, sign-in, the dashboard, the activation form with its quote and
// the sales list. Every text checked is the one the language's table gives, the direction is
// the language's, and a screenshot of each screen is kept.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { chromium } from "playwright-core";

import { scratch } from "../onboarding/lib/backend.mjs";
import { CHROMIUM, CHROMIUM_ARGS, VIEWPORT } from "../onboarding/lib/browser.mjs";
import { fill_customer } from "../sales/lib/browser.mjs";
import { sale_through_service, sales_world } from "../sales/lib/world.mjs";
import { screenshot, shown } from "./lib/catalogue.mjs";
import { direction_faults, sidebar_side } from "./lib/direction.mjs";

const STEP_TIMEOUT_MS = 30_000;
const LANGUAGES = [
  { code: "de", locale: "de-DE", dir: "ltr", sidebar: "left" },
  { code: "ar", locale: "ar", dir: "rtl", sidebar: "right" },
];
const FSI = "\u2068";
const PDI = "\u2069";

const { world, skip } = await sales_world();

const text_of = (page, selector) => page.$eval(selector, (element) => element.textContent.trim());
const root = (page) => page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]);

describe("the workspace in German and in Arabic", { skip: skip ?? false }, () => {
  before(async () => {
    // One finished sale, so that the dashboard and the sales list have a row and a count.
    await sale_through_service(world, await world.token(world.reseller), { email: "marie.curie@atelier-client.fr" });
  });
  after(async () => {
    await world?.stop();
  });

  for (const { code, locale, dir, sidebar } of LANGUAGES) {
    it(`${code}: sign-in, dashboard, activation form and sales list`, { timeout: 240_000 }, async () => {
      const context = await chromium.launchPersistentContext(scratch(`i18n-${code}-chromium`), {
        executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS, viewport: VIEWPORT,
      });
      context.setDefaultTimeout(STEP_TIMEOUT_MS);
      const errors = [];
      try {
        const page = context.pages()[0] ?? (await context.newPage());
        page.on("pageerror", (error) => errors.push(error.message));
        page.on("dialog", (dialog) => void dialog.accept());
        const faults = async (screen) => {
          if (dir === "rtl") assert.deepEqual(await direction_faults(page), [], `${code} ${screen}`);
        };

        // Sign-in: the language chosen on the screen is applied, stored and drawn.
        await page.goto(world.url);
        await page.waitForSelector("form#login");
        await page.selectOption("select.lang", code);
        const sign_in = shown(code, "Sign in");
        await page.waitForFunction((text) => document.querySelector('#login button[type="submit"]')?.textContent.trim() === text, sign_in);
        assert.deepEqual(await root(page), [code, dir]);
        assert.equal(await page.evaluate(() => localStorage.getItem("cv-reseller-language")), code);
        assert.equal(await text_of(page, '#login [id="forgot"]'), shown(code, "Forgot password?"));
        assert.equal(await page.$eval("select.lang", (s) => s.getAttribute("aria-label")), shown(code, "Language"));
        await faults("sign-in");
        await screenshot(page, `journey-${code}-1-sign-in`);

        // A wrong password: the auth service's message in the language.
        await page.fill('#login input[name="email"]', world.reseller.email);
        await page.fill('#login input[name="password"]', "not the password at all");
        await page.click('#login button[type="submit"]');
        const refused = shown(code, "Invalid login credentials");
        await page.waitForFunction((text) => document.body.textContent.includes(text), refused);

        await page.fill('#login input[name="password"]', world.reseller.password);
        await page.click('#login button[type="submit"]');
        await page.waitForSelector(".shell .sidebar");

        // Dashboard.
        await page.waitForSelector('[data-nav="dashboard"].active, [data-nav="dashboard"][aria-current]');
        assert.deepEqual(await root(page), [code, dir]);
        assert.equal(await sidebar_side(page), sidebar);
        assert.equal(await text_of(page, '[data-nav="sales"]'), shown(code, "Sales & invoices"));
        assert.equal(await text_of(page, '[data-nav="activate"]'), shown(code, "Activate a licence"));
        assert.equal(await text_of(page, "#content h1"), shown(code, "Welcome back to your reseller workspace"));
        assert.equal(await text_of(page, '[data-nav="dashboard"]'), shown(code, "Overview"));
        const body = await page.textContent("#content");
        assert.ok(body.includes(shown(code, "Latest sales")), "the latest sales panel is translated");
        const today = new Intl.DateTimeFormat(locale, { dateStyle: "long" }).format(new Date());
        assert.ok((await page.textContent(".topbar")).includes(today), `the top bar shows ${today}`);
        await faults("dashboard");
        await screenshot(page, `journey-${code}-2-dashboard`);

        // Activation form, with a quote for a new customer.
        await page.click('[data-nav="activate"]');
        await page.waitForSelector("form#activation");
        assert.equal(await text_of(page, "#content h1"), shown(code, "Activate a licence"));
        assert.ok((await page.textContent("form#activation")).includes(shown(code, "Customer first name")));
        assert.ok((await page.textContent("form#activation")).includes(shown(code, "12 months of updates")), "plan features are translated");
        await fill_customer(page, { first_name: "Jeanne", last_name: "Baret", email: "jeanne.baret@atelier-client.fr", plan: "pro" });
        const quote = await page.textContent("#quote-output");
        assert.ok(quote.includes("€"), "the quote shows euros");
        if (dir === "rtl") assert.ok(quote.includes(FSI) && quote.includes(PDI), "amounts are isolated");
        await faults("activation form");
        await screenshot(page, `journey-${code}-3-activation`);

        // Sales list: leaving the filled form is confirmed by the dialog handler above.
        await page.click('[data-nav="sales"]');
        await page.waitForSelector('[data-screen="sales"] table');
        const count = new Intl.NumberFormat(locale).format(1);
        const heading = shown(code, "Sales: {n}").replace("{n}", dir === "rtl" ? FSI + count + PDI : count);
        assert.equal(await text_of(page, '[data-screen="sales"] h2'), heading);
        assert.equal(await text_of(page, "#content h1"), shown(code, "Sales & invoices"));
        const row = await page.textContent('[data-screen="sales"] tbody tr');
        assert.ok(row.includes(shown(code, "New licence")), "the sale kind is translated");
        assert.match(row, /CV-\d{4}-\d{6}/);
        await faults("sales list");
        await screenshot(page, `journey-${code}-4-sales`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});
