// build_brand_archive with stand-in images: the 20 entries, their order, the README bytes, and
// the archive read back by Python's zipfile.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { brand_archive_entries, build_brand_archive, type KitImages } from "../../../page/brand/kit/archive";
import { LOGO_TABLE, logo_document } from "../../../page/brand/kit/content";
import { readme_text } from "../../../page/brand/kit/readme";
import type { BannerContent } from "../../../page/brand/render/content";

const CONTENT: BannerContent = { headline: "H", features: ["DPF"], official: "Official reseller", company: "Société Générale" };

const ENTRY_NAMES = [
  "logos/svg/calvora-logo-dark.svg", "logos/png/calvora-logo-dark.png",
  "logos/svg/calvora-logo-light.svg", "logos/png/calvora-logo-light.png",
  "logos/svg/calvora-logo-horizontal-dark.svg", "logos/png/calvora-logo-horizontal-dark.png",
  "logos/svg/calvora-logo-horizontal-light.svg", "logos/png/calvora-logo-horizontal-light.png",
  "logos/svg/calvora-symbol.svg", "logos/png/calvora-symbol.png",
  "logos/svg/calvora-app-icon.svg", "logos/png/calvora-app-icon.png",
  "badge/calvora-official-reseller-dark.png", "badge/calvora-official-reseller-light.png",
  "banners/calvora-banner-social-1200x628.png", "banners/calvora-banner-square-1080x1080.png",
  "banners/calvora-banner-hero-1920x600.png", "banners/calvora-banner-leaderboard-728x90.png",
  "banners/calvora-banner-rectangle-300x250.png",
  "README.txt",
];

/** Each image is its request as text, and every request is logged in order. */
function fake_images(log: string[]): KitImages {
  const image = async (label: string) => {
    log.push(label);
    await Promise.resolve();
    return new TextEncoder().encode(label);
  };
  return {
    logo_png: (svg, width) => image(`logo ${width} ${svg.length}`),
    badge_png: (theme, content) => image(`badge ${theme} ${content.company}`),
    banner_png: (format, content) => image(`banner ${format.id} ${content.company}`),
  };
}

describe("brand_archive_entries", () => {
  it("lists the 20 files in order, images made one after the other", async () => {
    const log: string[] = [];
    const entries = await brand_archive_entries(CONTENT, LOGO_TABLE, fake_images(log));
    expect(entries.map((e) => e.name)).toEqual(ENTRY_NAMES);
    expect(log).toEqual([
      ...LOGO_TABLE.map((logo) => `logo ${logo.png_width} ${logo_document(logo.key).length}`),
      "badge dark Société Générale", "badge light Société Générale",
      ...["social", "square", "hero", "leaderboard", "rectangle"].map((id) => `banner ${id} Société Générale`),
    ]);
    expect(entries[0]!.bytes).toBe(logo_document("calvora-logo-dark"));
    expect(entries[19]!.bytes).toBe(readme_text("Société Générale"));
  });

  it("stops at the first image that fails, with its error", async () => {
    const images = fake_images([]);
    images.banner_png = async () => {
      throw new Error("The image could not be encoded as PNG.");
    };
    await expect(build_brand_archive(CONTENT, LOGO_TABLE, images)).rejects.toThrow("could not be encoded");
  });
});

const scratch = mkdtempSync(join(tmpdir(), "cv-kit-test-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

describe("build_brand_archive", () => {
  it("writes an archive that Python's zipfile reads back entry for entry", async () => {
    const zip = await build_brand_archive(CONTENT, LOGO_TABLE, fake_images([]), new Date(2025, 0, 2, 3, 4, 6));
    const path = join(scratch, "kit.zip");
    writeFileSync(path, zip);
    const script = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps({"bad": z.testzip(), "names": z.namelist(),
        "readme": list(z.read("README.txt")), "svg": z.read("logos/svg/calvora-symbol.svg").decode("utf-8")}))
`;
    const result = spawnSync("python3", ["-c", script, path], { encoding: "utf8" });
    expect(result.stderr).toBe("");
    const read = JSON.parse(result.stdout) as { bad: null; names: string[]; readme: number[]; svg: string };
    expect(read.bad).toBeNull();
    expect(read.names).toEqual(ENTRY_NAMES);
    const readme = Uint8Array.from(read.readme);
    expect(Array.from(readme.subarray(0, 3))).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(readme)).toBe(readme_text("Société Générale").slice(1));
    expect(read.svg).toBe(logo_document("calvora-symbol"));
  });
});
