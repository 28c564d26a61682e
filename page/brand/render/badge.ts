// The "Official reseller" badge, 1200 × 360, for dark or light backgrounds.
//   BADGE_THEMES, BADGE_SIZE, badge_layout(ctx, theme, content)   the texts' sizes and cuts (pure)
//   render_badge(canvas, theme, content)                           sizes the canvas and draws the badge
import { INK_ON_DARK, INK_ON_LIGHT, MARK_ASPECT } from "../../product/artwork/geometry";
import { accent_gradient, draw_mark, draw_word_mark } from "./artwork";
import type { BannerContent } from "./content";
import { brand_font, ellipsize, fill_spaced_text, spaced_width, type TextContext } from "./text";

export type BadgeTheme = "dark" | "light";
export const BADGE_THEMES: readonly BadgeTheme[] = ["dark", "light"];
export const BADGE_SIZE = { w: 1200, h: 360 } as const;

const FRAME = { x: 6, y: 6, w: 1188, h: 348, radius: 44, border: 6 };
const MARK = { x: 70, y: 85, height: 190 };
const COLUMN_GAP = 60;
const WORD_MARK = { y: 146, height: 78 };
const LABEL = { weight: 700, start: 30, floor: 18, spacing: 0.13, baseline: 118 };
const COMPANY = { weight: 600, start: 40, floor: 26, baseline: 292 };

const THEMES: Readonly<Record<BadgeTheme, { label: string; ink: string; company: string }>> = {
  dark: { label: "#9FB0C8", ink: INK_ON_DARK, company: "#E3E9F3" },
  light: { label: "#5B6B82", ink: INK_ON_LIGHT, company: "#1F2A3C" },
};

export const BADGE_TEXT_X = MARK.x + MARK.height * MARK_ASPECT + COLUMN_GAP;
export const BADGE_TEXT_BUDGET = BADGE_SIZE.w - BADGE_TEXT_X - COLUMN_GAP;

export interface BadgeLayout {
  label: string;
  label_size: number;
  company: string;
  company_size: number;
}

export function badge_layout(ctx: TextContext, content: BannerContent): BadgeLayout {
  const label = content.official.toLocaleUpperCase(content.locale);
  let label_size = LABEL.start;
  const label_width = (size: number) => {
    ctx.font = brand_font(LABEL.weight, size);
    return spaced_width(ctx, label, LABEL.spacing * size);
  };
  while (label_width(label_size) > BADGE_TEXT_BUDGET && label_size > LABEL.floor) label_size -= 1;
  let company_size = COMPANY.start;
  ctx.font = brand_font(COMPANY.weight, company_size);
  while (ctx.measureText(content.company).width > BADGE_TEXT_BUDGET && company_size > COMPANY.floor) {
    company_size -= 1;
    ctx.font = brand_font(COMPANY.weight, company_size);
  }
  return { label, label_size, company: ellipsize(ctx, content.company, BADGE_TEXT_BUDGET), company_size };
}

export function render_badge(canvas: HTMLCanvasElement, theme: BadgeTheme, content: BannerContent): HTMLCanvasElement {
  canvas.width = BADGE_SIZE.w;
  canvas.height = BADGE_SIZE.h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas drawing is not available.");
  const colours = THEMES[theme];
  ctx.beginPath();
  ctx.roundRect(FRAME.x, FRAME.y, FRAME.w, FRAME.h, FRAME.radius);
  if (theme === "dark") {
    const fill = ctx.createLinearGradient(0, 0, 0, BADGE_SIZE.h);
    fill.addColorStop(0, "#141A25");
    fill.addColorStop(1, "#0A0D13");
    ctx.fillStyle = fill;
  } else {
    ctx.fillStyle = "#FFFFFF";
  }
  ctx.fill();
  ctx.strokeStyle = accent_gradient(ctx, 0, BADGE_SIZE.w);
  ctx.lineWidth = FRAME.border;
  ctx.stroke();
  draw_mark(ctx, MARK.x, MARK.y, MARK.height);
  const layout = badge_layout(ctx, content);
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  ctx.font = brand_font(LABEL.weight, layout.label_size);
  ctx.fillStyle = colours.label;
  fill_spaced_text(ctx, layout.label, BADGE_TEXT_X, LABEL.baseline, LABEL.spacing * layout.label_size);
  draw_word_mark(ctx, BADGE_TEXT_X, WORD_MARK.y, WORD_MARK.height, colours.ink);
  ctx.font = brand_font(COMPANY.weight, layout.company_size);
  ctx.fillStyle = colours.company;
  ctx.fillText(layout.company, BADGE_TEXT_X, COMPANY.baseline);
  return canvas;
}
