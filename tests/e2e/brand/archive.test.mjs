// The whole brand-kit archive built in Chromium with its real images, written to a file and
// read back by Python's zipfile and by unzip -t.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { crc32 } from "node:zlib";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { BYTES_TO_BASE64, open_harness, png_size } from "./lib/harness.mjs";

const COMPANY = "Société Générale Auto";
const EXPECTED = [
  ["logos/svg/calvora-logo-dark.svg", null], ["logos/png/calvora-logo-dark.png", [2048, 2181]],
  ["logos/svg/calvora-logo-light.svg", null], ["logos/png/calvora-logo-light.png", [2048, 2181]],
  ["logos/svg/calvora-logo-horizontal-dark.svg", null], ["logos/png/calvora-logo-horizontal-dark.png", [2400, 734]],
  ["logos/svg/calvora-logo-horizontal-light.svg", null], ["logos/png/calvora-logo-horizontal-light.png", [2400, 734]],
  ["logos/svg/calvora-symbol.svg", null], ["logos/png/calvora-symbol.png", [1024, 930]],
  ["logos/svg/calvora-app-icon.svg", null], ["logos/png/calvora-app-icon.png", [1024, 1024]],
  ["badge/calvora-official-reseller-dark.png", [1200, 360]], ["badge/calvora-official-reseller-light.png", [1200, 360]],
  ["banners/calvora-banner-social-1200x628.png", [1200, 628]], ["banners/calvora-banner-square-1080x1080.png", [1080, 1080]],
  ["banners/calvora-banner-hero-1920x600.png", [1920, 600]], ["banners/calvora-banner-leaderboard-728x90.png", [728, 90]],
  ["banners/calvora-banner-rectangle-300x250.png", [300, 250]],
  ["README.txt", null],
];

const READER = `
import base64, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "entries": [
        {"name": i.filename, "size": i.file_size, "csize": i.compress_size, "crc": i.CRC, "method": i.compress_type,
         "data": base64.b64encode(z.read(i)).decode()} for i in z.infolist()]}))
`;

let harness;
let scratch;
let archive;
let built;

before(async () => {
  harness = await open_harness({ page_dist: process.env.CALVORA_PAGE_DIST });
  scratch = mkdtempSync(join(tmpdir(), "cv-brand-archive-"));
  built = await harness.page.evaluate(async ({ company, to_base64 }) => {
    const b = window.__brand;
    const encode = new Function(`return (${to_base64})`)();
    await b.load_brand_fonts();
    const member = { user_id: "u", role: "reseller", status: "active", profile: { trade_name: company, legal_name: "" } };
    const content = b.brand_content(member);
    const zip = await b.build_brand_archive(content, b.LOGO_TABLE);
    // The same images drawn each on a canvas of its own, as the single downloads make them.
    const alone = [];
    for (const logo of b.LOGO_TABLE) alone.push(await b.rasterize_svg(b.logo_document(logo.key), logo.png_width));
    for (const theme of b.BADGE_THEMES) alone.push(await b.canvas_to_png(b.render_badge(document.createElement("canvas"), theme, content)));
    for (const format of b.BANNER_FORMATS) alone.push(await b.canvas_to_png(b.render_banner(document.createElement("canvas"), format, content)));
    const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))]
      .map((x) => x.toString(16).padStart(2, "0")).join("");
    const alone_sha256 = [];
    for (const png of alone) alone_sha256.push(await hex(png));
    return { zip: encode(zip), name: b.archive_name(content.company), alone_sha256 };
  }, { company: COMPANY, to_base64: BYTES_TO_BASE64 });
  archive = join(scratch, built.name);
  writeFileSync(archive, Buffer.from(built.zip, "base64"));
});

after(async () => {
  await harness?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe("the built brand-kit archive", () => {
  it("is named after the company slug", () => {
    assert.equal(built.name, "Calvora-brand-kit-Socie-te-Ge-ne-rale-Auto.zip");
  });

  it("reads back in Python's zipfile: 20 stored entries in order, sizes and CRCs right", () => {
    const result = spawnSync("python3", ["-c", READER, archive], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
    assert.equal(result.stderr, "");
    const { bad, entries } = JSON.parse(result.stdout);
    assert.equal(bad, null);
    assert.deepEqual(entries.map((e) => e.name), EXPECTED.map(([name]) => name));
    for (const [i, entry] of entries.entries()) {
      const data = Buffer.from(entry.data, "base64");
      assert.equal(entry.method, 0, entry.name);
      assert.equal(entry.size, data.length, entry.name);
      assert.equal(entry.csize, data.length, entry.name);
      assert.equal(entry.crc, crc32(data), entry.name);
      const size = EXPECTED[i][1];
      if (size) assert.deepEqual(png_size(data), size, entry.name);
      if (entry.name.endsWith(".svg")) assert.match(data.toString("utf8"), /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    }
    // One canvas serves every image in turn: no image may keep anything of the one before.
    const pngs = entries.filter((e) => e.name.endsWith(".png"));
    assert.deepEqual(pngs.map((e) => createHash("sha256").update(Buffer.from(e.data, "base64")).digest("hex")), built.alone_sha256);
    const readme = Buffer.from(entries.at(-1).data, "base64");
    assert.deepEqual([...readme.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = readme.subarray(3).toString("utf8");
    const lines = text.split("\r\n");
    assert.equal(lines.length, 22);
    assert.equal(lines[0], `Calvora \u2014 Brand kit · ${COMPANY}`);
    assert.equal(lines[3], "  #EC2225  Calvora Red");
    assert.ok(!text.endsWith("\n") && !/[^\r]\n/.test(text), "CR LF only, none after the last line");
  });

  it("passes unzip -t", () => {
    const result = spawnSync("unzip", ["-t", archive], { encoding: "utf8" });
    assert.equal(result.status, 0, result.stdout + result.stderr);
    assert.match(result.stdout, /No errors detected/);
    assert.equal((result.stdout.match(/ OK$/gm) ?? []).length, 20);
  });
});
