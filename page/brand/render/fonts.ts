// load_brand_fonts: waits for the three Inter weights that badges and banners use.
export const BRAND_FONT_REQUESTS = ["700 40px Inter", "500 40px Inter", "600 40px Inter"] as const;
/** One letter of each shipped Inter file (latin, latin-ext), so that both files load. */
export const BRAND_FONT_SAMPLE = "A\u0105";

export async function load_brand_fonts(): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== "function") return;
  // A face that fails to load is no failure: drawing falls back to the next faces of the list.
  await Promise.allSettled(BRAND_FONT_REQUESTS.map((font) => fonts.load(font, BRAND_FONT_SAMPLE)));
}
