// Setting and fitting texts on a canvas. Widths are measured with the context's current font.
//   brand_font(weight, size)                       the font text: Inter, then the fallback faces
//   wrap_text(ctx, text, max_width)                greedy lines on white space
//   fit_text(ctx, text, weight, max_width, largest, smallest, max_lines)  the first size that fits
//   fill_spaced_text(ctx, text, x, y, spacing)     fills with letter spacing where supported
//   ellipsize(ctx, text, max_width)                cuts the end with "…" until it fits
//   spaced_width(ctx, text, spacing)               measured width plus the spacing of every character

/** Inter covers Latin; the next faces draw the scripts it does not (Cyrillic, Greek, Arabic, CJK…). */
export const BRAND_FONT_FAMILIES = `Inter, "Segoe UI", system-ui, sans-serif`;
export const ELLIPSIS = "\u2026";

export type TextContext = Pick<CanvasRenderingContext2D, "font" | "measureText">;

export function brand_font(weight: number, size: number): string {
  return `${weight} ${size}px ${BRAND_FONT_FAMILIES}`;
}

const width_of = (ctx: TextContext, text: string): number => ctx.measureText(text).width;

export function wrap_text(ctx: TextContext, text: string, max_width: number): string[] {
  const words = text.split(/\s+/).filter((word) => word !== "");
  const lines: string[] = [];
  let line = "";
  for (const word of words) {
    const candidate = line === "" ? word : `${line} ${word}`;
    if (line === "" || width_of(ctx, candidate) <= max_width) {
      line = candidate;
    } else {
      lines.push(line);
      line = word;
    }
  }
  if (line !== "") lines.push(line);
  return lines;
}

export interface FittedText {
  size: number;
  lines: string[];
}

export function fit_text(
  ctx: TextContext, text: string, weight: number, max_width: number, largest: number, smallest: number, max_lines: number,
): FittedText {
  for (let size = largest; size >= smallest; size--) {
    ctx.font = brand_font(weight, size);
    const lines = wrap_text(ctx, text, max_width);
    if (lines.length <= max_lines && lines.every((line) => width_of(ctx, line) <= max_width)) return { size, lines };
  }
  ctx.font = brand_font(weight, smallest);
  return { size: smallest, lines: wrap_text(ctx, text, max_width).slice(0, max_lines) };
}

/** Characters as the reader counts them: a letter outside the basic plane is one. */
export function character_count(text: string): number {
  return Array.from(text).length;
}

export function spaced_width(ctx: TextContext, text: string, spacing: number): number {
  return width_of(ctx, text) + spacing * character_count(text);
}

export function fill_spaced_text(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, spacing: number): void {
  // Older web views have no letterSpacing on the context: the text is then drawn unspaced.
  const spaced = "letterSpacing" in ctx;
  if (spaced) ctx.letterSpacing = `${spacing}px`;
  ctx.fillText(text, x, y);
  if (spaced) ctx.letterSpacing = "0px";
}

export function ellipsize(ctx: TextContext, text: string, max_width: number): string {
  if (width_of(ctx, text) <= max_width) return text;
  // By code points, so that a cut never splits a surrogate pair.
  const chars = Array.from(text);
  while (chars.length > 1 && width_of(ctx, chars.join("") + ELLIPSIS) > max_width) chars.pop();
  return chars.join("").trimEnd() + ELLIPSIS;
}
