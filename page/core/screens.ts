// The workspace screens: names, labels, icons and which role sees each, in sidebar order.
import { localize } from "../i18n/index";
import type { Member } from "./records";
import type { ScreenName } from "./state";

export interface ScreenEntry {
  readonly name: ScreenName;
  readonly label: () => string;
  readonly icon: string;
  readonly reseller: boolean;
  readonly admin: boolean;
}

export const SCREENS: readonly ScreenEntry[] = [
  { name: "dashboard", label: () => localize("Vue d’ensemble", "Overview"), icon: "layout-dashboard", reseller: true, admin: true },
  { name: "activate", label: () => localize("Activer une licence", "Activate a licence"), icon: "key-round", reseller: true, admin: false },
  { name: "sales", label: () => localize("Ventes & factures", "Sales & invoices"), icon: "receipt-text", reseller: true, admin: true },
  { name: "software", label: () => localize("Logiciel & démo", "Software & demo"), icon: "monitor-down", reseller: true, admin: true },
  { name: "brand", label: () => localize("Kit marque", "Brand kit"), icon: "palette", reseller: true, admin: true },
  { name: "company", label: () => localize("Mon entreprise", "My company"), icon: "building-2", reseller: true, admin: true },
  { name: "partners", label: () => localize("Revendeurs", "Resellers"), icon: "users", reseller: false, admin: true },
  { name: "notifications", label: () => localize("Notifications", "Notifications"), icon: "bell", reseller: false, admin: true },
];

export function is_screen_name(value: unknown): value is ScreenName {
  return SCREENS.some((screen) => screen.name === value);
}

/** Only the role "admin" makes an administrator; every other role is a reseller. */
export function is_admin(member: Member | null | undefined): boolean {
  return member?.role === "admin";
}

export function visible_screens(member: Member | null | undefined): ScreenEntry[] {
  const admin = is_admin(member);
  return SCREENS.filter((screen) => (admin ? screen.admin : screen.reseller));
}

export function screen_label(name: ScreenName): string {
  return SCREENS.find((screen) => screen.name === name)?.label() ?? name;
}
