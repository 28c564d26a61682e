// The reseller's welcome panel and its three quick-start cards.
import { fill, localize } from "../i18n/index";
import { escape_html } from "../html/escape";
import { display_name } from "../core/identity";
import { state } from "../core/state";
import { symbol_data_url } from "../product/symbol";
import { account_state, product_account_line } from "./product_account";

function activated_count(): number {
  const count = state.sales_summary?.sales;
  return typeof count === "number" && Number.isFinite(count) ? count : 0;
}

export function welcome_html(): string {
  const heading = activated_count() !== 0
    ? localize("Bon retour dans votre espace revendeur", "Welcome back to your reseller workspace")
    : localize("Bienvenue dans votre espace revendeur", "Welcome to your reseller workspace");
  return `<section class="welcome"><img class="welcome-mark" src="${escape_html(symbol_data_url())}" alt="">` +
    `<div class="welcome-text"><span class="eyebrow accent">${escape_html(display_name(state.member))} × CALVORA</span>` +
    `<h1>${escape_html(heading)}</h1>` +
    `<p>${escape_html(localize(
      "Tout pour vendre Calvora : activation des licences, démo du logiciel, logos et visuels officiels.",
      "Everything to sell Calvora: licence activation, software demo, official logos and visuals.",
    ))}</p>` +
    `<div class="row wrap">` +
    `<button type="button" class="btn" data-go="activate"><i data-lucide="plus"></i><span>${escape_html(localize("Nouvelle activation", "New activation"))}</span></button>` +
    `<button type="button" class="btn secondary" data-go="brand"><i data-lucide="palette"></i><span>${escape_html(localize("Kit marque", "Brand kit"))}</span></button>` +
    `<button type="button" class="btn ghost" id="refresh-dashboard"><i data-lucide="refresh-cw"></i><span>${escape_html(localize("Actualiser", "Refresh"))}</span></button>` +
    `</div></div></section>`;
}

interface QuickStartCard {
  readonly icon: string;
  readonly title: string;
  readonly text: string;
  readonly target: string;
  readonly link: string;
  readonly done: boolean;
}

export function quickstart_cards(): QuickStartCard[] {
  const account = account_state(state.product_account);
  const sales = activated_count();
  return [
    {
      icon: "monitor-down",
      title: localize("Testez Calvora", "Try Calvora"),
      text: product_account_line(state.product_account, state.member),
      target: "software",
      link: localize("Télécharger", "Download"),
      done: account === "demo" || account === "licence",
    },
    {
      icon: "palette",
      title: localize("Habillez votre site", "Brand your website"),
      text: localize("Logos, badge officiel à votre nom et bannières prêtes à publier.", "Logos, an official badge with your name and ready-to-post banners."),
      target: "brand",
      link: localize("Ouvrir le kit", "Open the kit"),
      done: false,
    },
    {
      icon: "key-round",
      title: localize("Activez votre premier client", "Activate your first customer"),
      text: sales !== 0
        ? fill(localize("Licences activées : {n}", "Licences activated: {n}"), { n: sales })
        : localize("Renseignez le client, joignez le virement : c’est prêt.", "Enter the customer, attach the transfer receipt: done."),
      target: "activate",
      link: localize("Nouvelle activation", "New activation"),
      done: sales > 0,
    },
  ];
}

export function quickstart_html(): string {
  const cards = quickstart_cards().map((card, index) =>
    `<button type="button" class="qs-card${card.done ? " done" : ""}" data-go="${card.target}">` +
    `<div class="qs-top"><span class="qs-icon"><i data-lucide="${card.icon}"></i></span>` +
    `<span class="qs-num">${card.done ? `<i data-lucide="check"></i>` : index + 1}</span></div>` +
    `<strong>${escape_html(card.title)}</strong><p>${escape_html(card.text)}</p>` +
    `<span class="qs-link">${escape_html(card.link)}<i data-lucide="arrow-right"></i></span></button>`,
  );
  return `<div class="quickstart">${cards.join("")}</div>`;
}
