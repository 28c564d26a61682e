// Drawing the badges and banners in the harness page and comparing them with stored images.
//   REFERENCE_CONTENT               the texts every reference image carries
//   REFERENCE_IMAGES                one row per stored image: file, kind, id, size
//   render_in_page(page, row, reference_png?)   → { png: Buffer, diff }  (diff only with a reference)
//   TOLERANCE                       how far a drawing may stray from its reference
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { BYTES_TO_BASE64 } from "./harness.mjs";

export const REFERENCE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "reference");

export const REFERENCE_CONTENT = {
  headline: "The professional ECU file solution software",
  features: ["DPF", "EGR", "AdBlue", "Stage 1 & 2", "Immo", "Lambda"],
  official: "Official reseller",
  company: "Auto Service Müller & Söhne",
  locale: "en-GB",
};

export const REFERENCE_IMAGES = [
  { file: "badge-dark.png", kind: "badge", id: "dark", w: 1200, h: 360 },
  { file: "badge-light.png", kind: "badge", id: "light", w: 1200, h: 360 },
  { file: "banner-social.png", kind: "banner", id: "social", w: 1200, h: 628 },
  { file: "banner-square.png", kind: "banner", id: "square", w: 1080, h: 1080 },
  { file: "banner-hero.png", kind: "banner", id: "hero", w: 1920, h: 600 },
  { file: "banner-leaderboard.png", kind: "banner", id: "leaderboard", w: 728, h: 90 },
  { file: "banner-rectangle.png", kind: "banner", id: "rectangle", w: 300, h: 250 },
];

/**
 * Anti-aliasing and glyph rasterising may move by a shade between Chromium builds; a layout
 * or colour fault changes far more pixels than this.
 */
export const TOLERANCE = { channel: 24, changed_share: 0.002, mean: 1.0 };

export async function render_in_page(page, row, reference_png = null, content = REFERENCE_CONTENT) {
  const result = await page.evaluate(async ({ row, reference, content, tolerance, to_base64 }) => {
    const b = window.__brand;
    const encode = new Function(`return (${to_base64})`)();
    await b.load_brand_fonts();
    const canvas = document.createElement("canvas");
    if (row.kind === "badge") b.render_badge(canvas, row.id, content);
    else b.render_banner(canvas, b.BANNER_FORMATS.find((f) => f.id === row.id), content);
    const png = await b.canvas_to_png(canvas);
    if (!reference) return { png: encode(png), diff: null };
    const bytes = Uint8Array.from(atob(reference), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }),
      { colorSpaceConversion: "none", premultiplyAlpha: "none" });
    if (image.width !== canvas.width || image.height !== canvas.height) {
      return { png: encode(png), diff: { size: [image.width, image.height] } };
    }
    const other = document.createElement("canvas");
    other.width = image.width;
    other.height = image.height;
    const octx = other.getContext("2d");
    octx.drawImage(image, 0, 0);
    const want = octx.getImageData(0, 0, other.width, other.height).data;
    const got = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let changed = 0;
    let total = 0;
    for (let i = 0; i < got.length; i += 4) {
      let worst = 0;
      for (let c = 0; c < 4; c++) {
        const d = Math.abs(got[i + c] - want[i + c]);
        total += d;
        if (d > worst) worst = d;
      }
      if (worst > tolerance.channel) changed++;
    }
    const pixels = got.length / 4;
    return { png: encode(png), diff: { changed_share: changed / pixels, mean: total / got.length } };
  }, { row, reference: reference_png ? reference_png.toString("base64") : null, content, tolerance: TOLERANCE, to_base64: BYTES_TO_BASE64 });
  return { png: Buffer.from(result.png, "base64"), diff: result.diff };
}
