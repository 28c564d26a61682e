// The headline block: the headline set as large as its area allows, with the chips under it,
// centred vertically in the area when it fits.
//   headline_layout(ctx, top, bottom, W, headline, chips, options)   sizes, lines and positions (no drawing)
//   draw_headline_block(ctx, x, top, bottom, W, content, options)  draws it; returns the layout
import { layout_chips } from "./chips";
import { brand_font, wrap_text, type TextContext } from "./text";

export const HEADLINE_WEIGHT = 700;
export const HEADLINE_COLOUR = "#FFFFFF";
export const DEFAULT_MAX_LINES = 3;
export const DEFAULT_LINE_FACTOR = 1.12;
export const MIN_CHIP_SIZE = 9;
/** Shares of the size: the height of a first line and its baseline below the block's top. */
const FIRST_LINE_HEIGHT = 0.95;
const FIRST_BASELINE = 0.8;
const CHIP_SHARE = 0.42;
const CHIP_GAP = 1.8;

export interface HeadlineOptions {
  /** Largest and smallest font size in px, tried from the largest down by 1 px. */
  largest: number;
  smallest: number;
  max_lines?: number;
  /** The chips are at most this size, and 0.42 of the headline's size otherwise. */
  chip_size: number;
  line_factor?: number;
}

export interface HeadlineLayout {
  size: number;
  lines: string[];
  chip_size: number;
  chip_gap: number;
  block_height: number;
  /** The block's top, and the top of the first chip row. */
  y0: number;
  chips_y: number;
}

export function headline_layout(
  ctx: TextContext, top: number, bottom: number, max_width: number, headline: string, chips: readonly string[],
  options: HeadlineOptions,
): HeadlineLayout {
  const max_lines = options.max_lines ?? DEFAULT_MAX_LINES;
  const f = options.line_factor ?? DEFAULT_LINE_FACTOR;
  let chosen: Omit<HeadlineLayout, "y0" | "chips_y"> | null = null;
  for (let s = options.largest; s >= options.smallest; s--) {
    ctx.font = brand_font(HEADLINE_WEIGHT, s);
    const lines = wrap_text(ctx, headline, max_width);
    if (lines.length > max_lines || lines.some((line) => ctx.measureText(line).width > max_width)) continue;
    const chip_size = Math.max(MIN_CHIP_SIZE, Math.min(options.chip_size, CHIP_SHARE * s));
    const chip_gap = chips.length > 0 ? CHIP_GAP * chip_size : 0;
    const chips_height = layout_chips(ctx, 0, 0, chips, chip_size, max_width, false);
    const block_height = FIRST_LINE_HEIGHT * s + (lines.length - 1) * s * f + chip_gap + chips_height;
    chosen = { size: s, lines, chip_size, chip_gap, block_height };
    if (top + block_height <= bottom) break;
  }
  if (chosen === null) {
    // Nothing meets the line limit (one word wider than the block): the smallest size, cut to
    // the limit, with the block placed as if it had no height.
    ctx.font = brand_font(HEADLINE_WEIGHT, options.smallest);
    const lines = wrap_text(ctx, headline, max_width).slice(0, max_lines);
    chosen = { size: options.smallest, lines, chip_size: MIN_CHIP_SIZE, chip_gap: 0, block_height: 0 };
  }
  const y0 = top + Math.max(0, (bottom - top - chosen.block_height) / 2);
  const chips_y = y0 + FIRST_LINE_HEIGHT * chosen.size + (chosen.lines.length - 1) * chosen.size * f + chosen.chip_gap;
  return { ...chosen, y0, chips_y };
}

export function draw_headline_block(
  ctx: CanvasRenderingContext2D, x: number, top: number, bottom: number, max_width: number,
  content: { headline: string; features: readonly string[] }, options: HeadlineOptions,
): HeadlineLayout {
  const layout = headline_layout(ctx, top, bottom, max_width, content.headline, content.features, options);
  const f = options.line_factor ?? DEFAULT_LINE_FACTOR;
  ctx.save();
  ctx.font = brand_font(HEADLINE_WEIGHT, layout.size);
  ctx.fillStyle = HEADLINE_COLOUR;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  layout.lines.forEach((line, i) => ctx.fillText(line, x, layout.y0 + FIRST_BASELINE * layout.size + i * layout.size * f));
  ctx.restore();
  layout_chips(ctx, x, layout.chips_y, content.features, layout.chip_size, max_width, true);
  return layout;
}
