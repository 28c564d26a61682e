// The Software & demo screen (screen "software"): the product panel with the download and the
// three first steps, and the card of the signed-in user's own product account.
import { fill, format_date, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { refresh_chrome } from "../core/chrome";
import { bind_go_links } from "../core/navigation";
import { page_header } from "../core/page_header";
import { plan_display_name } from "../core/records";
import { is_admin } from "../core/screens";
import { state } from "../core/state";
import { BRAND_DOCUMENTS } from "../product/artwork/documents";
import { svg_data_url, symbol_data_url } from "../product/symbol";
import { open_product_download } from "./download";
import { account_state, daily_files, days_left, meter_width } from "./product_account";

function row(label: string, value: unknown): string {
  return `<div><span>${escape_html(label)}</span><strong>${escape_html(value)}</strong></div>`;
}

function demo_eyebrow(): string {
  return `<span class="eyebrow accent">${escape_html(localize("Compte démo", "Demo account"))}</span>`;
}

export function product_panel_html(): string {
  const email = `<strong dir="ltr">${escape_html(state.account_email ?? "")}</strong>`;
  const [before, after] = localize(
    "Connectez-vous avec {email} et votre mot de passe revendeur.",
    "Sign in with {email} and your reseller password.",
  ).split("{email}");
  const steps = [
    escape_html(localize("Installez Calvora puis lancez-le.", "Install Calvora, then launch it.")),
    escape_html(before ?? "") + email + escape_html(after ?? ""),
    escape_html(localize("Chargez un fichier calculateur et appliquez une solution.", "Load an ECU file and apply a solution.")),
  ];
  return `<section class="panel product"><img class="product-mark" src="${escape_html(symbol_data_url())}" alt="">` +
    `<div class="product-top"><img src="${escape_html(svg_data_url(BRAND_DOCUMENTS["calvora-app-icon.svg"]))}" width="72" height="72" alt="Calvora">` +
    `<div><h2>${escape_html(localize("Calvora pour Windows", "Calvora for Windows"))}</h2>` +
    `<p class="help">${escape_html(localize("Dernière version publiée · Windows 10 et 11, 64 bits", "Latest published version · Windows 10 and 11, 64-bit"))}</p></div></div>` +
    `<button type="button" class="btn big" id="download-calvora"><i data-lucide="download"></i>` +
    `<span>${escape_html(localize("Télécharger Calvora", "Download Calvora"))}</span></button>` +
    `<p class="help">${escape_html(localize("Le téléchargement s’ouvre dans votre navigateur. Le lien est valable une heure.", "The download opens in your browser. The link is valid for one hour."))}</p>` +
    `<ol class="steps-list">${steps.map((step) => `<li>${step}</li>`).join("")}</ol></section>`;
}

export function demo_card_html(now: number = Date.now()): string {
  const account = state.product_account;
  const kind = account_state(account);
  const email = state.account_email ?? "";
  let body: string;
  switch (kind) {
    case "demo": {
      const days = days_left(account?.expires_at, now);
      body = demo_eyebrow() +
        `<div class="demo-days"><span>${escape_html(localize("Jours restants", "Days left"))}</span><strong class="grad-text">${days}</strong></div>` +
        `<div class="meter"><span style="width:${meter_width(days)}%"></span></div>` +
        `<div class="summary-rows">` +
        row(localize("Fichiers par jour", "Files per day"), daily_files(account)) +
        row(localize("Fin de la démo", "Demo ends"), format_date(account?.expires_at)) +
        row(localize("Compte Calvora", "Calvora account"), email) +
        `</div><p class="help">${escape_html(localize(
          "Pour continuer après la démo, activez une licence à votre nom depuis « Activer une licence », au prix revendeur.",
          "To continue after the demo, activate a licence in your name from “Activate a licence”, at your reseller price.",
        ))}</p>`;
      break;
    }
    case "demo_expired":
      body = demo_eyebrow() +
        `<h3 class="demo-title">${escape_html(localize("Votre démo est terminée", "Your demo has ended"))}</h3>` +
        `<p class="help">${escape_html(localize("Activez une licence à votre nom au prix revendeur pour continuer à utiliser Calvora.", "Activate a licence in your name at your reseller price to keep using Calvora."))}</p>` +
        `<button type="button" class="btn" data-go="activate"><i data-lucide="key-round"></i><span>${escape_html(localize("Activer une licence", "Activate a licence"))}</span></button>`;
      break;
    case "licence": {
      const plan = plan_display_name(account?.plan);
      const expiry = account?.expires_at ? row(localize("Échéance", "Expiry"), format_date(account.expires_at)) : "";
      body = `<span class="eyebrow accent">${escape_html(localize("Votre compte Calvora", "Your Calvora account"))}</span>` +
        `<h3 class="demo-title">${escape_html(fill(localize("Licence {plan} active", "{plan} licence active"), { plan }))}</h3>` +
        `<div class="summary-rows">${row(localize("Compte Calvora", "Calvora account"), email)}${expiry}</div>`;
      break;
    }
    case "none": {
      const open = is_admin(state.member) || state.member?.status === "active";
      const heading = open ? localize("Démo non disponible", "Demo not available") : localize("Démo offerte à la validation", "Demo included on approval");
      const help = open
        ? localize("Contactez Calvora pour ouvrir votre compte démo.", "Contact Calvora to open your demo account.")
        : localize(
          "Dès la validation de votre espace, vous recevez 30 jours de démo Calvora (1 fichier par jour) sur ce compte.",
          "As soon as your workspace is approved, you get a 30-day Calvora demo (1 file per day) on this account.",
        );
      body = demo_eyebrow() + `<h3 class="demo-title">${escape_html(heading)}</h3><p class="help">${escape_html(help)}</p>`;
      break;
    }
  }
  return `<section class="panel demo-card ${kind}">${body}</section>`;
}

export function render_software(content: HTMLElement | null = document.getElementById("content")): void {
  if (!content) return;
  content.innerHTML = `<div data-screen="software">` + page_header(
    localize("Logiciel & démo", "Software & demo"),
    localize("Installez Calvora, testez-le avec votre compte et présentez-le à vos clients.", "Install Calvora, try it with your account and show it to your customers."),
  ) + `<div class="software-grid">${product_panel_html()}${demo_card_html()}</div></div>`;
  const button = content.querySelector<HTMLButtonElement>("#download-calvora");
  if (button) button.onclick = () => void open_product_download(button);
  bind_go_links(content);
  refresh_chrome(content);
}
