// Text fitting and layout of chips, headline block, reseller pill and badge texts, measured with
// the fake half-the-size-per-character measure.
import { beforeAll, describe, expect, it } from "vitest";
import { MARK_ASPECT } from "../../../page/product/artwork/geometry";
import { badge_layout, BADGE_TEXT_BUDGET, BADGE_TEXT_X } from "../../../page/brand/render/badge";
import { layout_chips } from "../../../page/brand/render/chips";
import { draw_headline_block, headline_layout, type HeadlineOptions } from "../../../page/brand/render/headline";
import { draw_reseller_pill, pill_layout } from "../../../page/brand/render/pill";
import { as_context, install_path2d, RecordingContext } from "./support/recording_context";

beforeAll(install_path2d);

describe("layout_chips", () => {
  // At size 10 a chip advances 5 px per character + 15 px of padding; rows are 21 high, 6 apart.
  it.each([
    ["no chips take no height", [], 1000, 0],
    ["one row", ["DPF", "EGR"], 1000, 21],
    ["a new row when the next chip would pass the width", ["AAAA", "BBBB", "CC"], 80, 48],
    ["a chip wider than the block alone on the first row", ["A".repeat(20)], 50, 21],
    ["a chip wider than the block on a row of its own", ["AA", "A".repeat(20), "AA"], 50, 21 * 3 + 12],
  ])("%s", (_label, chips, width, height) => {
    expect(layout_chips(new RecordingContext(), 0, 0, chips, 10, width, false)).toBe(height);
  });

  it("draws each chip where the layout puts it, at 2.1 s high with rounded ends", () => {
    const ctx = new RecordingContext();
    layout_chips(as_context(ctx), 100, 50, ["AAAA", "BBBB", "CC"], 10, 80, true);
    const rects = ctx.calls.filter((c) => c.op === "roundRect").map((c) => c.args);
    expect(rects).toEqual([[100, 50, 35, 21, 10.5], [141, 50, 35, 21, 10.5], [100, 77, 25, 21, 10.5]]);
    expect(ctx.texts().map((t) => [t.text, t.x, t.y, t.baseline])).toEqual([
      ["AAAA", 107.5, 50 + 10.5 + 0.4, "middle"], ["BBBB", 148.5, 60.9, "middle"], ["CC", 107.5, 87.9, "middle"],
    ]);
    expect(ctx.calls.filter((c) => c.op === "stroke").map((c) => c.state.lineWidth)).toEqual([1, 1, 1]);
  });
});

describe("draw_headline_block: the size it chooses", () => {
  const options = (o: Partial<HeadlineOptions> = {}): HeadlineOptions => ({ largest: 40, smallest: 20, chip_size: 18, ...o });
  it.each([
    // label, headline, chips, top, bottom, width, options, size, lines, chip size, y0
    ["the largest size when it fits", "one two three", [], 0, 1000, 1000, options(), 40, 1, 16.8, (1000 - 38) / 2],
    ["a smaller size when the height demands it", "one two three", [], 0, 30, 1000, options(), 31, 1, 13.02, (30 - 29.45) / 2],
    ["the chips' height counted in the block", "one", ["AA"], 100, 100 + 0.95 * 30 + 1.8 * 12.6 + 2.1 * 12.6, 1000,
      options({ largest: 30 }), 30, 1, 12.6, 100],
    ["fewer lines at a smaller size when the line limit demands it", "aaaa bbbb cccc dddd", [], 0, 1000, 150,
      options({ max_lines: 2 }), 33, 2, 13.86, (1000 - (0.95 * 33 + 33 * 1.12)) / 2],
    ["the smallest size meeting the line rules, from the top, when no height fits", "one two", [], 50, 55, 1000,
      options(), 20, 1, 9, 50],
    ["the smallest size, cut to the line limit, from the middle, when no size meets the lines",
      "supercalifragilistic word", [], 0, 300, 50, options({ max_lines: 1 }), 20, 1, 9, 150],
  ])("%s", (_label, headline, chips, top, bottom, width, opts, size, lines, chip_size, y0) => {
    const layout = headline_layout(new RecordingContext(), top, bottom, width, headline, chips, opts);
    expect(layout.size).toBe(size);
    expect(layout.lines).toHaveLength(lines);
    expect(layout.chip_size).toBeCloseTo(chip_size, 6);
    expect(layout.y0).toBeCloseTo(y0, 6);
  });

  it.each([
    ["0.42 of the headline size", 40, 18, 16.8],
    ["the format's largest chip size", 40, 12, 12],
    ["never below 9 px", 20, 18, 9],
  ])("sizes the chips at %s", (_label, size, chip_size, expected) => {
    const layout = headline_layout(new RecordingContext(), 0, 1000, 1000, "x", ["A"], { largest: size, smallest: size, chip_size });
    expect(layout.chip_size).toBeCloseTo(expected, 6);
  });

  it("draws the lines on their baselines and the chips under them", () => {
    const ctx = new RecordingContext();
    const layout = draw_headline_block(as_context(ctx), 10, 0, 1000, 120,
      { headline: "aaaa bbbb cccc dddd", features: ["DPF"] }, { largest: 22, smallest: 22, chip_size: 9, line_factor: 1.2 });
    const texts = ctx.texts();
    expect(texts.slice(0, 2).map((t) => [t.text, t.x, t.y, t.colour])).toEqual([
      ["aaaa bbbb", 10, layout.y0 + 0.8 * 22, "#FFFFFF"],
      ["cccc dddd", 10, layout.y0 + 0.8 * 22 + 22 * 1.2, "#FFFFFF"],
    ]);
    expect(texts[0]!.font.startsWith("700 22px")).toBe(true);
    const chip = ctx.calls.find((c) => c.op === "roundRect")!;
    expect(chip.args[1]).toBeCloseTo(layout.y0 + 0.95 * 22 + 22 * 1.2 + 1.8 * 9, 6);
  });

  it("puts the chips at 9 px right under the cut headline when no size meets the lines", () => {
    const ctx = new RecordingContext();
    draw_headline_block(as_context(ctx), 0, 0, 300, 50, { headline: "supercalifragilistic", features: ["DPF"] },
      { largest: 30, smallest: 20, max_lines: 1, chip_size: 18 });
    const chip = ctx.calls.find((c) => c.op === "roundRect")!.args as number[];
    [0, 150 + 0.95 * 20, 3 * 4.5 + 13.5, 18.9, 9.45].forEach((value, i) => expect(chip[i]).toBeCloseTo(value, 9));
  });
});

describe("the reseller pill", () => {
  // P = 100: padding 34, mark 50 high, text budget 1000 − 88.4 − 50 × Am.
  const budget = 1000 - 2.6 * 34 - 50 * MARK_ASPECT;

  it.each([
    ["short texts at their starting sizes", "Official reseller", "Garage", 26, 36, "Garage"],
    ["a company shrunk until it fits", "Official reseller", "N".repeat(55), 26, 31, "N".repeat(55)],
    ["a company cut with … once down to 0.26 P", "Official reseller", "X".repeat(100), 26, 26, `${"X".repeat(64)}…`],
    ["a long label stopped at 0.15 P and never cut", "L".repeat(200), "Garage", 15, 36, "Garage"],
  ])("sets %s", (_label, official, company, label_size, company_size, shown) => {
    const layout = pill_layout(new RecordingContext(), 100, official, company, 1000);
    expect(layout.budget).toBeCloseTo(budget, 3);
    expect(layout.label_size).toBe(label_size);
    expect(layout.label).toBe(official.toUpperCase());
    expect(layout.company_size).toBe(company_size);
    expect(layout.company).toBe(shown);
  });

  it("takes about its maximum width once the company is cut", () => {
    const layout = pill_layout(new RecordingContext(), 100, "Official reseller", "X".repeat(100), 1000);
    expect(layout.width).toBeLessThanOrEqual(1000);
    expect(layout.width).toBeGreaterThan(1000 - 13);
  });

  it("upper-cases the label in the content's language", () => {
    expect(pill_layout(new RecordingContext(), 100, "resmi bayi", "A", 1000, "tr-TR").label).toBe("RESMİ BAYİ");
  });

  it.each([
    ["start", 100, 100],
    ["end", 1000, 1000 - (88.4 + 50 * MARK_ASPECT + 17 * 13 + 0.12 * 26 * 17)],
  ] as const)("anchors a %s-aligned pill", (align, anchor, left) => {
    const ctx = new RecordingContext();
    const width = draw_reseller_pill(as_context(ctx), anchor, 40, 100, "Official reseller", "Garage", 1000, align);
    const frame = ctx.calls.find((c) => c.op === "roundRect")!;
    expect(frame.args[0]).toBeCloseTo(left, 6);
    expect(frame.args.slice(1)).toEqual([40, width, 100, 22]);
    const [label, company] = ctx.texts();
    expect([label!.text, label!.y, label!.colour, label!.spacing]).toEqual(["OFFICIAL RESELLER", 80, "#9FB0C8", `${0.12 * 26}px`]);
    expect(label!.x).toBeCloseTo(left + 1.6 * 34 + 50 * MARK_ASPECT, 6);
    expect([company!.text, company!.y, company!.colour]).toEqual(["Garage", 120, "#FFFFFF"]);
    const border = ctx.calls.find((c) => c.op === "stroke")!;
    expect(border.state.lineWidth).toBe(3);
    expect(border.state.strokeStyle).toMatchObject({ kind: "linear", stops: [[0, "#EC2225"], [0.5, "#572562"], [1, "#0159D8"]] });
  });
});

describe("badge_layout", () => {
  it("has its text column after the mark", () => {
    expect(BADGE_TEXT_X).toBeCloseTo(342.27, 2);
    expect(BADGE_TEXT_BUDGET).toBeCloseTo(797.73, 2);
  });

  it.each([
    ["short texts at 30 and 40 px", "Official reseller", "Garage Martin", 30, 40, "Garage Martin"],
    ["a label stopped at 18 px, not cut", "L".repeat(100), "Garage", 18, 40, "Garage"],
    ["a company shrunk by whole pixels until it fits", "Official reseller", "N".repeat(40), 30, 39, "N".repeat(40)],
    ["a company cut once down to 26 px", "Official reseller", "X".repeat(100), 30, 26, `${"X".repeat(60)}…`],
  ])("sets %s", (_label, official, company, label_size, company_size, shown) => {
    const layout = badge_layout(new RecordingContext(), { headline: "", features: [], official, company });
    expect([layout.label_size, layout.company_size, layout.company]).toEqual([label_size, company_size, shown]);
  });
});
