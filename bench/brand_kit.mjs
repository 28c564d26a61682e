// The brand-kit archive built in Chromium (all 20 files, the large logo PNGs included) beside the
// raw canvas PNG encodes of the same images, measured in the same run; the archive's size; and
// the page's crc32 throughput beside zlib's native CRC-32 of the same bytes.
import { crc32 as zlib_crc32 } from "node:zlib";
import { open_harness } from "../tests/e2e/brand/lib/harness.mjs";
import { median, ratio } from "./lib.mjs";

const RUNS = Number(process.env.BENCH_BRAND_KIT_RUNS ?? 5);
const CRC_BYTES = 32 * 1024 * 1024;
const CRC_RUNS = 5;
const CRC_SEED = 20250102;
const ARCHIVE_GOAL = 1.3;
const MIB = 1024 * 1024;

export async function bench_brand_kit({ page_dist }) {
  const harness = await open_harness({ page_dist });
  try {
    const archive_ms = [];
    const encode_ms = [];
    const fresh_ms = [];
    let archive_bytes = 0;
    // One warm-up (font and image decoders, code caches), then interleaved runs.
    for (let run = 0; run <= RUNS; run++) {
      const figures = await harness.page.evaluate(async () => {
        const b = window.__brand;
        await b.load_brand_fonts();
        const content = b.brand_content({ user_id: "u", role: "reseller", status: "active",
          profile: { trade_name: "Garage Martin & Fils", legal_name: "" } });
        let start = performance.now();
        const zip = await b.build_brand_archive(content, b.LOGO_TABLE);
        const archive = performance.now() - start;
        // The baseline: the same images already drawn, only the canvas's own PNG encode timed.
        const canvases = [];
        for (const logo of b.LOGO_TABLE) {
          const png = await b.rasterize_svg(b.logo_document(logo.key), logo.png_width);
          const image = await createImageBitmap(new Blob([png], { type: "image/png" }));
          const canvas = document.createElement("canvas");
          canvas.width = image.width;
          canvas.height = image.height;
          canvas.getContext("2d").drawImage(image, 0, 0);
          canvases.push(canvas);
        }
        for (const theme of b.BADGE_THEMES) canvases.push(b.render_badge(document.createElement("canvas"), theme, content));
        for (const format of b.BANNER_FORMATS) canvases.push(b.render_banner(document.createElement("canvas"), format, content));
        start = performance.now();
        for (const canvas of canvases) await b.canvas_to_png(canvas);
        const encode = performance.now() - start;
        // The same encodes, each on a canvas of its own made in the timed part: the pixel memory
        // a canvas of that size needs, which the system hands out page by page, is counted too.
        const bitmaps = await Promise.all(canvases.map((canvas) => createImageBitmap(canvas)));
        start = performance.now();
        for (const bitmap of bitmaps) {
          const canvas = document.createElement("canvas");
          canvas.width = bitmap.width;
          canvas.height = bitmap.height;
          canvas.getContext("2d").drawImage(bitmap, 0, 0);
          await b.canvas_to_png(canvas);
          canvas.width = 0;
          canvas.height = 0;
        }
        const fresh = performance.now() - start;
        for (const bitmap of bitmaps) bitmap.close();
        return { archive, encode, fresh, bytes: zip.length };
      });
      if (run === 0) continue;
      archive_ms.push(figures.archive);
      encode_ms.push(figures.encode);
      fresh_ms.push(figures.fresh);
      archive_bytes = figures.bytes;
    }

    const crc = await harness.page.evaluate(({ size, runs, seed }) => {
      const bytes = new Uint8Array(size);
      let state = seed;
      for (let i = 0; i < size; i++) {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        bytes[i] = state >>> 24;
      }
      const times = [];
      let value = 0;
      for (let i = 0; i < runs; i++) {
        const start = performance.now();
        value = window.__brand.crc32(bytes);
        times.push(performance.now() - start);
      }
      return { value, times };
    }, { size: CRC_BYTES, runs: CRC_RUNS, seed: CRC_SEED });
    const bytes = same_bytes(CRC_BYTES, CRC_SEED);
    const native_times = [];
    let native_value = 0;
    for (let i = 0; i < CRC_RUNS; i++) {
      const start = performance.now();
      native_value = zlib_crc32(bytes);
      native_times.push(performance.now() - start);
    }
    if (native_value !== crc.value) throw new Error(`crc32 disagrees with zlib: ${crc.value} != ${native_value}`);

    const a = median(archive_ms);
    const e = median(encode_ms);
    const f = median(fresh_ms);
    const page_mbs = CRC_BYTES / 1e6 / (median(crc.times) / 1000);
    const native_mbs = CRC_BYTES / 1e6 / (median(native_times) / 1000);
    console.log(`brand kit: archive of 20 files built in Chromium ${a.toFixed(0)} ms, raw canvas PNG encodes of the` +
      ` same 13 images ${e.toFixed(0)} ms -> ratio ${ratio(a, e)} (goal <= ${ARCHIVE_GOAL.toFixed(2)}), median of ${RUNS}`);
    console.log(`brand kit: the same encodes each on a fresh canvas (its pixel memory counted) ${f.toFixed(0)} ms` +
      ` -> ratio ${ratio(a, f)}`);
    console.log(`brand kit: archive size ${archive_bytes} bytes (${(archive_bytes / MIB).toFixed(2)} MiB)`);
    console.log(`brand kit: crc32 in Chromium ${page_mbs.toFixed(0)} MB/s, zlib crc32 (node) ${native_mbs.toFixed(0)} MB/s` +
      ` -> ratio ${ratio(page_mbs, native_mbs)}, ${CRC_BYTES / MIB} MiB, median of ${CRC_RUNS}`);
    return { archive_ratio: a / e, archive_fresh_ratio: a / f, archive_bytes, crc32_mbs: page_mbs, zlib_crc32_mbs: native_mbs };
  } finally {
    await harness.close();
  }
}

/** The page's pseudo-random bytes, made the same way in node. */
function same_bytes(size, seed) {
  const bytes = new Uint8Array(size);
  let state = seed;
  for (let i = 0; i < size; i++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}
