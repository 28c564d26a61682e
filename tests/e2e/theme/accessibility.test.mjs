// axe-core's WCAG 2.2 A and AA rules on every screen and state of the page, in English, French
// and Arabic, against the real backend with its demonstration data: the signed-out screens
// (sign-in, sign-up with a registry answer, the confirmation, the reset screen), the account
// status of a reseller under review, a suspended one and one without a company yet, each
// workspace screen of an active reseller and of an administrator with their dialogs, the
// activation result, the narrow frame, the offline banner and the update screen. A failure
// names the screen and the rule.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { confirmed_account } from "../onboarding/lib/accounts.mjs";
import { audit } from "./lib/axe.mjs";
import { activate_sale, show_update_screen } from "./lib/screens.mjs";
import { NARROW, start_theme_world } from "./lib/world.mjs";

const SWEEP_TIMEOUT_MS = 600_000;
const LANGUAGES = ["en", "fr", "ar"];
const SIREN = "912 345 675";
const RESELLER_SCREENS = ["dashboard", "activate", "sales", "software", "brand", "company"];
const ADMIN_SCREENS = ["partners", "notifications", "sales"];

const started = await start_theme_world();
const { world } = started;

describe("accessibility of every screen", { skip: started.skip ?? false, timeout: SWEEP_TIMEOUT_MS }, () => {
  let suspended;
  let newcomer;
  let seller;

  before(async () => {
    suspended = await world.reseller("Garage Suspendu SARL", { status: "suspended" });
    // An active reseller of its own for the activation: the demonstration one has used up its credit.
    seller = await world.reseller("Atelier Vendeur SAS", { status: "active" });
    newcomer = { email: "newcomer.theme@resellers.test", password: "correct horse battery staple" };
    await confirmed_account(world, newcomer.email, newcomer.password, null);
  });
  after(() => world?.stop());

  for (const language of LANGUAGES) {
    it(`has no WCAG 2.2 A/AA violation in ${language}`, { timeout: SWEEP_TIMEOUT_MS }, async () => {
      const found = [];
      const check = async (page, screen) => found.push(...(await audit(page, `${language} ${screen}`)));

      // Signed out.
      {
        const { page, context } = await world.open({ language });
        await check(page, "sign-in");
        await page.click("#signup-link");
        await page.waitForSelector("form#signup");
        await page.fill("#company-number", SIREN);
        await page.waitForFunction(() => {
          const status = document.getElementById("lookup-status");
          return status && status.textContent !== "" && !status.textContent.includes("…");
        });
        await check(page, "sign-up with a lookup result");
        for (const [name, value] of Object.entries({
          contact_name: "Camille Durand", email: "billing@atelier-rhone.fr", login_email: `signup.${language}@resellers.test`,
          new_password: "correct horse battery staple", confirm_password: "correct horse battery staple",
        })) await page.fill(`#signup input[name="${name}"]`, value);
        await page.check('#signup input[name="authorized"]');
        await page.click('#signup button[type="submit"]');
        await page.waitForSelector(".auth-confirm");
        await check(page, "sign-up confirmation");
        await page.goto(world.url);
        await page.waitForSelector("form#login");
        await page.click("#have-reset-link");
        await page.waitForSelector("form#reset");
        await check(page, "password reset");
        await context.setOffline(true);
        await page.waitForSelector("#offline:not([hidden])");
        await check(page, "offline banner");
        await context.close();
      }

      // Account status in each state a reseller meets before the workspace.
      for (const [account, screen, selector] of [
        [world.accounts.pending, "status under review", "[data-screen=account-status]"],
        [suspended, "status suspended", "[data-screen=account-status]"],
        [newcomer, "company details after sign-in", "form#signup"],
      ]) {
        const { page, context } = await world.open({ language });
        await world.sign_in(page, account);
        await page.waitForSelector(selector);
        await check(page, screen);
        await context.close();
      }

      // The active reseller's workspace.
      {
        const { page, context } = await world.open({ language });
        await world.sign_in(page, world.accounts.active);
        for (const screen of RESELLER_SCREENS) {
          await page.click(`.nav [data-nav="${screen}"]`);
          await page.waitForSelector(`.nav [data-nav="${screen}"].active`);
          await page.waitForLoadState("networkidle");
          await check(page, `reseller ${screen}`);
          if (screen === "sales") {
            await page.click(".sales-table .table-link");
            await page.waitForSelector("#modal[open]");
            await check(page, "sale detail dialog");
            await page.keyboard.press("Escape");
          }
        }
        await context.close();
      }
      {
        const { page, context } = await world.open({ language });
        await world.sign_in(page, seller);
        await activate_sale(page, { email: `customer.${language}@customers.test` });
        await check(page, "activation result");
        await context.close();
      }

      // The frame at the narrow breakpoint, where the sidebar shows icons only.
      {
        const { page, context } = await world.open({ language, viewport: NARROW });
        await world.sign_in(page, world.accounts.active);
        await page.waitForLoadState("networkidle");
        await check(page, "narrow dashboard");
        await context.close();
      }

      // The administrator's workspace.
      {
        const { page, context } = await world.open({ language });
        await world.sign_in(page, world.accounts.admin);
        for (const screen of ADMIN_SCREENS) {
          await page.click(`.nav [data-nav="${screen}"]`);
          await page.waitForSelector(`.nav [data-nav="${screen}"].active`);
          await page.waitForLoadState("networkidle");
          await check(page, `administrator ${screen}`);
          if (screen === "partners") {
            await page.click("[data-review]");
            await page.waitForSelector("#modal[open]");
            await check(page, "review dialog");
            await page.keyboard.press("Escape");
          }
        }
        await show_update_screen(page, language);
        await check(page, "update screen");
        await context.close();
      }

      assert.deepEqual(found, [], `axe-core found violations:\n${found.join("\n")}`);
    });
  }
});
