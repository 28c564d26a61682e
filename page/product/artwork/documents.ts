// The six brand artwork documents (SVG text) that the page carries, keyed by file name.
//   BRAND_DOCUMENTS[name]   calvora-symbol.svg, the stacked and horizontal logos for dark and
//                           light backgrounds, and calvora-app-icon.svg
//   BrandDocumentName       those six names
//   view_box_of(svg)        the four numbers of a document's viewBox, or null
import { BRAND_NAME } from "../identity";
import { BRAND_GRADIENT_STOPS, BRAND_GRADIENT_X1, BRAND_GRADIENT_X2, INK_ON_DARK, INK_ON_LIGHT } from "./geometry";
import { MARK_PATH, WORD_MARK_PATH } from "./paths";

export type BrandDocumentName =
  | "calvora-symbol.svg"
  | "calvora-logo-dark.svg"
  | "calvora-logo-light.svg"
  | "calvora-logo-horizontal-dark.svg"
  | "calvora-logo-horizontal-light.svg"
  | "calvora-app-icon.svg";

const SYMBOL_VIEW_BOX = "254.1 214.75 769.73 699.04";
const STACKED_VIEW_BOX = "210.93 214.75 833.28 887.52";
const HORIZONTAL_VIEW_BOX = "254.1 214.75 2285.9 699.04";
const APP_ICON_VIEW_BOX = "112.613 37.9184 1052.7 1052.7";
/** Places the word mark to the right of the mark, centred on it, at 1.91023 times its size. */
const HORIZONTAL_WORD_TRANSFORM = "translate(589.01 -1322.99) scale(1.91023)";
const APP_ICON_TILE = { x: 112.61, y: 37.92, size: 1052.7, radius: 236.86 };

const gradient =
  `<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="${BRAND_GRADIENT_X1}" y1="0" x2="${BRAND_GRADIENT_X2}" y2="0">` +
  BRAND_GRADIENT_STOPS.map(([offset, colour]) => `<stop offset="${offset}" stop-color="${colour}"/>`).join("") +
  `</linearGradient>`;

const mark = `<path fill="url(#g)" d="${MARK_PATH}"/>`;
const word_mark = (ink: string) => `<path fill="${ink}" fill-rule="evenodd" d="${WORD_MARK_PATH}"/>`;

function svg_document(view_box: string, defs: string, body: string): string {
  const [, , width, height] = view_box.split(" ");
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="${view_box}" ` +
    `role="img" aria-label="${BRAND_NAME}"><title>${BRAND_NAME}</title><defs>${defs}</defs>${body}</svg>`;
}

const app_icon_background =
  `<radialGradient id="bg" cx="50%" cy="30%" r="75%"><stop offset="0" stop-color="#1B2230"/>` +
  `<stop offset="1" stop-color="#0A0D13"/></radialGradient>`;
const app_icon_tile =
  `<rect x="${APP_ICON_TILE.x}" y="${APP_ICON_TILE.y}" width="${APP_ICON_TILE.size}" height="${APP_ICON_TILE.size}" ` +
  `rx="${APP_ICON_TILE.radius}" fill="url(#bg)"/>`;

export const BRAND_DOCUMENTS: Readonly<Record<BrandDocumentName, string>> = {
  "calvora-symbol.svg": svg_document(SYMBOL_VIEW_BOX, gradient, mark),
  "calvora-logo-dark.svg": svg_document(STACKED_VIEW_BOX, gradient, mark + word_mark(INK_ON_DARK)),
  "calvora-logo-light.svg": svg_document(STACKED_VIEW_BOX, gradient, mark + word_mark(INK_ON_LIGHT)),
  "calvora-logo-horizontal-dark.svg": svg_document(HORIZONTAL_VIEW_BOX, gradient,
    mark + `<g transform="${HORIZONTAL_WORD_TRANSFORM}">${word_mark(INK_ON_DARK)}</g>`),
  "calvora-logo-horizontal-light.svg": svg_document(HORIZONTAL_VIEW_BOX, gradient,
    mark + `<g transform="${HORIZONTAL_WORD_TRANSFORM}">${word_mark(INK_ON_LIGHT)}</g>`),
  "calvora-app-icon.svg": svg_document(APP_ICON_VIEW_BOX, gradient + app_icon_background, app_icon_tile + mark),
};

export interface ViewBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

const VIEW_BOX_PATTERN = /viewBox="(-?\d*\.?\d+) (-?\d*\.?\d+) (\d*\.?\d+) (\d*\.?\d+)"/;

export function view_box_of(svg: string): ViewBox | null {
  const match = VIEW_BOX_PATTERN.exec(svg);
  if (!match) return null;
  const [x, y, width, height] = match.slice(1, 5).map(Number) as [number, number, number, number];
  return { x, y, width, height };
}
