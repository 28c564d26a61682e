// The names of the files the brand kit saves.
//   company_slug(name)          the company name as ASCII letters, digits, "_" and "-", at most 40
//   logo_png_name(key), logo_svg_name(key), badge_file_name(theme), banner_file_name(format),
//   archive_name(company)
import type { BadgeTheme } from "../render/badge";
import type { BannerFormat } from "../render/banners";
import type { LogoKey } from "./content";

export const SLUG_MAX_LENGTH = 40;
export const SLUG_FALLBACK = "reseller";
const OUTSIDE_SLUG = /[^A-Za-z0-9_-]+/g;

export function company_slug(company: string): string {
  // NFKD splits accented letters into the base letter and the accent, which then becomes a "-".
  const slug = company.normalize("NFKD").replace(OUTSIDE_SLUG, "-").replace(/^-+|-+$/g, "");
  return slug.slice(0, SLUG_MAX_LENGTH) || SLUG_FALLBACK;
}

export const logo_png_name = (key: LogoKey): string => `${key}.png`;
export const logo_svg_name = (key: LogoKey): string => `${key}.svg`;
export const badge_file_name = (theme: BadgeTheme): string => `calvora-official-reseller-${theme}.png`;
export const banner_file_name = (format: Pick<BannerFormat, "id" | "w" | "h">): string =>
  `calvora-banner-${format.id}-${format.w}x${format.h}.png`;
export const archive_name = (company: string): string => `Calvora-brand-kit-${company_slug(company)}.zip`;
