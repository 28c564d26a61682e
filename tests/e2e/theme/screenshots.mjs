#!/usr/bin/env node
// Draws every screen of the page in Debian's Chromium against the real backend filled with its
// demonstration data, at 1380 × 900 and 850 × 720, in English and Arabic.
//   npm run screenshots                      every screen into build/screenshots/
//   npm run screenshots -- --references      the compared screens again into tests/e2e/theme/reference/
//                                            (look at each one before committing it)
//   npm run screenshots -- --readme          the README's images into docs/images/ (PNG under 200 KB)
// The backend binary is CALVORA_BACKEND_BIN, or build/backend/calvora-backend.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

const ROOT = resolve(import.meta.dirname, "../../..");
process.env.CALVORA_BACKEND_BIN ??= join(ROOT, "build/backend/calvora-backend");

const { capture, file_name, LOOKS, README_SCREENS, REFERENCES, SCREENS, viewport_of } = await import("./lib/shots.mjs");
const { scaled_png } = await import("./lib/compare.mjs");
const { start_theme_world } = await import("./lib/world.mjs");

const REFERENCE_DIR = join(ROOT, "tests/e2e/theme/reference");
const README_DIR = join(ROOT, "docs/images");
const README_LIMIT_BYTES = 200 * 1024;
const README_SCALES = [0.6, 0.5, 0.4];

const { values } = parseArgs({
  options: {
    out: { type: "string", default: join(ROOT, "build/screenshots") },
    references: { type: "boolean", default: false },
    readme: { type: "boolean", default: false },
  },
});

const started = await start_theme_world();
if (started.skip) {
  console.error(`screenshots: ${started.skip}`);
  process.exit(1);
}
const { world } = started;
const by_name = new Map(SCREENS.map((screen) => [screen.name, screen]));
try {
  if (values.references) {
    mkdirSync(REFERENCE_DIR, { recursive: true });
    for (const row of REFERENCES) {
      const png = await capture(world, by_name.get(row.screen), { language: row.language, viewport: viewport_of(row.size), masked: true });
      writeFileSync(join(REFERENCE_DIR, file_name(row)), png);
      console.log(`reference ${file_name(row)}  ${png.length} bytes`);
    }
  } else if (values.readme) {
    mkdirSync(README_DIR, { recursive: true });
    for (const name of README_SCREENS) {
      const png = await capture(world, by_name.get(name), { language: "en", viewport: viewport_of("wide") });
      let small = png;
      for (const scale of README_SCALES) {
        small = await scaled_png(world.browser, png, scale);
        if (small.length < README_LIMIT_BYTES) break;
      }
      if (small.length >= README_LIMIT_BYTES) throw new Error(`${name}.png stays at ${small.length} bytes`);
      writeFileSync(join(README_DIR, `${name}.png`), small);
      console.log(`docs/images/${name}.png  ${small.length} bytes`);
    }
  } else {
    mkdirSync(values.out, { recursive: true });
    for (const look of LOOKS) {
      for (const screen of SCREENS) {
        const png = await capture(world, screen, look);
        const path = join(values.out, file_name({ screen: screen.name, ...look }));
        writeFileSync(path, png);
      }
      console.log(`${SCREENS.length} screens in ${look.language} at ${look.viewport.width} × ${look.viewport.height}`);
    }
    console.log(`screenshots in ${values.out}`);
  }
} finally {
  await world.stop();
}
