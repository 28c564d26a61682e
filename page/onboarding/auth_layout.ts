// The auth layout shared by the sign-in, sign-up and reset screens: the selling-points side
// panel and the form panel around the screen's content.
import { language_control, localize } from "../i18n/index";
import { symbol_data_url } from "../product/symbol";
import { brand_block } from "../core/brand_block";
import { escape_html } from "../html/escape";
import { MAKER_CITY, MAKER_LEGAL_NAME, MAKER_WEB_DOMAIN, PRODUCT_NAME } from "../product/identity";

export const FOOTER_SEPARATOR = " · ";

interface SellingPoint {
  icon: string;
  title: string;
  text: string;
}

function selling_points(): SellingPoint[] {
  return [
    {
      icon: "percent",
      title: localize("Jusqu’à 35 % de marge", "Up to 35% margin"),
      text: localize(
        "Prix d’achat : 68 % du prix public HT, 65 % dès votre 5e licence du trimestre.",
        "Purchase price: 68% of the public price excl. VAT, 65% from your 5th licence in the quarter.",
      ),
    },
    {
      icon: "zap",
      title: localize("Activation instantanée", "Instant activation"),
      text: localize(
        "Votre client est actif en quelques secondes, votre facture Calvora est générée automatiquement.",
        "Your customer is live in seconds and your Calvora invoice is generated automatically.",
      ),
    },
    {
      icon: "gift",
      title: localize("Démo Calvora 30 jours offerte", "Free 30-day Calvora demo"),
      text: localize(
        "1 fichier par jour pour tester le logiciel dès la validation de votre espace.",
        "1 file per day to test the software as soon as your workspace is approved.",
      ),
    },
    {
      icon: "palette",
      title: localize("Kit marque officiel", "Official brand kit"),
      text: localize(
        "Logos, badge « Revendeur officiel » et bannières à votre nom, prêts à publier.",
        "Logos, an “Official reseller” badge and banners with your name, ready to publish.",
      ),
    },
  ];
}

function showcase_html(): string {
  const perks = selling_points()
    .map((perk) =>
      `<li><span class="perk-icon"><i data-lucide="${perk.icon}"></i></span>` +
      `<div><strong>${escape_html(perk.title)}</strong><p>${escape_html(perk.text)}</p></div></li>`)
    .join("");
  const maker = [MAKER_LEGAL_NAME, MAKER_CITY, MAKER_WEB_DOMAIN].join(FOOTER_SEPARATOR);
  return `<aside class="showcase">` +
    `<img class="showcase-mark" src="${escape_html(symbol_data_url())}" alt="" aria-hidden="true">` +
    brand_block() +
    `<div class="showcase-body">` +
    `<span class="eyebrow accent">${escape_html(localize("Programme revendeur", "Reseller programme"))}</span>` +
    `<h1 class="display">${escape_html(localize("Revendez Calvora.", "Resell Calvora."))}` +
    `<span class="grad-text">${escape_html(localize("Gardez la marge.", "Keep the margin."))}</span></h1>` +
    `<p class="lead">${escape_html(localize(
      "Le logiciel professionnel de traitement de fichiers calculateurs, distribué par des professionnels comme vous.",
      "The professional ECU file software, distributed by professionals like you.",
    ))}</p>` +
    `<ul class="perks">${perks}</ul></div>` +
    `<footer class="showcase-foot">${escape_html(maker)}</footer></aside>`;
}

/** content is the screen's markup; wide gives the sign-up form more room. */
export function auth_layout(content: string, wide = false): string {
  const footer = [MAKER_LEGAL_NAME, PRODUCT_NAME].join(FOOTER_SEPARATOR);
  return `<div class="auth${wide ? " wide" : ""}">${showcase_html()}` +
    `<section class="auth-panel"><div class="auth-panel-top">${language_control()}</div>` +
    `<div class="auth-content">${content}</div>` +
    `<footer class="auth-panel-foot">${escape_html(footer)}</footer></section></div>`;
}

/** The head every auth screen starts with: the product eyebrow, a heading and one line. */
export function auth_head(heading: string, text: string): string {
  return `<div class="auth-head"><span class="eyebrow accent">${escape_html(PRODUCT_NAME.toUpperCase())}</span>` +
    `<h2>${escape_html(heading)}</h2><p>${escape_html(text)}</p></div>`;
}
