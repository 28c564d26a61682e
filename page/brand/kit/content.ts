// The brand kit's material in the current language.
//   brand_content(member)           what badges and banners carry
//   presentation_text(company)      the ready-made pitch
//   usage_rules()                   the four logo rules
//   BRAND_COLOURS                   the six official colours (names never translated)
//   LOGO_TABLE                      the six logos: key, preview ground, title, PNG width
//   banner_title(format)            the banner card titles
//   BANNER_CHIPS                    the chip texts, the same in every language
import { display_name } from "../../core/identity";
import type { Member } from "../../core/records";
import { current_language, locale_of, localize } from "../../i18n/index";
import { BRAND_DOCUMENTS, type BrandDocumentName } from "../../product/artwork/documents";
import type { BannerId } from "../render/banners";
import type { BannerContent } from "../render/content";

export const BANNER_CHIPS: readonly string[] = ["DPF", "EGR", "AdBlue", "Stage 1 & 2", "Immo", "Lambda"];

export function brand_content(member: Member | null | undefined): BannerContent {
  return {
    headline: localize("Le logiciel pro de traitement de fichiers calculateurs", "The professional ECU file solution software"),
    features: BANNER_CHIPS,
    official: localize("Revendeur officiel", "Official reseller"),
    company: display_name(member),
    locale: locale_of(current_language()),
  };
}

const COMPANY_PLACEHOLDER = "{company}";

export function presentation_text(company: string): string {
  return localize(
    "{company} est revendeur officiel de Calvora, le logiciel professionnel de traitement de fichiers de calculateurs moteur. Calvora applique automatiquement des solutions DPF, EGR, AdBlue, Stage 1 et 2, Immo et bien d’autres sur de nombreux calculateurs. Contactez-nous pour obtenir votre licence Calvora.",
    "{company} is an official reseller of Calvora, the professional ECU file processing software. Calvora automatically applies DPF, EGR, AdBlue, Stage 1 and 2, Immo and many other solutions on a wide range of ECUs. Contact us to get your Calvora licence.",
  ).split(COMPANY_PLACEHOLDER).join(company);
}

export function usage_rules(): string[] {
  return [
    localize("Gardez autour du logo un espace libre au moins égal à la hauteur du « C ».", "Keep clear space around the logo at least equal to the height of the “C”."),
    localize("Utilisez la version fond clair sur fond clair et la version fond sombre sur fond sombre.", "Use the light-background version on light backgrounds and the dark-background version on dark ones."),
    localize("Ne déformez pas, ne recolorez pas et n’ajoutez aucun effet au logo.", "Do not stretch, recolour or add effects to the logo."),
    localize("Taille minimale : 24 px de haut pour le symbole, 120 px de large pour le logo.", "Minimum size: 24 px high for the symbol, 120 px wide for the logo."),
  ];
}

export interface BrandColour {
  readonly name: string;
  readonly hex: string;
}

export const BRAND_COLOURS: readonly BrandColour[] = [
  { name: "Calvora Red", hex: "#EC2225" },
  { name: "Calvora Violet", hex: "#572562" },
  { name: "Calvora Blue", hex: "#0159D8" },
  { name: "Night", hex: "#0A0D13" },
  { name: "Ink", hex: "#0B1220" },
  { name: "White", hex: "#FFFFFF" },
];

export type LogoKey =
  | "calvora-logo-dark"
  | "calvora-logo-light"
  | "calvora-logo-horizontal-dark"
  | "calvora-logo-horizontal-light"
  | "calvora-symbol"
  | "calvora-app-icon";

export type PreviewGround = "dark" | "light" | "checker";

export interface LogoRow {
  readonly key: LogoKey;
  readonly background: PreviewGround;
  readonly title: () => string;
  readonly png_width: number;
}

export const LOGO_TABLE: readonly LogoRow[] = [
  { key: "calvora-logo-dark", background: "dark", title: () => localize("Logo principal · fond sombre", "Primary logo · dark background"), png_width: 2048 },
  { key: "calvora-logo-light", background: "light", title: () => localize("Logo principal · fond clair", "Primary logo · light background"), png_width: 2048 },
  { key: "calvora-logo-horizontal-dark", background: "dark", title: () => localize("Logo horizontal · fond sombre", "Horizontal logo · dark background"), png_width: 2400 },
  { key: "calvora-logo-horizontal-light", background: "light", title: () => localize("Logo horizontal · fond clair", "Horizontal logo · light background"), png_width: 2400 },
  { key: "calvora-symbol", background: "checker", title: () => localize("Symbole Calvora", "Calvora symbol"), png_width: 1024 },
  { key: "calvora-app-icon", background: "light", title: () => localize("Icône d’application", "App icon"), png_width: 1024 },
];

export function logo_document(key: LogoKey): string {
  return BRAND_DOCUMENTS[`${key}.svg` as BrandDocumentName];
}

export function banner_title(id: BannerId): string {
  switch (id) {
    case "social":
      return "Facebook · LinkedIn";
    case "square":
      return "Instagram";
    case "hero":
      return localize("Bandeau de site", "Website header");
    case "leaderboard":
      return localize("Bannière web", "Web banner");
    case "rectangle":
      return localize("Pavé web", "Web rectangle");
  }
}
