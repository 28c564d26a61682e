import { beforeEach, describe, expect, it } from "vitest";
import { days_left, meter_width, product_account_line } from "../../../page/dashboard/product_account";
import type { Member } from "../../../page/core/records";
import { mount_page } from "../core/support/page";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const at = (offset: number): string => new Date(NOW + offset).toISOString();

beforeEach(() => mount_page());

describe("days left", () => {
  it.each([
    ["absent", undefined, 0],
    ["empty", "", 0],
    ["not a date", "soon", 0],
    ["in the past", at(-3 * DAY), 0],
    ["now", at(0), 0],
    ["one hour ahead (rounded up)", at(HOUR), 1],
    ["exactly 15 days", at(15 * DAY), 15],
    ["15 days and a minute", at(15 * DAY + 60_000), 16],
  ])("%s → %i", (_, expires_at, days) => {
    expect(days_left(expires_at, NOW)).toBe(days);
  });
});

describe("meter width", () => {
  it.each([
    [0, 4],
    [1, 4],
    [2, 7],
    [15, 50],
    [30, 100],
    [45, 100],
  ])("%i days → %i %%", (days, width) => {
    expect(meter_width(days)).toBe(width);
  });
});

describe("product-account line", () => {
  const active: Member = { user_id: "u", role: "reseller", status: "active" };
  const pending: Member = { ...active, status: "pending" };
  it.each([
    ["a running demo", { status: "demo", expires_at: at(10 * DAY - HOUR) }, active, "Demo active · days left: 10"],
    ["an ended demo", { status: "demo_expired" }, active, "Demo ended · activate a licence in your name to continue."],
    ["a licence", { status: "licence", plan: "pro+" }, active, "Pro+ licence active on your account."],
    ["no account, active", null, active, "Install Calvora and sign in with your account."],
    ["an unknown status, pending", { status: "frozen" }, pending, "Your demo opens when your workspace is approved."],
  ])("%s", (_, account, member, line) => {
    expect(product_account_line(account, member, NOW)).toBe(line);
  });

  it("speaks French", () => {
    mount_page("fr");
    expect(product_account_line({ status: "licence", plan: "expert" }, active, NOW)).toBe("Licence Expert active sur votre compte.");
  });
});
