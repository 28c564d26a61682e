// The Calvora symbol (a leaf with the brand artwork beside it): the image of the sidebar, the
// sign-in side panel, the update screen and the dashboard, and the data URL form image elements take.
//   SYMBOL_SVG            the calvora-symbol.svg document
//   svg_data_url(svg)     "data:image/svg+xml;charset=utf-8," + the text as a URI component
//   symbol_data_url()     svg_data_url(SYMBOL_SVG)
import { BRAND_DOCUMENTS } from "./artwork/documents";

export { BRAND_GRADIENT_STOPS } from "./artwork/geometry";

export const SYMBOL_SVG = BRAND_DOCUMENTS["calvora-symbol.svg"];

export const SVG_DATA_URL_PREFIX = "data:image/svg+xml;charset=utf-8,";

export function svg_data_url(svg: string): string {
  return SVG_DATA_URL_PREFIX + encodeURIComponent(svg);
}

export function symbol_data_url(): string {
  return svg_data_url(SYMBOL_SVG);
}
