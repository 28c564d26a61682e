// The toast that reports a status change sent from the review dialog: the e-mail's fate picks
// the sentence, the tax treatment and the demo account add their pieces after it.
import { localize } from "../i18n/index";
import { tax_mode_label } from "../core/records";

export interface PartnerUpdateReply {
  email?: unknown;
  demo?: { status?: unknown } | null;
  tax_mode?: unknown;
}

export interface ApprovalToast {
  readonly text: string;
  readonly error: boolean;
}

export const TOAST_PIECE_SEPARATOR = " · ";

export function approval_suffix(reply: PartnerUpdateReply): string {
  let suffix = "";
  if (reply.tax_mode !== undefined && reply.tax_mode !== null && reply.tax_mode !== "") {
    suffix += TOAST_PIECE_SEPARATOR + tax_mode_label(reply.tax_mode);
  }
  switch (reply.demo?.status) {
    case "created":
      suffix += TOAST_PIECE_SEPARATOR + localize("Compte démo Calvora créé (30 jours).", "Calvora demo account created (30 days).");
      break;
    case "existing":
      suffix += TOAST_PIECE_SEPARATOR + localize("Déjà client Calvora : pas de démo.", "Already a Calvora customer: no demo.");
      break;
    case "failed":
      suffix += TOAST_PIECE_SEPARATOR + localize("Compte démo non créé : à vérifier.", "Demo account not created: please check.");
      break;
  }
  return suffix;
}

export function approval_toast(reply: PartnerUpdateReply): ApprovalToast {
  switch (reply.email) {
    case "sent":
      return { text: localize("Revendeur validé. E-mail de confirmation envoyé.", "Reseller approved. Confirmation email sent.") + approval_suffix(reply), error: false };
    case "pending":
      return {
        text: localize("Revendeur validé. L’e-mail de confirmation partira dans quelques instants.", "Reseller approved. The confirmation email will be sent shortly.") + approval_suffix(reply),
        error: false,
      };
    case "failed":
      return { text: localize("Revendeur validé, mais l’e-mail de confirmation n’a pas pu partir.", "Reseller approved, but the confirmation email could not be sent."), error: true };
    default:
      return { text: localize("Compte revendeur mis à jour.", "Reseller account updated.") + approval_suffix(reply), error: false };
  }
}
