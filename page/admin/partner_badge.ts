// The number of companies waiting for review, on the sidebar's Resellers entry.
import type { Partner } from "../core/records";
import { state } from "../core/state";
import { load_partner_list } from "./partner_list";
import { admin_state } from "./state";

export interface PartnersReply {
  partners?: Partner[];
}

export function pending_count(partners: readonly Partial<Partner>[]): number {
  let count = 0;
  for (const partner of partners) if (partner?.status === "pending") count += 1;
  return count;
}

/** Recounts from the held list and updates the badge, which hides itself at 0. */
export function update_partner_badge(): void {
  state.pending_partner_count = pending_count(admin_state.partners);
  const badge = document.querySelector<HTMLElement>('[data-nav="partners"] .nav-count');
  if (!badge) return;
  badge.textContent = String(state.pending_partner_count);
  badge.hidden = state.pending_partner_count === 0;
}

export function store_partners(reply: PartnersReply): void {
  admin_state.partners = Array.isArray(reply.partners) ? reply.partners : [];
  update_partner_badge();
}

/** Administrators only; a failure leaves the badge as it was. */
export async function load_partner_count(): Promise<void> {
  if (state.member?.role !== "admin") return;
  try {
    store_partners((await load_partner_list()).reply);
  } catch {
    // The badge keeps its value; the next load tries again.
  }
}
