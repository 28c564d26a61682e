// build_brand_archive: the 20 files of "Download everything" in one stored ZIP archive.
//   brand_archive_entries(content, logos, images)   the entries, images produced one after the other
//   build_brand_archive(content, logos, images?, timestamp?)   the archive bytes
//   KitImages, browser_kit_images()                  how the PNG files are made (a seam for tests)
import { build_zip, type ZipEntry } from "../../zip/build_zip";
import { BADGE_THEMES, render_badge, type BadgeTheme } from "../render/badge";
import { BANNER_FORMATS, render_banner, type BannerFormat } from "../render/banners";
import type { BannerContent } from "../render/content";
import { canvas_to_png, rasterize_svg } from "../render/export";
import { logo_document, type LogoRow } from "./content";
import { badge_file_name, banner_file_name } from "./names";
import { readme_text } from "./readme";

export interface KitImages {
  logo_png(svg: string, width: number): Promise<Uint8Array>;
  badge_png(theme: BadgeTheme, content: BannerContent): Promise<Uint8Array>;
  banner_png(format: BannerFormat, content: BannerContent): Promise<Uint8Array>;
}

/**
 * The images are drawn one after the other on one canvas. Sizing a canvas clears it, and a canvas
 * sized as before keeps its pixel memory: the two stacked logos, the two horizontal logos and the
 * two badges each share theirs instead of asking the system for a fresh 17 MB, 7 MB or 2 MB.
 */
export function browser_kit_images(canvas: HTMLCanvasElement): KitImages {
  return {
    logo_png: (svg, width) => rasterize_svg(svg, width, canvas),
    badge_png: (theme, content) => canvas_to_png(render_badge(canvas, theme, content)),
    banner_png: (format, content) => canvas_to_png(render_banner(canvas, format, content)),
  };
}

export async function brand_archive_entries(
  content: BannerContent, logos: readonly LogoRow[], images?: KitImages,
): Promise<ZipEntry[]> {
  if (images) return entries_with(content, logos, images);
  const canvas = document.createElement("canvas");
  try {
    return await entries_with(content, logos, browser_kit_images(canvas));
  } finally {
    // The pixels go back at once rather than when the element is collected.
    canvas.width = 0;
    canvas.height = 0;
  }
}

async function entries_with(content: BannerContent, logos: readonly LogoRow[], images: KitImages): Promise<ZipEntry[]> {
  const entries: ZipEntry[] = [];
  // One image at a time: only one canvas's pixels are held while the PNG files pile up.
  for (const logo of logos) {
    const svg = logo_document(logo.key);
    entries.push({ name: `logos/svg/${logo.key}.svg`, bytes: svg });
    entries.push({ name: `logos/png/${logo.key}.png`, bytes: await images.logo_png(svg, logo.png_width) });
  }
  for (const theme of BADGE_THEMES) {
    entries.push({ name: `badge/${badge_file_name(theme)}`, bytes: await images.badge_png(theme, content) });
  }
  for (const format of BANNER_FORMATS) {
    entries.push({ name: `banners/${banner_file_name(format)}`, bytes: await images.banner_png(format, content) });
  }
  entries.push({ name: "README.txt", bytes: readme_text(content.company) });
  return entries;
}

export async function build_brand_archive(
  content: BannerContent, logos: readonly LogoRow[], images?: KitImages, timestamp: Date = new Date(),
): Promise<Uint8Array> {
  return build_zip(await brand_archive_entries(content, logos, images), timestamp);
}
