import { describe, expect, it } from "vitest";
import { brand_font, ellipsize, fill_spaced_text, fit_text, wrap_text } from "../../../page/brand/render/text";
import { as_context, RecordingContext } from "./support/recording_context";

// The fake measure makes every character half the font size wide: 5 px at 10 px.
function context(font = "400 10px Inter") {
  const ctx = new RecordingContext();
  ctx.font = font;
  return ctx;
}

describe("brand_font", () => {
  it("names Inter first, then the faces that cover the scripts Inter does not", () => {
    expect(brand_font(700, 42.5)).toBe(`700 42.5px Inter, "Segoe UI", system-ui, sans-serif`);
  });
});

describe("wrap_text", () => {
  it.each([
    ["everything on one line", "a bb ccc", 100, ["a bb ccc"]],
    ["a line exactly as wide as the maximum", "a bb ccc", 20, ["a bb", "ccc"]],
    ["runs of white space as one break", "  a \n\t bb  ", 100, ["a bb"]],
    ["a word wider than the maximum alone on its line", "x verylongword y", 30, ["x", "verylongword", "y"]],
    ["nothing for an empty text", "   ", 100, []],
  ])("%s", (_label, text, max, lines) => {
    expect(wrap_text(context(), text, max)).toEqual(lines);
  });
});

describe("fit_text", () => {
  it.each([
    ["the largest size that keeps one line", "aaaa bbbb cccc", 100, 20, 10, 1, 14, ["aaaa bbbb cccc"]],
    ["the largest size when two lines are allowed", "aaaa bbbb cccc", 100, 20, 10, 2, 20, ["aaaa bbbb", "cccc"]],
    ["the smallest size for a word that never fits", "supercalifragilistic", 50, 20, 10, 1, 10, ["supercalifragilistic"]],
    ["the smallest size cut to the line limit", "aa bb cc dd", 10, 12, 10, 2, 10, ["aa", "bb"]],
  ])("picks %s", (_label, text, max, largest, smallest, lines, size, expected) => {
    const ctx = context();
    expect(fit_text(ctx, text, 600, max, largest, smallest, lines)).toEqual({ size, lines: expected });
    expect(ctx.font).toBe(brand_font(600, size));
  });
});

describe("ellipsize", () => {
  it.each([
    ["a text that fits, unchanged", "abc", 15, "abc"],
    ["the end replaced by an ellipsis", "abcdef", 20, "abc…"],
    ["white space before the ellipsis dropped", "ab   cdef", 30, "ab…"],
    ["at least one character kept", "abcdef", 1, "a…"],
    ["whole characters outside the basic plane", "😀😀😀", 10, "😀…"],
  ])("gives %s", (_label, text, max, expected) => {
    expect(ellipsize(context(), text, max)).toBe(expected);
  });
});

describe("fill_spaced_text", () => {
  it("draws with the spacing and puts it back to 0 px", () => {
    const ctx = context();
    fill_spaced_text(as_context(ctx), "LABEL", 10, 20, 3.9);
    expect(ctx.texts()).toMatchObject([{ text: "LABEL", x: 10, y: 20, spacing: "3.9px" }]);
    expect(ctx.letterSpacing).toBe("0px");
  });

  it("draws without spacing where the context has none", () => {
    const ctx = new RecordingContext(false);
    fill_spaced_text(as_context(ctx), "LABEL", 10, 20, 3.9);
    expect(ctx.texts().map((t) => t.text)).toEqual(["LABEL"]);
    expect("letterSpacing" in ctx).toBe(false);
  });
});
