// The screens the screenshot script draws, each reached the way a member reaches it, and the
// five of them kept as reference images.
//   SCREENS        every screen: { name, account, go(page, world), masks }
//   REFERENCES     the compared ones: { screen, language, size } rows
//   LOOKS          the languages and window sizes the script draws every screen in
//   capture(world, screen, { language, viewport, masked }) → PNG buffer
// For the comparisons, masks paint over what moves with the calendar (dates, this month's
// figures); a layout fault moves the masks with it.
import { activate_sale } from "./screens.mjs";
import { NARROW, WIDE } from "./world.mjs";

const SIREN = "912 345 675";
const MASK_COLOUR = "#3a1f4f";
const DATE_MASKS = [".topbar .date"];
const SALES_MASKS = [...DATE_MASKS, ".sales-table td:nth-child(2) small", ".kpi strong", ".kpi small"];

async function nav(page, screen) {
  await page.click(`.nav [data-nav="${screen}"]`);
  await page.waitForSelector(`.nav [data-nav="${screen}"].active`);
  await page.waitForLoadState("networkidle");
}

async function fill_activation(page) {
  await nav(page, "activate");
  await page.fill("#first_name", "Marie");
  await page.fill("#last_name", "Curie");
  await page.click('label.plan[data-plan="pro"]');
  await page.fill("#email", "marie.curie@customers.test");
  await page.waitForFunction(() => document.querySelector("#transfer_amount")?.value !== "");
}

export const SCREENS = [
  { name: "sign-in", account: null, go: async () => {}, masks: [] },
  {
    name: "sign-up", account: null, masks: [],
    go: async (page) => {
      await page.click("#signup-link");
      await page.fill("#company-number", SIREN);
      await page.waitForFunction(() => !(document.getElementById("lookup-status")?.textContent ?? "…").includes("…") &&
        document.getElementById("lookup-status")?.textContent !== "");
    },
  },
  {
    name: "reset", account: null, masks: [],
    go: async (page) => {
      await page.click("#have-reset-link");
      await page.waitForSelector("form#reset");
    },
  },
  { name: "status-review", account: "pending", go: async () => {}, masks: DATE_MASKS },
  { name: "dashboard", account: "active", go: (page) => nav(page, "dashboard"), masks: SALES_MASKS },
  { name: "activation", account: "active", go: fill_activation, masks: [...DATE_MASKS, "#transfer_date"] },
  { name: "sales", account: "active", go: (page) => nav(page, "sales"), masks: SALES_MASKS },
  {
    name: "sale-detail", account: "active", masks: SALES_MASKS,
    go: async (page) => {
      await nav(page, "sales");
      await page.click(".sales-table .table-link");
      await page.waitForSelector("#modal[open]");
    },
  },
  {
    name: "activation-result", account: "new seller", masks: [...DATE_MASKS, "#new-password"],
    go: (page) => activate_sale(page, { email: `shot.${Date.now()}@customers.test` }),
  },
  { name: "software", account: "active", go: (page) => nav(page, "software"), masks: DATE_MASKS },
  { name: "brand", account: "active", go: (page) => nav(page, "brand"), masks: DATE_MASKS },
  { name: "company", account: "active", go: (page) => nav(page, "company"), masks: DATE_MASKS },
  { name: "resellers", account: "admin", go: (page) => nav(page, "partners"), masks: DATE_MASKS },
  {
    name: "review", account: "admin", masks: DATE_MASKS,
    go: async (page) => {
      await nav(page, "partners");
      await page.click("[data-review]");
      await page.waitForSelector("#modal[open]");
    },
  },
  { name: "notifications", account: "admin", go: (page) => nav(page, "notifications"), masks: [...DATE_MASKS, ".notification time"] },
];

export const LOOKS = [
  { language: "en", size: "wide", viewport: WIDE },
  { language: "en", size: "narrow", viewport: NARROW },
  { language: "ar", size: "wide", viewport: WIDE },
  { language: "ar", size: "narrow", viewport: NARROW },
];

const REFERENCE_SCREENS = ["sign-in", "dashboard", "activation", "sales", "review"];
export const REFERENCES = REFERENCE_SCREENS.flatMap((screen) => [
  { screen, language: "en", size: "wide" },
  { screen, language: "en", size: "narrow" },
  { screen, language: "ar", size: "wide" },
]);
export const README_SCREENS = REFERENCE_SCREENS;

export const file_name = ({ screen, language, size }) => `${screen}-${language}-${size}.png`;
export const viewport_of = (size) => (size === "narrow" ? NARROW : WIDE);

let sellers = 0;

/** The screen drawn in a fresh context, as a PNG of the window. */
export async function capture(world, screen, { language, viewport, masked = false }) {
  const { page, context } = await world.open({ language, viewport });
  try {
    // A sale uses up credit: each activation is made by a reseller of its own.
    const account = screen.account === "new seller"
      ? await world.reseller(`Atelier Vendeur ${(sellers += 1)} SAS`, { status: "active" })
      : world.accounts[screen.account];
    if (account) await world.sign_in(page, account);
    await screen.go(page, world);
    await page.evaluate(() => document.fonts.ready);
    // Whatever has the focus or the pointer is not part of the look being compared.
    await page.mouse.move(0, 0);
    await page.evaluate(() => document.activeElement instanceof HTMLElement && !document.activeElement.closest("dialog") &&
      document.activeElement.blur());
    return await page.screenshot({
      animations: "disabled", caret: "hide", mask: masked ? screen.masks.map((selector) => page.locator(selector)) : [], maskColor: MASK_COLOUR,
    });
  } finally {
    await context.close();
  }
}
