// Workspace data for the sales browser checks: a catalogue like the service's, members, and
// sale records in every state.
export const CATALOG = {
  start: { name: "Start", price: 118800, features: ["10 files / day", "Complete automatic suite", "12 months of updates"] },
  pro: { name: "Pro", price: 238800, features: ["Unlimited files", "Complete automatic suite", "Priority support"] },
  expert: { name: "Expert", price: 358800, features: ["Unlimited files & manual Stages", "Manual checksum service", "Priority support"] },
};

export const DECLARATION = {
  en: "I certify that this sale is genuine, that the customer details are accurate, that I am authorised to act for my company and that the attached document is an authentic proof of the transfer initiated to Calvora for the amount shown.",
  sources: ["civil", "criminal"], version: "2025-01",
};

export const RESELLER = { user_id: "u-1", role: "reseller", status: "active", discount_bps: 3200, commission_bps: 0,
  profile: { legal_name: "Garage Martin & Fils SARL", trade_name: "Garage Martin & Fils" } };
export const ADMIN = { user_id: "u-0", role: "admin", status: "active", profile: { legal_name: "Calvora SAS" } };

const STATES = [
  ["active", "proof_received"], ["active", "received"], ["processing", "proof_received"], ["active", "disputed"],
];
const NAMES = [["Marie", "Curie"], ["Louis", "Pasteur"], ["Irène", "Joliot"], ["Henri", "Becquerel"], ["Sophie", "Germain"]];

export function sales_of(count) {
  return Array.from({ length: count }, (_, i) => {
    const [status, payment_status] = STATES[i % STATES.length];
    const [first_name, last_name] = NAMES[i % NAMES.length];
    const plan = ["start", "pro", "expert"][i % 3];
    const price = CATALOG[plan].price;
    return {
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, first_name, last_name,
      email: `${first_name.toLowerCase()}.${i}@atelier-client.fr`, plan, kind: ["new", "renewal", "upgrade"][i % 3],
      status, payment_status, invoice_no: status === "active" ? `CV-2025-${String(i + 1).padStart(6, "0")}` : "",
      pricing: { total_cents: Math.round(price * 0.68), public_cents: price, net_cents: Math.round(price * 0.68 / 1.2),
        vat_cents: 0, volume_bonus_bps: 0, volume_cents: 0, tax_mode: "france_vat", cap_basis: "incl_vat" },
      accepted_at: "2025-03-04T10:00:00Z", activated_at: status === "active" ? "2025-03-04T10:00:05Z" : null,
      company_snapshot: { legal_name: "Garage Martin & Fils SARL" }, license_payload: { expiresAt: "2026-03-04T10:00:05Z" },
      transfer: { date: "2025-03-03", reference: i % 2 ? "VIR-2025-0042" : "" }, declaration: { text: DECLARATION.en },
      proof_id: `proof-${i}`, reseller_id: "u-1", last_error: status === "processing" ? "The licence activation is not complete." : null,
    };
  });
}

export const SUMMARY = { sales: 128, public_cents: 30412800, net_cents: 16545600, margin_cents: null, calvora_cents: 19854720, unreconciled: 7 };
