// The brand kit screen as markup: pure functions from the kit's data to HTML text.
//   brand_kit_markup(view)   the whole screen
//   BrandKitView             what the screen shows: the banner content, pitch, rules, tables
// Every text goes through escape_html, attributes included.
import { escape_html } from "../../html/escape";
import { page_header } from "../../core/page_header";
import { localize } from "../../i18n/index";
import { svg_data_url } from "../../product/symbol";
import { BADGE_SIZE, BADGE_THEMES, type BadgeTheme } from "../render/badge";
import { BANNER_FORMATS, type BannerFormat } from "../render/banners";
import { banner_title, BRAND_COLOURS, LOGO_TABLE, logo_document, type LogoRow } from "./content";

export interface BrandKitView {
  readonly pitch: string;
  readonly rules: readonly string[];
}

const button = (attrs: string, content: string, classes = "btn secondary small") =>
  `<button type="button" class="${classes}" ${attrs}>${content}</button>`;

function section_head(title: string, help: string): string {
  return `<div class="section-head"><div><h2>${escape_html(title)}</h2><p class="help">${escape_html(help)}</p></div></div>`;
}

function logo_card(logo: LogoRow): string {
  const title = logo.title();
  return `<article class="asset" data-logo="${escape_html(logo.key)}">` +
    `<div class="asset-preview ${escape_html(logo.background)}">` +
    `<img src="${escape_html(svg_data_url(logo_document(logo.key)))}" alt="${escape_html(title)}"></div>` +
    `<div class="asset-meta"><div><h3>${escape_html(title)}</h3><small>${escape_html(`SVG · PNG ${logo.png_width} px`)}</small></div>` +
    `<div class="row">` +
    button(`data-kit data-action="logo-png" data-key="${escape_html(logo.key)}"`, "PNG") +
    button(`data-kit data-action="logo-svg" data-key="${escape_html(logo.key)}"`, "SVG") +
    `</div></div></article>`;
}

function badge_card(theme: BadgeTheme): string {
  const title = theme === "dark" ? localize("Badge sombre", "Dark badge") : localize("Badge clair", "Light badge");
  return `<article class="asset" data-badge-card="${theme}">` +
    `<div class="asset-preview canvas ${theme}">` +
    `<canvas data-badge="${theme}" width="${BADGE_SIZE.w}" height="${BADGE_SIZE.h}" role="img" aria-label="${escape_html(title)}"></canvas></div>` +
    `<div class="asset-meta"><div><h3>${escape_html(title)}</h3><small>${escape_html(`PNG ${BADGE_SIZE.w} × ${BADGE_SIZE.h} px`)}</small></div>` +
    button(`data-kit data-action="badge" data-key="${theme}"`, "PNG") +
    `</div></article>`;
}

function banner_card(format: BannerFormat): string {
  const title = banner_title(format.id);
  return `<article class="asset banner-${format.id}" data-banner-card="${format.id}">` +
    `<div class="asset-preview canvas dark">` +
    `<canvas data-banner="${format.id}" width="${format.w}" height="${format.h}" role="img" aria-label="${escape_html(title)}"></canvas></div>` +
    `<div class="asset-meta"><div><h3>${escape_html(title)}</h3><small>${escape_html(`PNG ${format.w} × ${format.h} px`)}</small></div>` +
    button(`data-kit data-action="banner" data-key="${format.id}"`, "PNG") +
    `</div></article>`;
}

function pitch_panel(pitch: string): string {
  return `<section class="panel"><div class="panel-head"><div>` +
    `<h2>${escape_html(localize("Texte de présentation", "Presentation text"))}</h2>` +
    `<p>${escape_html(localize("À copier sur votre site ou dans vos annonces.", "Copy it to your website or listings."))}</p>` +
    `</div><i data-lucide="megaphone"></i></div>` +
    `<blockquote class="pitch">${escape_html(pitch)}</blockquote>` +
    button(`id="copy-pitch" data-action="copy-pitch"`,
      `<i data-lucide="copy"></i><span>${escape_html(localize("Copier le texte", "Copy text"))}</span>`) +
    `</section>`;
}

function guidelines_panel(rules: readonly string[]): string {
  const swatches = BRAND_COLOURS.map((colour) =>
    `<button type="button" class="swatch" data-action="copy-hex" data-hex="${escape_html(colour.hex)}" title="${escape_html(colour.hex)}">` +
    `<span class="swatch-colour" style="background:${escape_html(colour.hex)}"></span>` +
    `<code>${escape_html(colour.hex)}</code><small>${escape_html(colour.name)}</small></button>`).join("");
  const items = rules.map((rule) => `<li><i data-lucide="check"></i><span>${escape_html(rule)}</span></li>`).join("");
  return `<section class="panel"><div class="panel-head"><div>` +
    `<h2>${escape_html(localize("Charte graphique", "Brand guidelines"))}</h2>` +
    `<p>${escape_html(localize("Couleurs officielles · police Inter", "Official colours · Inter typeface"))}</p>` +
    `</div><i data-lucide="palette"></i></div>` +
    `<div class="swatches">${swatches}</div><ul class="rules">${items}</ul></section>`;
}

export function brand_kit_markup(view: BrandKitView): string {
  const zip_button = button(`id="kit-zip" data-kit data-action="zip"`,
    `<i data-lucide="folder-archive"></i><span>${escape_html(localize("Tout télécharger (ZIP)", "Download everything (ZIP)"))}</span>`, "btn");
  return `<div class="brand-kit" data-screen="brand">` +
    page_header(
      localize("Kit marque", "Brand kit"),
      localize(
        "Logos et visuels officiels Calvora pour votre site, vos réseaux et votre boutique. Les visuels portent le nom de votre entreprise.",
        "Official Calvora logos and visuals for your website, social media and shop. Visuals carry your company name.",
      ),
      zip_button,
    ) +
    section_head(localize("Logos", "Logos"), localize("SVG pour le web et l’impression, PNG haute définition.", "SVG for web and print, high-resolution PNG.")) +
    `<div class="asset-grid">${LOGO_TABLE.map(logo_card).join("")}</div>` +
    section_head(localize("Badge « Revendeur officiel »", "“Official reseller” badge"),
      localize("À placer sur votre site : il porte le nom de votre entreprise.", "Place it on your website: it carries your company name.")) +
    `<div class="asset-grid two">${BADGE_THEMES.map(badge_card).join("")}</div>` +
    section_head(localize("Bannières", "Banners"),
      localize("Formats standard des réseaux sociaux et des sites web, dans votre langue.", "Standard social media and website formats, in your language.")) +
    `<div class="banner-grid">${BANNER_FORMATS.map(banner_card).join("")}</div>` +
    `<div class="brand-bottom">${pitch_panel(view.pitch)}${guidelines_panel(view.rules)}</div>` +
    `</div>`;
}
