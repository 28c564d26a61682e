// Stand-in drawings for screens whose own module is not built yet: the screen head and one line.
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { page_header } from "./page_header";
import { screen_label } from "./screens";
import { state, type ScreenName } from "./state";

function heading_of(name: ScreenName): [title: string, subtitle: string] {
  switch (name) {
    case "activate":
      return [localize("Activer une licence", "Activate a licence"), localize("Renseignez le client, la licence et le virement correspondant.", "Enter the customer, licence and matching transfer details.")];
    case "sales":
      return [localize("Ventes & factures", "Sales & invoices"), localize("Chaque licence, son justificatif et sa facture Calvora.", "Every licence, its transfer receipt and Calvora invoice.")];
    default:
      return [screen_label(name), ""];
  }
}

export function screen_placeholder(name: ScreenName, content: HTMLElement): void {
  const [title, subtitle] = heading_of(name);
  content.innerHTML = page_header(title, subtitle) +
    `<div class="panel empty" data-screen="${escape_html(name)}"><i data-lucide="hourglass"></i>` +
    `<p>${escape_html(localize("Cet écran arrive dans une prochaine version.", "This screen arrives in a coming version."))}</p></div>`;
}

// Stands in until the onboarding module registers the real account-status
// screen: the frame's access rules work without it.
export function account_status_placeholder(content: HTMLElement): void {
  content.innerHTML =
    `<div class="panel account-status" data-screen="account-status">` +
    `<span class="eyebrow">${escape_html(state.member?.profile?.legal_name)}</span>` +
    `<div class="row"><button type="button" class="btn" data-go="company">${escape_html(localize("Voir mon entreprise", "View my company"))}</button></div>` +
    `</div>`;
}
