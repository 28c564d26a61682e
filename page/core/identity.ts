// How the signed-in company is named in the frame: display name, initials, role line, eyebrow.
import { localize } from "../i18n/index";
import { PRODUCT_NAME } from "../product/identity";
import type { Member } from "./records";
import { is_admin } from "./screens";

const FALLBACK_INITIALS = "CV";
const INITIALS_LENGTH = 2;

function text_of(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The company display name: the trade name when it is not empty, else the legal name. */
export function display_name(member: Member | null | undefined): string {
  const profile = member?.profile;
  return text_of(profile?.trade_name) || text_of(profile?.legal_name);
}

export function initials(member: Member | null | undefined): string {
  const name = display_name(member);
  // Array.from keeps a letter outside the basic plane whole.
  const letters = name ? Array.from(name).slice(0, INITIALS_LENGTH).join("") : FALLBACK_INITIALS;
  return letters.toUpperCase();
}

export function role_line(member: Member | null | undefined): string {
  // The reseller line is the product's name and stays the same in every language.
  return is_admin(member) ? localize("Administrateur Calvora", "Calvora administrator") : PRODUCT_NAME;
}

/** The section title over the navigation and the eyebrow of every screen head. */
export function area_title(member: Member | null | undefined): string {
  return is_admin(member) ? localize("Administration", "Administration") : localize("Espace revendeur", "Reseller account");
}
