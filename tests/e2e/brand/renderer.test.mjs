// The badge and banner drawings in Chromium against their stored reference images, the logo
// PNG sizes, and the fallback faces for scripts that Inter does not cover.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BYTES_TO_BASE64, open_harness, png_size } from "./lib/harness.mjs";
import { REFERENCE_CONTENT, REFERENCE_DIR, REFERENCE_IMAGES, render_in_page, TOLERANCE } from "./lib/images.mjs";

let harness;
before(async () => {
  harness = await open_harness({ page_dist: process.env.CALVORA_PAGE_DIST });
});
after(() => harness?.close());

describe("badges and banners match their reference images", () => {
  for (const row of REFERENCE_IMAGES) {
    it(`${row.kind} ${row.id}`, async () => {
      const reference = readFileSync(join(REFERENCE_DIR, row.file));
      const { png, diff } = await render_in_page(harness.page, row, reference);
      assert.deepEqual(png_size(png), [row.w, row.h]);
      const ok = diff.size === undefined && diff.changed_share <= TOLERANCE.changed_share && diff.mean <= TOLERANCE.mean;
      if (!ok) {
        const kept = join(tmpdir(), `actual-${row.file}`);
        writeFileSync(kept, png);
        assert.fail(`${row.file} differs from its reference (${JSON.stringify(diff)}); the drawing is in ${kept}`);
      }
    });
  }

  it("catches a drawing that is not the reference's (another company name)", async () => {
    const row = REFERENCE_IMAGES.find((r) => r.id === "social");
    const reference = readFileSync(join(REFERENCE_DIR, row.file));
    const { diff } = await render_in_page(harness.page, row, reference, { ...REFERENCE_CONTENT, company: "Garage Martin" });
    assert.ok(diff.changed_share > TOLERANCE.changed_share, JSON.stringify(diff));
  });
});

describe("logos rasterised to PNG", () => {
  it("have the sizes of the logo table, transparent where the SVG paints nothing", async () => {
    const result = await harness.page.evaluate(async (to_base64) => {
      const b = window.__brand;
      const encode = new Function(`return (${to_base64})`)();
      const out = [];
      for (const logo of b.LOGO_TABLE) {
        const png = await b.rasterize_svg(b.logo_document(logo.key), logo.png_width);
        const image = await createImageBitmap(new Blob([png], { type: "image/png" }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const ctx = canvas.getContext("2d");
        ctx.drawImage(image, 0, 0);
        const corner = ctx.getImageData(0, 0, 1, 1).data[3];
        // The middle of the mark's spine, just right of its left point, is always painted.
        const spine = ctx.getImageData(Math.round(image.width * 0.12), Math.round(image.height / 2), 1, 1).data[3];
        out.push({ key: logo.key, png: encode(png), corner, spine });
      }
      return out;
    }, BYTES_TO_BASE64);
    const sizes = Object.fromEntries(result.map((r) => [r.key, png_size(Buffer.from(r.png, "base64"))]));
    assert.deepEqual(sizes, {
      "calvora-logo-dark": [2048, 2181], "calvora-logo-light": [2048, 2181],
      "calvora-logo-horizontal-dark": [2400, 734], "calvora-logo-horizontal-light": [2400, 734],
      "calvora-symbol": [1024, 930], "calvora-app-icon": [1024, 1024],
    });
    for (const r of result) {
      if (r.key !== "calvora-app-icon") assert.equal(r.corner, 0, `${r.key} corner`);
    }
    assert.equal(result.find((r) => r.key === "calvora-symbol").spine, 255);
  });
});

describe("texts in scripts that Inter does not cover", () => {
  it("are measured and drawn with the next faces of the family list", async () => {
    const result = await harness.page.evaluate(async () => {
      const b = window.__brand;
      await b.load_brand_fonts();
      const content = {
        headline: "Профессиональное программное обеспечение", features: ["DPF"], official: "Официальный реселлер",
        company: "Ελληνικά Συνεργεία",
      };
      const canvas = b.render_banner(document.createElement("canvas"), b.BANNER_FORMATS[0], content);
      const ctx = canvas.getContext("2d");
      // White headline pixels in the headline area prove the Cyrillic glyphs were drawn.
      const area = ctx.getImageData(62, 163, 744, 270).data;
      let white = 0;
      for (let i = 0; i < area.length; i += 4) if (area[i] > 230 && area[i + 1] > 230 && area[i + 2] > 230) white++;
      ctx.font = `700 40px Inter, "Segoe UI", system-ui, sans-serif`;
      return { white, width: ctx.measureText("Профессиональное").width, inter: document.fonts.check("700 40px Inter", "A") };
    });
    assert.equal(result.inter, true);
    assert.ok(result.width > 100, `width ${result.width}`);
    assert.ok(result.white > 2000, `white pixels ${result.white}`);
  });
});
