// The five marketing banners.
//   BANNER_FORMATS             social, square, hero, leaderboard, rectangle: id, size, fixed label
//   banner_layout(format)      where each part of a format goes, in canvas pixels (pure)
//   render_banner(canvas, format, content)   sizes the canvas and draws the banner
import { MARK_ASPECT, INK_ON_DARK } from "../../product/artwork/geometry";
import { draw_lockup, lockup_width } from "./artwork";
import { draw_banner_background, draw_watermark } from "./background";
import type { BannerContent } from "./content";
import { draw_headline_block, HEADLINE_COLOUR, type HeadlineOptions } from "./headline";
import { draw_reseller_pill, type PillAlign } from "./pill";
import { brand_font, fit_text } from "./text";

export type BannerId = "social" | "square" | "hero" | "leaderboard" | "rectangle";

export interface BannerFormat {
  readonly id: BannerId;
  readonly w: number;
  readonly h: number;
  readonly label?: string;
}

export const BANNER_FORMATS: readonly BannerFormat[] = [
  { id: "social", w: 1200, h: 628, label: "Facebook · LinkedIn" },
  { id: "square", w: 1080, h: 1080, label: "Instagram" },
  { id: "hero", w: 1920, h: 600 },
  { id: "leaderboard", w: 728, h: 90 },
  { id: "rectangle", w: 300, h: 250 },
];

export interface BannerLayout {
  watermark: { size: number; x: number; y: number } | null;
  lockup: { x: number; y: number; height: number };
  /** A headline block with chips, or the leaderboard's one- or two-line headline. */
  headline:
    | { kind: "block"; x: number; top: number; bottom: number; width: number; chips: boolean; options: HeadlineOptions }
    | { kind: "line"; x: number; width: number; largest: number; smallest: number; max_lines: number };
  pill: { x: number; y: number; height: number; max_width: number; align: PillAlign };
}

const LINE_WEIGHT = 600;
const LINE_LEADING = 1.2;
const LINE_BASELINE = 0.35;
const LEADERBOARD_PILL_WIDTH = 250;

function social_layout(w: number, h: number): BannerLayout {
  return {
    watermark: { size: 1.05 * h, x: w - 1.05 * h * MARK_ASPECT * 0.72, y: -0.02 * h },
    lockup: { x: 0.1 * h, y: 0.1 * h, height: 0.1 * h },
    headline: {
      kind: "block", x: 0.1 * h, top: 0.26 * h, bottom: 0.69 * h, width: 0.62 * w, chips: true,
      options: { largest: Math.round(0.1 * h), smallest: 30, max_lines: 3, chip_size: Math.round(0.028 * h), line_factor: 1.12 },
    },
    pill: { x: 0.1 * h, y: 0.75 * h, height: 0.15 * h, max_width: 0.6 * w, align: "start" },
  };
}

function square_layout(w: number, h: number): BannerLayout {
  const e = 0.08 * w;
  return {
    watermark: { size: 0.9 * h, x: w - 0.9 * h * MARK_ASPECT * 0.6, y: 0.36 * h },
    lockup: { x: e, y: e, height: 0.075 * h },
    headline: {
      kind: "block", x: e, top: e + 0.155 * h, bottom: h - e - 0.2 * h, width: w - 2 * e, chips: true,
      options: { largest: Math.round(0.08 * h), smallest: 36, max_lines: 4, chip_size: Math.round(0.024 * h), line_factor: 1.14 },
    },
    pill: { x: e, y: h - e - 0.12 * h, height: 0.12 * h, max_width: w - 2 * e, align: "start" },
  };
}

function hero_layout(w: number, h: number): BannerLayout {
  const t = 0.14 * h;
  return {
    watermark: { size: 1.35 * h, x: w - 1.35 * h * MARK_ASPECT * 0.62, y: -0.18 * h },
    lockup: { x: 1.2 * t, y: t, height: 0.13 * h },
    headline: {
      kind: "block", x: 1.2 * t, top: t + 0.21 * h, bottom: h - t, width: 0.55 * w, chips: true,
      options: { largest: Math.round(0.12 * h), smallest: 28, max_lines: 2, chip_size: Math.round(0.034 * h), line_factor: 1.12 },
    },
    pill: { x: w - 1.2 * t, y: h - t - 0.16 * h, height: 0.16 * h, max_width: 0.32 * w, align: "end" },
  };
}

function leaderboard_layout(w: number, h: number): BannerLayout {
  const x0 = 0.32 * h + lockup_width(0.46 * h) + 0.45 * h;
  return {
    watermark: null,
    lockup: { x: 0.32 * h, y: 0.27 * h, height: 0.46 * h },
    headline: { kind: "line", x: x0, width: w - x0 - LEADERBOARD_PILL_WIDTH - 0.5 * h, largest: 17, smallest: 11, max_lines: 2 },
    pill: { x: w - 0.2 * h, y: 0.2 * h, height: 0.6 * h, max_width: LEADERBOARD_PILL_WIDTH, align: "end" },
  };
}

function rectangle_layout(w: number, h: number): BannerLayout {
  return {
    watermark: { size: 0.9 * h, x: 0.45 * w, y: 0.3 * h },
    lockup: { x: 20, y: 22, height: 34 },
    headline: {
      kind: "block", x: 20, top: 70, bottom: h - 86, width: w - 40, chips: false,
      options: { largest: 22, smallest: 13, max_lines: 3, chip_size: 0, line_factor: 1.18 },
    },
    pill: { x: 20, y: h - 74, height: 54, max_width: w - 40, align: "start" },
  };
}

const LAYOUTS: Readonly<Record<BannerId, (w: number, h: number) => BannerLayout>> = {
  social: social_layout,
  square: square_layout,
  hero: hero_layout,
  leaderboard: leaderboard_layout,
  rectangle: rectangle_layout,
};

/** A format with an id of its own is laid out like the social banner. */
export function banner_layout(format: { id: string; w: number; h: number }): BannerLayout {
  const layout = LAYOUTS[format.id as BannerId] ?? social_layout;
  return layout(format.w, format.h);
}

function draw_headline_lines(ctx: CanvasRenderingContext2D, h: number, text: string,
  line: Extract<BannerLayout["headline"], { kind: "line" }>): void {
  const { size, lines } = fit_text(ctx, text, LINE_WEIGHT, line.width, line.largest, line.smallest, line.max_lines);
  ctx.save();
  ctx.font = brand_font(LINE_WEIGHT, size);
  ctx.fillStyle = HEADLINE_COLOUR;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  const n = lines.length;
  lines.forEach((text_line, i) => {
    ctx.fillText(text_line, line.x, h / 2 + (i - (n - 1) / 2) * LINE_LEADING * size + LINE_BASELINE * size);
  });
  ctx.restore();
}

export function render_banner(canvas: HTMLCanvasElement, format: BannerFormat, content: BannerContent): HTMLCanvasElement {
  canvas.width = format.w;
  canvas.height = format.h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas drawing is not available.");
  const layout = banner_layout(format);
  draw_banner_background(ctx, format.w, format.h);
  if (layout.watermark) draw_watermark(ctx, layout.watermark.size, layout.watermark.x, layout.watermark.y);
  draw_lockup(ctx, layout.lockup.x, layout.lockup.y, layout.lockup.height, INK_ON_DARK);
  const headline = layout.headline;
  if (headline.kind === "block") {
    draw_headline_block(ctx, headline.x, headline.top, headline.bottom, headline.width,
      { headline: content.headline, features: headline.chips ? content.features : [] }, headline.options);
  } else {
    draw_headline_lines(ctx, format.h, content.headline, headline);
  }
  const pill = layout.pill;
  draw_reseller_pill(ctx, pill.x, pill.y, pill.height, content.official, content.company, pill.max_width, pill.align, content.locale);
  return canvas;
}
