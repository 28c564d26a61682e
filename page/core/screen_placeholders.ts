// Stand-in drawings for screens whose own module is not built yet: the screen head and one line.
import { localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { page_header } from "./page_header";
import { state, type ScreenName } from "./state";

function heading_of(name: ScreenName): [title: string, subtitle: string] {
  switch (name) {
    case "dashboard":
      return [localize("Vue d’ensemble", "Overview"), localize("Retrouvez vos ventes, vos marges et vos dernières activations.", "Track your sales, margins and latest activations.")];
    case "activate":
      return [localize("Activer une licence", "Activate a licence"), localize("Renseignez le client, la licence et le virement correspondant.", "Enter the customer, licence and matching transfer details.")];
    case "sales":
      return [localize("Ventes & factures", "Sales & invoices"), localize("Chaque licence, son justificatif et sa facture Calvora.", "Every licence, its transfer receipt and Calvora invoice.")];
    case "software":
      return [localize("Logiciel & démo", "Software & demo"), localize("Installez Calvora, testez-le avec votre compte et présentez-le à vos clients.", "Install Calvora, try it with your account and show it to your customers.")];
    case "brand":
      return [localize("Kit marque", "Brand kit"), localize("Logos et visuels officiels Calvora pour votre site, vos réseaux et votre boutique. Les visuels portent le nom de votre entreprise.", "Official Calvora logos and visuals for your website, social media and shop. Visuals carry your company name.")];
    case "company":
      return [localize("Mon entreprise", "My company"), localize("Les informations utilisées pour vos factures et votre partenariat.", "The details used for your invoices and partnership.")];
    case "partners":
      return [localize("Revendeurs", "Resellers"), localize("Vérifiez les entreprises et ouvrez leurs droits d’activation.", "Review companies and enable their activation rights.")];
    case "notifications":
      return [localize("Notifications Calvora", "Calvora notifications"), localize("Événements enregistrés lors des inscriptions et activations.", "Events recorded when resellers register or activate licences.")];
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
