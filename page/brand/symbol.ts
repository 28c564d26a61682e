// The Calvora symbol as SVG text and as the data URL that image elements use.
// A stand-in mark drawn with the brand gradient until the brand artwork lands.
export const BRAND_GRADIENT_STOPS: readonly (readonly [offset: number, colour: string])[] = [
  [0, "#ec2225"],
  [0.52, "#572562"],
  [1, "#0159d8"],
];

const stops = BRAND_GRADIENT_STOPS.map(([offset, colour]) => `<stop offset="${offset}" stop-color="${colour}"/>`).join("");

export const SYMBOL_SVG =
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">` +
  `<defs><linearGradient id="cv-symbol-grad" x1="10" y1="12" x2="54" y2="52" gradientUnits="userSpaceOnUse">${stops}</linearGradient></defs>` +
  `<path d="M25 12H50L54.5 20H29L22 27V37L29 44H54.5L50 52H25L11 38V26Z" fill="url(#cv-symbol-grad)"/>` +
  `<path d="M43.5 27.5 50 32 43.5 36.5 37 32Z" fill="url(#cv-symbol-grad)" opacity="0.85"/>` +
  `</svg>`;

export const SVG_DATA_URL_PREFIX = "data:image/svg+xml;charset=utf-8,";

export function symbol_data_url(): string {
  return SVG_DATA_URL_PREFIX + encodeURIComponent(SYMBOL_SVG);
}
