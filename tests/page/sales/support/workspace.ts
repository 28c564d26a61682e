// Test support for the sales screens: an active reseller's (or an administrator's) workspace
// drawn in the real page skeleton, a fake service behind fetch, sale records and a quote.
import { vi } from "vitest";
import type { Member, PricingRecord, QuoteRecord, SaleRecord } from "../../../../page/core/records";
import { state, type ScreenName } from "../../../../page/core/state";
import { render_workspace } from "../../../../page/core/workspace";
import { mount_page } from "../../core/support/page";
import { fake_auth, fake_service, session_of, type FakeService, type Route } from "../../onboarding/support/service";

export const CATALOG = {
  start: { name: "Start", price: 118800, features: ["10 files / day", "12 months of updates"] },
  pro: { name: "Pro", price: 238800, features: ["Unlimited files", "Priority support"] },
  expert: { name: "Expert", price: 358800, features: ["Unlimited files & manual Stages"] },
};

export const DECLARATION = { en: "I certify that this sale is genuine.", version: "2025-01", sources: ["civil", "criminal"] };

export function member(role = "reseller", status = "active"): Member {
  return {
    user_id: "user-1", role, status, discount_bps: 3200, commission_bps: 0,
    profile: { legal_name: "Garage Nord SARL", trade_name: "Garage Nord" },
  };
}

export function pricing(fields: Partial<PricingRecord> = {}): PricingRecord {
  return {
    total_cents: 80784, public_cents: 118800, public_excl_vat_cents: 99000, net_cents: 67320, vat_cents: 13464,
    volume_bonus_bps: 0, volume_cents: 0, tax_mode: "france_vat", cap_basis: "incl_vat", ...fields,
  };
}

export function quote(fields: Partial<QuoteRecord> = {}, price: Partial<PricingRecord> = {}): QuoteRecord {
  return { pricing: pricing(price), credit: { open_cents: 0, limit_cents: 300000 }, ...fields };
}

export function sale(fields: Partial<SaleRecord> = {}): SaleRecord {
  return {
    id: "0b7f6a9e-1111-4222-8333-944455556666", first_name: "Marie", last_name: "Curie", email: "marie@example.com",
    plan: "start", kind: "new", status: "active", payment_status: "proof_received", invoice_no: "CV-2025-000001",
    pricing: pricing(), accepted_at: "2025-03-04T10:00:00Z", activated_at: "2025-03-04T10:00:05Z",
    company_snapshot: { legal_name: "Garage Nord SARL" }, license_payload: { expiresAt: "2026-03-04T10:00:05Z" },
    transfer: { date: "2025-03-03", reference: "" }, declaration: { text: "I certify that this sale is genuine." },
    proof_id: "proof-1", reseller_id: "user-1", ...fields,
  };
}

/** The workspace frame on a screen, with the service answering the given routes. */
export function open_workspace(screen: ScreenName, routes: Record<string, Route> = {}, who: Member = member()): FakeService {
  mount_page();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  const service = fake_service(routes);
  state.member = who;
  state.catalog = structuredClone(CATALOG);
  state.prices = null;
  state.declaration = structuredClone(DECLARATION);
  state.current_screen = screen;
  render_workspace();
  return service;
}

export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve: (value: T) => void = () => {};
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

export function online(value: boolean): void {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(value);
}
