// The README of the brand-kit archive.
//   readme_lines(company)   the 22 lines in the current language
//   readme_text(company)    a byte order mark, then the lines joined by CR LF, no final break
import { BRAND_NAME, MAKER_LEGAL_NAME, MAKER_WEB_DOMAIN } from "../../product/identity";
import { localize } from "../../i18n/index";
import { BRAND_COLOURS, presentation_text, usage_rules } from "./content";

const BOM = "\uFEFF";
const LINE_BREAK = "\r\n";
const INDENT = "  ";

export function readme_lines(company: string): string[] {
  return [
    `${BRAND_NAME} \u2014 ${localize("Kit marque", "Brand kit")} · ${company}`,
    "",
    `${localize("Couleurs", "Colours")}:`,
    ...BRAND_COLOURS.map((colour) => `${INDENT}${colour.hex}${INDENT}${colour.name}`),
    "",
    `${localize("Police", "Typeface")}: Inter (SIL Open Font License)`,
    "",
    `${localize("Règles d’usage", "Usage rules")}:`,
    ...usage_rules().map((rule) => `${INDENT}- ${rule}`),
    "",
    `${localize("Texte de présentation", "Presentation text")}:`,
    presentation_text(company),
    "",
    `© ${MAKER_LEGAL_NAME} · ${MAKER_WEB_DOMAIN}`,
  ];
}

export function readme_text(company: string): string {
  return BOM + readme_lines(company).join(LINE_BREAK);
}
