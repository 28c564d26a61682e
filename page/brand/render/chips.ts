// The feature chips under a headline: rounded tags that wrap onto rows.
//   draw_chip(ctx, x, y, text, s)                   one chip at font size s; returns its width
//   layout_chips(ctx, x, y, chips, s, W, draw)      rows within width W; returns their height
//   chip_height(s)                                  a chip's height at size s
import { brand_font, type TextContext } from "./text";

export const CHIP_WEIGHT = 600;
export const CHIP_FILL = "rgba(255, 255, 255, 0.07)";
export const CHIP_BORDER = "rgba(255, 255, 255, 0.16)";
export const CHIP_TEXT = "#E8EDF6";
const PADDING = 0.75;
const HEIGHT = 2.1;
const GAP = 0.6;

export const chip_height = (s: number): number => HEIGHT * s;

export function draw_chip(ctx: CanvasRenderingContext2D, x: number, y: number, text: string, s: number): number {
  ctx.save();
  ctx.font = brand_font(CHIP_WEIGHT, s);
  const p = PADDING * s;
  const width = ctx.measureText(text).width + 2 * p;
  const height = chip_height(s);
  ctx.beginPath();
  ctx.roundRect(x, y, width, height, height / 2);
  ctx.fillStyle = CHIP_FILL;
  ctx.fill();
  ctx.strokeStyle = CHIP_BORDER;
  ctx.lineWidth = Math.max(1, s / 14);
  ctx.stroke();
  ctx.fillStyle = CHIP_TEXT;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  // A hair below the geometric middle: Inter's capitals sit optically high on a middle baseline.
  ctx.fillText(text, x + p, y + height / 2 + 0.04 * s);
  ctx.restore();
  return width;
}

export function layout_chips(
  ctx: CanvasRenderingContext2D | TextContext, x: number, y: number, chips: readonly string[], s: number, max_width: number,
  draw: boolean,
): number {
  if (chips.length === 0) return 0;
  const gap = GAP * s;
  let cursor_x = x;
  let row_top = y;
  for (const chip of chips) {
    ctx.font = brand_font(CHIP_WEIGHT, s);
    const advance = ctx.measureText(chip).width + 2 * PADDING * s;
    if (cursor_x !== x && cursor_x + advance > x + max_width) {
      cursor_x = x;
      row_top += chip_height(s) + gap;
    }
    if (draw) draw_chip(ctx as CanvasRenderingContext2D, cursor_x, row_top, chip, s);
    cursor_x += advance + gap;
  }
  return row_top + chip_height(s) - y;
}
