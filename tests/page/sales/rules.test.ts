// The money rules and the small pure rules of the sales screens, as tables of cases.
import { describe, expect, it } from "vitest";
import {
  credit_limit_reached, member_purchase_price, purchase_price, purchase_price_rule, quote_margin_cents,
  round_half_up, transfer_amount_text,
} from "../../../page/sales/pricing";
import { arrow_states, page_count } from "../../../page/sales/paging";
import { receipt_acceptable, receipt_extension, receipt_file_name, RECEIPT_MAX_BYTES, size_in_kb } from "../../../page/sales/receipt";
import type { PricingRecord, QuoteRecord } from "../../../page/core/records";
import { summary_margin_cents } from "../../../page/sales/figures";
import { current_month, statement_file_name } from "../../../page/sales/sales_screen";

const reseller = { discount_bps: 3200, commission_bps: 250 };

describe("the purchase price rule", () => {
  // [public price, discount, commission, price]: each step rounds half up.
  it.each([
    [999, 3200, 250, 552], // E = 832.5 → 833, R = 566.44 → 566, 566 − 14.15 → 552
    [998, 3200, 250, 552], // E = 831.67 → 832, R = 565.76 → 566, 566 − 14 = 552
    [1000, 3200, 250, 552], // E = 833.33 → 833, the same as for 999
    [1001, 3200, 250, 553], // E = 834.17 → 834, R = 567.12 → 567, 567 − 14.175 → 14 → 553
    [1002, 3200, 250, 554], // E = 835, R = 567.8 → 568, 568 − 14.2 → 14 → 554
    [118800, 3200, 0, 67320], // the service's own 68 % of 990.00 €
    [118800, 0, 0, 99000],
    [0, 3200, 250, 0],
    [6, 5000, 0, 3], // E = 5, R = 2.5 → 3: a half goes up
    [1020, 3200, 250, 564], // E = 850, R = 578, commission 14.45 → 14
    [1023, 3200, 250, 565], // E = 852.5 → 853, R = 580.04 → 580, commission 14.5 → 15: halves up at the last step too
  ])("P %i with D %i and C %i costs %i", (price, discount, commission, expected) => {
    expect(purchase_price_rule(price, discount, commission)).toBe(expected);
  });

  it("rounds halves upward", () => {
    expect([0.5, 1.5, 2.5, 2.4999, -0.5].map(round_half_up)).toEqual([1, 2, 3, 2, 0]);
  });

  it.each([
    ["a server price", { start: 700 }, 700],
    ["a server price of 0", { start: 0 }, 0],
    ["a null entry", { start: null }, 552],
    ["a text entry", { start: "700" }, 552],
    ["a missing entry", {}, 552],
    ["no prices at all", null, 552],
    ["an infinite entry", { start: Number.POSITIVE_INFINITY }, 552],
  ])("uses %s for the member", (_, prices, expected) => {
    expect(member_purchase_price("start", 999, { user_id: "u", role: "reseller", status: "active", ...reseller }, prices)).toBe(expected);
  });

  it("always applies the rule to a partner record, with missing terms counted as 0", () => {
    expect(purchase_price(999, reseller)).toBe(552);
    expect(purchase_price(1200, {})).toBe(1000);
    expect(purchase_price(undefined, reseller)).toBe(0);
  });
});

function pricing(fields: Partial<PricingRecord>): PricingRecord {
  return {
    total_cents: 0, public_cents: 0, net_cents: 0, vat_cents: 0, volume_bonus_bps: 0, volume_cents: 0,
    tax_mode: "france_vat", cap_basis: "incl_vat", ...fields,
  };
}

describe("the quote's maximum margin", () => {
  it.each([
    [{ public_cents: 120000, public_excl_vat_cents: 100000, net_cents: 68000 }, 32000],
    [{ public_cents: 120000, net_cents: 68000 }, 52000],
    [{ public_cents: 120000, public_excl_vat_cents: null, net_cents: 68000 }, 52000],
    [{ public_cents: 120000, public_excl_vat_cents: 0, net_cents: 68000 }, -68000],
  ])("%o gives %i", (fields, expected) => {
    expect(quote_margin_cents(pricing(fields))).toBe(expected);
  });
});

describe("the credit limit", () => {
  const quote = (total: number, credit?: { open_cents: number; limit_cents: number } | null): QuoteRecord =>
    ({ pricing: pricing({ total_cents: total }), credit });
  it.each([
    ["no credit record", 500000, undefined, false],
    ["a null credit record", 500000, null, false],
    ["no open transfers, whatever the amount", 500000, { open_cents: 0, limit_cents: 100 }, false],
    ["101 > 100", 100, { open_cents: 1, limit_cents: 100 }, true],
    ["100 is not above 100", 50, { open_cents: 50, limit_cents: 100 }, false],
    ["10000 open and 300000 due against 300000", 300000, { open_cents: 10000, limit_cents: 300000 }, true],
    ["nothing open and 300000 due against 300000", 300000, { open_cents: 0, limit_cents: 300000 }, false],
  ])("%s", (_, total, credit, reached) => {
    expect(credit_limit_reached(quote(total, credit))).toBe(reached);
  });
});

describe("the transfer amount text", () => {
  it.each([
    [123456, "1234.56"], [80784, "807.84"], [5, "0.05"], [100, "1.00"], [0, "0.00"], [123456789, "1234567.89"],
  ])("%i cents read %s", (cents, text) => {
    expect(transfer_amount_text({ pricing: pricing({ total_cents: cents }) })).toBe(text);
  });
});

describe("receipts", () => {
  it.each([
    [[0x25, 0x50, 0x44, 0x46], "pdf"], [[0x89, 0x50, 0x4e, 0x47], "png"], [[0xff, 0xd8, 0xff], "jpg"], [[0x47, 0x49, 0x46], "jpg"], [[], "jpg"],
  ])("first bytes %o are saved as %s", (bytes, extension) => {
    expect(receipt_extension(Uint8Array.from(bytes))).toBe(extension);
  });

  it("names the saved receipt after the sale", () => {
    expect(receipt_file_name("7d1c", Uint8Array.from([0x25]))).toBe("Calvora-proof-7d1c.pdf");
  });

  it.each([
    ["a PDF at the limit", "application/pdf", RECEIPT_MAX_BYTES, true],
    ["a PDF one byte over", "application/pdf", RECEIPT_MAX_BYTES + 1, false],
    ["an empty PDF", "application/pdf", 0, false],
    ["a PNG", "image/png", 2048, true],
    ["a JPEG", "image/jpeg", 2048, true],
    ["a GIF", "image/gif", 2048, false],
    ["a file without a type", "", 2048, false],
  ])("%s: %s", (_, type, size, accepted) => {
    expect(receipt_acceptable({ type, size })).toBe(accepted);
  });

  it("gives sizes in whole kilobytes", () => {
    expect([0, 511, 512, 1024, 10 * 1024 * 1024].map(size_in_kb)).toEqual([0, 0, 1, 1, 10240]);
  });
});

describe("pagination", () => {
  it.each([
    // [count, page, pages, prev disabled, next disabled]
    [0, 0, 1, true, true],
    [1, 0, 1, true, true],
    [50, 0, 1, true, true],
    [51, 0, 2, true, false],
    [51, 1, 2, false, true],
    [120, 1, 3, false, false],
  ])("%i sales on page %i: %i pages", (count, page, pages, prev, next) => {
    expect(page_count(count)).toBe(pages);
    expect(arrow_states(page, count)).toEqual({ prev_disabled: prev, next_disabled: next });
  });
});

describe("the figures strip's margin and the statement", () => {
  it.each([
    [{ margin_cents: 0, public_cents: 500, net_cents: 200 }, 0],
    [{ margin_cents: null, public_cents: 500, net_cents: 200 }, 300],
    [{ public_cents: 500, net_cents: 200 }, 300],
    [{ net_cents: 200 }, -200],
    [{}, 0],
  ])("%o gives a margin of %i", (summary, margin) => {
    expect(summary_margin_cents(summary)).toBe(margin);
  });

  it("names the statement after its month and presets the month in UTC", () => {
    expect(statement_file_name("2025-01")).toBe("Calvora-statement-2025-01.csv");
    // 23:30 on 31 January in UTC is already February east of Greenwich: the month is UTC's.
    expect(current_month(new Date(Date.UTC(2025, 0, 31, 23, 30)))).toBe("2025-01");
  });
});
