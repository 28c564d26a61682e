// The account-status screen that stands in for the workspace screens while a reseller is not
// active: registration received (under review, or any status it does not know) or suspended.
//   confirmation_addresses(account, billing)  where the approval e-mail goes
//   account_status_html(member, account)      the screen's markup
//   render_account_status(root)               draws it and wires Refresh
import { keep_ltr, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { load_workspace } from "../core/loading";
import type { Member } from "../core/records";
import { state } from "../core/state";
import { error_message, show_toast } from "../core/toasts";

export const ADDRESS_SEPARATOR = " · ";

/** Each address in lower case, empty ones left out, the same address only once. */
export function confirmation_addresses(...addresses: unknown[]): string[] {
  const kept: string[] = [];
  for (const address of addresses) {
    const text = typeof address === "string" ? address.trim().toLowerCase() : "";
    if (text !== "" && !kept.includes(text)) kept.push(text);
  }
  return kept;
}

function button_html(classes: string, icon: string, label: string, attributes: string): string {
  return `<button type="button" class="${classes}" ${attributes}><i data-lucide="${icon}"></i><span>${escape_html(label)}</span></button>`;
}

export function account_status_html(member: Member | null, account_email: string | null): string {
  const suspended = member?.status === "suspended";
  const heading = suspended
    ? localize("Compte suspendu", "Account suspended")
    : localize("Inscription enregistrée", "Registration received");
  const text = suspended
    ? localize("Contactez Calvora pour faire le point sur votre compte.", "Contact Calvora to review your account.")
    : localize(
        "Votre inscription est bien enregistrée. Notre équipe traite votre demande d’espace revendeur dans la journée. Vous recevrez un e-mail de confirmation dès l’activation de votre espace.",
        "Your registration has been received. Our team will process your reseller workspace request the same day. You will receive a confirmation email as soon as your workspace is activated.",
      );
  const addresses = suspended ? [] : confirmation_addresses(account_email, member?.profile?.email);
  const mail_line = addresses.length === 0
    ? ""
    : `<p class="status-mail">${escape_html(localize("L’e-mail de confirmation sera envoyé à", "Confirmation email will be sent to"))} ` +
      `<strong>${escape_html(addresses.map(keep_ltr).join(ADDRESS_SEPARATOR))}</strong></p>`;
  const buttons = [
    button_html("btn", "building-2", localize("Voir mon entreprise", "View my company"), `data-go="company"`),
    suspended ? "" : button_html("btn secondary", "monitor-down", localize("Installer Calvora en attendant", "Install Calvora meanwhile"), `data-go="software"`),
    button_html("btn ghost", "refresh-cw", localize("Actualiser", "Refresh"), `id="check-status"`),
  ].join("");
  return `<div class="panel account-status" data-screen="account-status">` +
    `<i data-lucide="${suspended ? "lock-keyhole" : "circle-check"}"></i>` +
    `<span class="eyebrow">${escape_html(member?.profile?.legal_name)}</span>` +
    `<h2>${escape_html(heading)}</h2><p>${escape_html(text)}</p>${mail_line}` +
    `<div class="row wrap">${buttons}</div></div>`;
}

async function refresh_status(button: HTMLButtonElement): Promise<void> {
  if (button.disabled) return;
  button.disabled = true;
  try {
    await load_workspace();
  } catch (error) {
    show_toast(error_message(error), true);
  } finally {
    button.disabled = false;
  }
}

export function render_account_status(content: HTMLElement): void {
  content.innerHTML = account_status_html(state.member, state.account_email);
  const refresh = content.querySelector<HTMLButtonElement>("#check-status");
  refresh?.addEventListener("click", () => void refresh_status(refresh));
}
