#!/usr/bin/env node
// Draws the badge and banner reference images again in Debian's Chromium and stores them in
// reference/. Run after an intended change of the drawing, then look at every image.
//   node tests/e2e/brand/make_references.mjs [--page-dist DIR]
// Canvas PNGs are loosely compressed; ImageMagick, when installed, packs them again without
// changing a pixel, which halves what the repository stores.
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { open_harness } from "./lib/harness.mjs";
import { REFERENCE_DIR, REFERENCE_IMAGES, render_in_page } from "./lib/images.mjs";

const { values } = parseArgs({ options: { "page-dist": { type: "string" } } });
const harness = await open_harness({ page_dist: values["page-dist"] });
try {
  for (const row of REFERENCE_IMAGES) {
    const { png } = await render_in_page(harness.page, row);
    const path = join(REFERENCE_DIR, row.file);
    writeFileSync(path, png);
    const packed = spawnSync("convert", [path, "-define", "png:compression-level=9", "-define", "png:compression-filter=5",
      "-define", "png:compression-strategy=1",
      // No gamma, chromaticity or colour-profile chunks: a reader would shift the colours by them.
      "-define", "png:exclude-chunks=all", `PNG32:${path}`]);
    console.log(`${row.file}  ${png.length} bytes${packed.status === 0 ? ", packed again" : ""}`);
  }
} finally {
  await harness.close();
}
