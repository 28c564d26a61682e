import { beforeEach, describe, expect, it } from "vitest";
import { approval_toast } from "../../../page/admin/approval_toast";
import { pending_count } from "../../../page/admin/partner_badge";
import { credit_limit_cents_of, credit_limit_euros } from "../../../page/admin/review_dialog";
import { mount_page } from "../core/support/page";

beforeEach(() => mount_page());

describe("pending badge count", () => {
  it.each([
    [[], 0],
    [["pending", "pending", "active"], 2],
    [["active", "suspended"], 0],
    [["pending", "Pending", "", "pending"], 2],
  ])("%j → %i", (statuses, count) => {
    expect(pending_count(statuses.map((status) => ({ status })))).toBe(count);
  });
});

describe("approval toast", () => {
  it.each([
    [
      "reverse charge, existing customer, e-mail sent",
      { email: "sent", tax_mode: "reverse_charge", demo: { status: "existing" } },
      "Reseller approved. Confirmation email sent. · Reverse charge (EU VAT number verified) · Already a Calvora customer: no demo.",
      false,
    ],
    ["e-mail waiting, demo created", { email: "pending", demo: { status: "created" } }, "Reseller approved. The confirmation email will be sent shortly. · Calvora demo account created (30 days).", false],
    ["e-mail failed drops the suffix", { email: "failed", tax_mode: "france_vat", demo: { status: "created" } }, "Reseller approved, but the confirmation email could not be sent.", true],
    ["suspension without pieces", {}, "Reseller account updated.", false],
    ["unknown e-mail state, demo failed", { email: "queued", demo: { status: "failed" } }, "Reseller account updated. · Demo account not created: please check.", false],
    ["no demo status, export", { email: "sent", tax_mode: "export", demo: {} }, "Reseller approved. Confirmation email sent. · No VAT (outside the EU)", false],
  ])("%s", (_, reply, text, error) => {
    expect(approval_toast(reply)).toEqual({ text, error });
  });

  it("is written in French for a French page", () => {
    mount_page("fr");
    expect(approval_toast({ email: "sent", demo: { status: "existing" } }).text)
      .toBe("Revendeur validé. E-mail de confirmation envoyé. · Déjà client Calvora : pas de démo.");
  });
});

describe("credit limit field", () => {
  it.each([
    [{}, 3000],
    [{ credit_limit_cents: null }, 3000],
    [{ credit_limit_cents: 125_049 }, 1250],
    [{ credit_limit_cents: 0 }, 0],
  ])("a partner with %j shows %i €", (partner, euros) => {
    expect(credit_limit_euros(partner)).toBe(euros);
  });

  it.each([
    ["3000", false, 300_000],
    ["7.25", false, 725],
    ["", false, 0],
    ["  ", false, 0],
    ["1000000", false, 100_000_000],
    ["1000000.01", false, null],
    ["-1", false, null],
    ["Infinity", false, null],
    ["", true, null],
  ])("%j (text that is no number: %s) → %j cents", (raw, bad, cents) => {
    expect(credit_limit_cents_of(raw, bad)).toBe(cents);
  });
});
