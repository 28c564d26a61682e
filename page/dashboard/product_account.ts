// The signed-in user's own Calvora product account (demo or licence), as the dashboard and the
// software screen describe it: days left, the meter's filled width and the one-line state.
import { fill, localize } from "../i18n/index";
import { plan_display_name, type Member, type ProductAccount } from "../core/records";

export const MS_PER_DAY = 86_400_000;
/** The demo's length; a full meter stands for this many days or more. */
export const DEMO_DAYS = 30;
/** The meter never shrinks below a sliver, so an ended demo still shows where it stood. */
export const METER_MIN_PERCENT = 4;
export const METER_MAX_PERCENT = 100;

/** Whole days from now to expires_at, rounded up and never below 0; 0 without a date. */
export function days_left(expires_at: unknown, now: number = Date.now()): number {
  if (typeof expires_at !== "string" || expires_at === "") return 0;
  const end = Date.parse(expires_at);
  if (Number.isNaN(end)) return 0;
  return Math.max(0, Math.ceil((end - now) / MS_PER_DAY));
}

/** The filled part of the demo meter, in per cent. */
export function meter_width(days: number): number {
  return Math.max(METER_MIN_PERCENT, Math.min(METER_MAX_PERCENT, Math.round((days / DEMO_DAYS) * 100)));
}

/** "demo", "demo_expired" or "licence"; anything else means no product account. */
export type AccountState = "demo" | "demo_expired" | "licence" | "none";

export function account_state(account: ProductAccount | null | undefined): AccountState {
  const status = account?.status;
  return status === "demo" || status === "demo_expired" || status === "licence" ? status : "none";
}

/** Files the demo may process per day; absent or zero reads as 1. */
export function daily_files(account: ProductAccount | null | undefined): number {
  const files = account?.daily_files;
  return typeof files === "number" && Number.isFinite(files) && files > 0 ? files : 1;
}

export function product_account_line(account: ProductAccount | null | undefined, member: Member | null, now: number = Date.now()): string {
  switch (account_state(account)) {
    case "demo":
      return fill(localize("Démo active · jours restants : {n}", "Demo active · days left: {n}"), { n: days_left(account?.expires_at, now) });
    case "demo_expired":
      return localize("Démo terminée · activez une licence à votre nom pour continuer.", "Demo ended · activate a licence in your name to continue.");
    case "licence": {
      const plan = plan_display_name(account?.plan);
      return fill(localize("Licence {plan} active sur votre compte.", "{plan} licence active on your account."), { plan });
    }
    case "none":
      return member?.status === "active"
        ? localize("Installez Calvora et connectez-vous avec votre compte.", "Install Calvora and sign in with your account.")
        : localize("Votre démo sera ouverte à la validation de votre espace.", "Your demo opens when your workspace is approved.");
  }
}
