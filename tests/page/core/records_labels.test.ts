import { beforeEach, describe, expect, it } from "vitest";
import {
  cap_basis_label, plan_display_name, sale_kind_label, tax_mode_label,
} from "../../../page/core/records";
import { mount_page } from "./support/page";

beforeEach(() => mount_page());

function in_both(label: () => string): [english: string, french: string] {
  mount_page("en");
  const english = label();
  mount_page("fr");
  return [english, label()];
}

describe("tax_mode_label", () => {
  it.each([
    ["reverse_charge", "Reverse charge (EU VAT number verified)", "Autoliquidation (TVA UE vérifiée)"],
    ["france_vat", "French VAT 20%", "TVA française 20 %"],
    ["export", "No VAT (outside the EU)", "Sans TVA (hors UE)"],
    ["swiss_vat", "swiss_vat", "swiss_vat"],
    [null, "", ""],
    [undefined, "", ""],
  ])("%j reads %j / %j", (value, english, french) => {
    expect(in_both(() => tax_mode_label(value))).toEqual([english, french]);
  });
});

describe("sale_kind_label", () => {
  it.each([
    ["new", "New licence", "Nouvelle licence"],
    ["renewal", "Renewal", "Renouvellement"],
    ["upgrade", "Upgrade", "Montée en gamme"],
    ["downgrade", "downgrade", "downgrade"],
    [undefined, "", ""],
  ])("%j reads %j / %j", (value, english, french) => {
    expect(in_both(() => sale_kind_label(value))).toEqual([english, french]);
  });
});

describe("cap_basis_label", () => {
  it.each([
    [{ cap_basis: "incl_vat" }, "incl. VAT", "TTC"],
    [{ cap_basis: "excl_vat" }, "excl. VAT", "HT"],
    [{ cap_basis: "INCL_VAT" }, "excl. VAT", "HT"],
    [{}, "excl. VAT", "HT"],
    [null, "excl. VAT", "HT"],
    [undefined, "excl. VAT", "HT"],
  ])("pricing %j reads %j / %j", (pricing, english, french) => {
    expect(in_both(() => cap_basis_label(pricing))).toEqual([english, french]);
  });
});

describe("plan_display_name", () => {
  it.each([
    ["pro", "Pro"],
    ["PRO+", "Pro+"],
    ["Expert+", "Expert+"],
    ["start", "Start"],
    ["Custom-Edition", "Custom-Edition"],
    ["legacy", "legacy"],
    ["", "Calvora"],
    [null, "Calvora"],
    [undefined, "Calvora"],
  ])("%j shows %j", (code, name) => {
    expect(plan_display_name(code)).toBe(name);
  });

  it("names every edition the same in every language", () => {
    expect(in_both(() => plan_display_name("expert"))).toEqual(["Expert", "Expert"]);
  });
});
