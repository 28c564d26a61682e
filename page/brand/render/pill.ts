// The reseller pill: the symbol beside two lines, the "official reseller" label over the
// company name, in a dark rounded box with an accent border.
//   pill_layout(ctx, P, official, company, W, locale)       sizes and texts (no drawing)
//   draw_reseller_pill(ctx, x, y, P, official, company, W, align, locale)   draws it; returns its width
import { MARK_ASPECT } from "../../product/artwork/geometry";
import { accent_gradient, draw_mark } from "./artwork";
import { brand_font, ellipsize, fill_spaced_text, spaced_width, type TextContext } from "./text";

export type PillAlign = "start" | "end";

export const PILL_FILL = "rgba(10, 13, 19, 0.72)";
export const PILL_LABEL_COLOUR = "#9FB0C8";
export const PILL_COMPANY_COLOUR = "#FFFFFF";
const WEIGHT = 700;
/** Shares of the pill's height P. */
const PADDING = 0.34;
const MARK = 0.5;
const LABEL_START = 0.26;
const LABEL_FLOOR = 0.15;
const COMPANY_START = 0.36;
const COMPANY_FLOOR = 0.26;
const RADIUS = 0.22;
const LABEL_BASELINE = 0.4;
const COMPANY_BASELINE = 0.8;
const MIN_BORDER = 1.5;
const BORDER = 0.03;
/** Letter spacing of the label, as a share of its size. */
export const LABEL_SPACING = 0.12;
/** Sizes shrink in quarter pixels: the pill's texts are small and a whole pixel is a big step. */
const SIZE_STEP = 0.25;

export interface PillLayout {
  padding: number;
  mark_height: number;
  budget: number;
  label: string;
  label_size: number;
  label_width: number;
  company: string;
  company_size: number;
  company_width: number;
  width: number;
}

export function pill_layout(
  ctx: TextContext, P: number, official: string, company: string, max_width: number, locale?: string,
): PillLayout {
  const c = PADDING * P;
  const d = MARK * P;
  const budget = max_width - 2.6 * c - d * MARK_ASPECT;
  const label = official.toLocaleUpperCase(locale);
  let label_size = LABEL_START * P;
  const label_width_at = (size: number) => {
    ctx.font = brand_font(WEIGHT, size);
    return spaced_width(ctx, label, LABEL_SPACING * size);
  };
  let label_width = label_width_at(label_size);
  while (label_width > budget && label_size > LABEL_FLOOR * P) {
    label_size -= SIZE_STEP;
    label_width = label_width_at(label_size);
  }
  let company_size = COMPANY_START * P;
  ctx.font = brand_font(WEIGHT, company_size);
  while (ctx.measureText(company).width > budget && company_size > COMPANY_FLOOR * P) {
    company_size -= SIZE_STEP;
    ctx.font = brand_font(WEIGHT, company_size);
  }
  const cut = ellipsize(ctx, company, budget);
  const company_width = ctx.measureText(cut).width;
  const width = 2.6 * c + d * MARK_ASPECT + Math.max(Math.min(label_width, budget), company_width);
  return { padding: c, mark_height: d, budget, label, label_size, label_width, company: cut, company_size, company_width, width };
}

export function draw_reseller_pill(
  ctx: CanvasRenderingContext2D, x: number, y: number, P: number, official: string, company: string, max_width: number,
  align: PillAlign, locale?: string,
): number {
  const layout = pill_layout(ctx, P, official, company, max_width, locale);
  const left = align === "end" ? x - layout.width : x;
  ctx.save();
  ctx.beginPath();
  ctx.roundRect(left, y, layout.width, P, RADIUS * P);
  ctx.fillStyle = PILL_FILL;
  ctx.fill();
  ctx.strokeStyle = accent_gradient(ctx, left, left + layout.width);
  ctx.lineWidth = Math.max(MIN_BORDER, BORDER * P);
  ctx.stroke();
  draw_mark(ctx, left + layout.padding, y + (P - layout.mark_height) / 2, layout.mark_height);
  const text_x = left + 1.6 * layout.padding + layout.mark_height * MARK_ASPECT;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  ctx.font = brand_font(WEIGHT, layout.label_size);
  ctx.fillStyle = PILL_LABEL_COLOUR;
  fill_spaced_text(ctx, layout.label, text_x, y + LABEL_BASELINE * P, LABEL_SPACING * layout.label_size);
  ctx.font = brand_font(WEIGHT, layout.company_size);
  ctx.fillStyle = PILL_COMPANY_COLOUR;
  ctx.fillText(layout.company, text_x, y + COMPANY_BASELINE * P);
  ctx.restore();
  return layout.width;
}
