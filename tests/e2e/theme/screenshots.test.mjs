// Five screens (sign-in, dashboard, activation form, sales list, review dialog) drawn against the
// real backend and its demonstration data, compared with the stored references: in English at
// both window sizes and in Arabic at the large one, so that a rule that breaks a layout, the
// mirroring or a breakpoint fails here. After an intended change of the look:
//   npm run screenshots -- --references   and look at every image before committing them.
// A failing drawing is written beside the build as <name>.actual.png.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, describe, it } from "node:test";

import { compare_png, TOLERANCE, within_tolerance } from "./lib/compare.mjs";
import { capture, file_name, REFERENCES, SCREENS, viewport_of } from "./lib/shots.mjs";
import { start_theme_world } from "./lib/world.mjs";

const ROOT = resolve(import.meta.dirname, "../../..");
const REFERENCE_DIR = join(ROOT, "tests/e2e/theme/reference");
const FAILED_DIR = join(ROOT, "build/screenshots/failed");
const started = await start_theme_world();
const { world } = started;
const by_name = new Map(SCREENS.map((screen) => [screen.name, screen]));

describe("the screens against their references", { skip: started.skip ?? false, timeout: 600_000 }, () => {
  after(() => world?.stop());

  for (const row of REFERENCES) {
    it(`draws ${row.screen} in ${row.language} at the ${row.size} size as its reference`, async () => {
      const reference_path = join(REFERENCE_DIR, file_name(row));
      assert.ok(existsSync(reference_path), `no reference ${file_name(row)}: npm run screenshots -- --references`);
      const png = await capture(world, by_name.get(row.screen), { language: row.language, viewport: viewport_of(row.size), masked: true });
      const diff = await compare_png(world.browser, png, readFileSync(reference_path));
      if (!within_tolerance(diff)) {
        mkdirSync(FAILED_DIR, { recursive: true });
        writeFileSync(join(FAILED_DIR, file_name(row).replace(/\.png$/, ".actual.png")), png);
      }
      assert.ok(within_tolerance(diff), `${file_name(row)} differs from its reference: ${JSON.stringify(diff)} ` +
        `(tolerance ${JSON.stringify(TOLERANCE)}); the drawing is in ${FAILED_DIR}`);
    });
  }
});
