// The Calvora artwork on a canvas, in canvas pixels with y downwards.
//   draw_mark(ctx, x, y, H, α)         the symbol with its top-left at (x, y), H high; returns its width
//   draw_word_mark(ctx, x, y, H, ink)  the word mark, H high, in one solid colour; returns its width
//   draw_lockup(ctx, x, y, H, ink)     the symbol with the word mark to its right; returns lockup_width(H)
//   lockup_width(H)                    the width that draw_lockup takes at height H
//   accent_gradient(ctx, x0, x1)       the three-stop border gradient along x
import {
  ACCENT_GRADIENT_STOPS, BRAND_GRADIENT_STOPS, BRAND_GRADIENT_X1, BRAND_GRADIENT_X2, MARK_ASPECT, MARK_BOX,
  WORD_ASPECT, WORD_MARK_BOX, type GradientStop,
} from "../../product/artwork/geometry";
import { mark_path2d, word_mark_path2d } from "../../product/artwork/paths";

/** The word mark starts this share of the mark's width after the mark. */
export const LOCKUP_GAP = 0.16;
/** The word mark is this share of the mark's height, which centres it on the mark's middle. */
export const LOCKUP_WORD_SCALE = 0.42;
export const LOCKUP_WORD_TOP = 0.29;

function add_stops(gradient: CanvasGradient, stops: readonly GradientStop[]): CanvasGradient {
  for (const [offset, colour] of stops) gradient.addColorStop(offset, colour);
  return gradient;
}

export function accent_gradient(ctx: CanvasRenderingContext2D, x0: number, x1: number): CanvasGradient {
  return add_stops(ctx.createLinearGradient(x0, 0, x1, 0), ACCENT_GRADIENT_STOPS);
}

export function draw_mark(ctx: CanvasRenderingContext2D, x: number, y: number, height: number, opacity = 1): number {
  const k = height / MARK_BOX.height;
  ctx.save();
  ctx.globalAlpha *= opacity;
  ctx.translate(x, y);
  ctx.scale(k, k);
  ctx.translate(-MARK_BOX.x, -MARK_BOX.y);
  // Created in artwork units, inside the transform, so it spans the mark at any size.
  ctx.fillStyle = add_stops(ctx.createLinearGradient(BRAND_GRADIENT_X1, 0, BRAND_GRADIENT_X2, 0), BRAND_GRADIENT_STOPS);
  ctx.fill(mark_path2d(), "nonzero");
  ctx.restore();
  return height * MARK_ASPECT;
}

export function draw_word_mark(ctx: CanvasRenderingContext2D, x: number, y: number, height: number, ink: string): number {
  const k = height / WORD_MARK_BOX.height;
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(k, k);
  ctx.translate(-WORD_MARK_BOX.x, -WORD_MARK_BOX.y);
  ctx.fillStyle = ink;
  ctx.fill(word_mark_path2d(), "evenodd");
  ctx.restore();
  return height * WORD_ASPECT;
}

export function lockup_width(height: number): number {
  return height * MARK_ASPECT * (1 + LOCKUP_GAP) + LOCKUP_WORD_SCALE * height * WORD_ASPECT;
}

export function draw_lockup(ctx: CanvasRenderingContext2D, x: number, y: number, height: number, ink: string): number {
  const mark_width = draw_mark(ctx, x, y, height);
  draw_word_mark(ctx, x + mark_width * (1 + LOCKUP_GAP), y + LOCKUP_WORD_TOP * height, LOCKUP_WORD_SCALE * height, ink);
  return lockup_width(height);
}
