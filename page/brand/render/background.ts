// The dark banner ground: night fill, a red glow low left, a blue glow high right, a faint grid,
// and the large faded symbol laid over it.
//   draw_banner_background(ctx, w, h)   the whole ground
//   grid_spacing(w, h)                  the grid's step: at least 24 px, about a 14th of the short side
//   draw_watermark(ctx, size, x, y)     the symbol at 10 % opacity
import { draw_mark } from "./artwork";

export const BANNER_GROUND = "#090C12";
export const GRID_COLOUR = "rgba(255, 255, 255, 0.035)";
export const MIN_GRID_SPACING = 24;
const GRID_DIVISIONS = 14;
export const WATERMARK_OPACITY = 0.1;

interface Glow {
  /** Centre and radius as shares of the width, the height and the longer side. */
  cx: number;
  cy: number;
  radius: number;
  rgb: string;
  alpha: number;
}

export const GLOWS: readonly Glow[] = [
  { cx: 0.02, cy: 1.05, radius: 0.75, rgb: "236, 34, 37", alpha: 0.3 },
  { cx: 1, cy: -0.1, radius: 0.8, rgb: "1, 89, 216", alpha: 0.34 },
];

export function grid_spacing(w: number, h: number): number {
  return Math.max(MIN_GRID_SPACING, Math.round(Math.min(w, h) / GRID_DIVISIONS));
}

export function draw_banner_background(ctx: CanvasRenderingContext2D, w: number, h: number): void {
  const longest = Math.max(w, h);
  ctx.fillStyle = BANNER_GROUND;
  ctx.fillRect(0, 0, w, h);
  for (const glow of GLOWS) {
    const gradient = ctx.createRadialGradient(glow.cx * w, glow.cy * h, 0, glow.cx * w, glow.cy * h, glow.radius * longest);
    gradient.addColorStop(0, `rgba(${glow.rgb}, ${glow.alpha})`);
    gradient.addColorStop(1, `rgba(${glow.rgb}, 0)`);
    ctx.fillStyle = gradient;
    ctx.fillRect(0, 0, w, h);
  }
  const n = grid_spacing(w, h);
  ctx.strokeStyle = GRID_COLOUR;
  ctx.lineWidth = 1;
  ctx.beginPath();
  // Half-pixel offsets put each 1 px line on one pixel column or row instead of two.
  for (let x = n; x < w; x += n) {
    ctx.moveTo(x + 0.5, 0);
    ctx.lineTo(x + 0.5, h);
  }
  for (let y = n; y < h; y += n) {
    ctx.moveTo(0, y + 0.5);
    ctx.lineTo(w, y + 0.5);
  }
  ctx.stroke();
}

export function draw_watermark(ctx: CanvasRenderingContext2D, size: number, x: number, y: number): void {
  draw_mark(ctx, x, y, size, WATERMARK_OPACITY);
}
