// The artwork primitives, the banner ground, the five banners and the badge, checked by
// recording the drawing calls.
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { MARK_ASPECT } from "../../../page/product/artwork/geometry";
import { MARK_PATH, WORD_MARK_PATH } from "../../../page/product/artwork/paths";
import { draw_lockup, draw_mark, draw_word_mark, lockup_width } from "../../../page/brand/render/artwork";
import { draw_banner_background, grid_spacing } from "../../../page/brand/render/background";
import { render_badge } from "../../../page/brand/render/badge";
import { BANNER_FORMATS, banner_layout, render_banner, type BannerId } from "../../../page/brand/render/banners";
import type { BannerContent } from "../../../page/brand/render/content";
import { as_context, install_canvas, install_path2d, RecordingContext } from "./support/recording_context";

const CONTENT: BannerContent = {
  headline: "The professional ECU file solution software",
  features: ["DPF", "EGR", "AdBlue", "Stage 1 & 2", "Immo", "Lambda"],
  official: "Official reseller",
  company: "Garage Martin",
};

beforeAll(install_path2d);
afterEach(() => vi.restoreAllMocks());

describe("artwork primitives", () => {
  it("draw_mark lands the mark's box on (x, y) at height H, at the given opacity, and returns H × Am", () => {
    const ctx = new RecordingContext();
    ctx.globalAlpha = 0.5;
    expect(draw_mark(as_context(ctx), 10, 20, 603.04 / 2, 0.1)).toBeCloseTo((603.04 / 2) * MARK_ASPECT, 9);
    const [fill] = ctx.path_fills();
    expect(fill!.d).toBe(MARK_PATH);
    expect(fill!.rule).toBe("nonzero");
    expect(fill!.alpha).toBeCloseTo(0.05, 9);
    // The box corner (302.1, 262.75) maps to (10, 20).
    const t = fill!.transform;
    expect([t.sx * 302.1 + t.tx, t.sy * 262.75 + t.ty, t.sx]).toEqual([10, 20, 0.5].map((v) => expect.closeTo(v, 9)));
    expect(fill!.style).toMatchObject({ kind: "linear", args: [302.1, 0, 975.83, 0] });
    expect((fill!.style as { stops: unknown[] }).stops).toHaveLength(12);
    expect(ctx.globalAlpha).toBe(0.5);
  });

  it("draw_word_mark fills the word mark even-odd in its ink and returns H × Aw", () => {
    const ctx = new RecordingContext();
    expect(draw_word_mark(as_context(ctx), 5, 6, 132.59, "#0B1220")).toBeCloseTo(737.28, 6);
    const [fill] = ctx.path_fills();
    expect([fill!.d, fill!.rule, fill!.style]).toEqual([WORD_MARK_PATH, "evenodd", "#0B1220"]);
    const t = fill!.transform;
    expect([t.sx * 258.93 + t.tx, t.sy * 921.68 + t.ty]).toEqual([5, 6].map((v) => expect.closeTo(v, 9)));
  });

  it("draw_lockup centres the word mark on the mark, 0.16 mark widths after it", () => {
    const ctx = new RecordingContext();
    expect(draw_lockup(as_context(ctx), 0, 100, 100, "#FFFFFF")).toBeCloseTo(lockup_width(100), 9);
    expect(lockup_width(100)).toBeCloseTo(363.14, 2);
    const [, word] = ctx.path_fills();
    const t = word!.transform;
    expect(t.sx * 258.93 + t.tx).toBeCloseTo(100 * MARK_ASPECT * 1.16, 9);
    const top = t.sy * 921.68 + t.ty;
    const height = t.sy * 132.59;
    expect(top + height / 2).toBeCloseTo(150, 9);
    expect(height).toBeCloseTo(42, 9);
  });
});

describe("draw_banner_background", () => {
  it.each([
    ["social", 45, 1200, 628],
    ["square", 77, 1080, 1080],
    ["hero", 43, 1920, 600],
    ["leaderboard", 24, 728, 90],
    ["rectangle", 24, 300, 250],
  ])("spaces the %s grid by %i px", (_id, n, w, h) => {
    expect(grid_spacing(w, h)).toBe(n);
    const ctx = new RecordingContext();
    draw_banner_background(as_context(ctx), w, h);
    const verticals = ctx.calls.filter((c) => c.op === "moveTo" && c.args[1] === 0).map((c) => c.args[0]);
    const horizontals = ctx.calls.filter((c) => c.op === "moveTo" && c.args[0] === 0).map((c) => c.args[1]);
    expect(verticals[0]).toBe(n + 0.5);
    expect(verticals.at(-1)).toBe(Math.ceil(w / n) * n - n + 0.5);
    expect(horizontals.at(-1)).toBeLessThan(h + 0.5);
    expect(horizontals).toHaveLength(Math.ceil(h / n) - 1);
  });

  it("fills the night ground, then the red and the blue glow over the whole canvas", () => {
    const ctx = new RecordingContext();
    draw_banner_background(as_context(ctx), 1200, 628);
    const fills = ctx.calls.filter((c) => c.op === "fillRect");
    expect(fills.map((c) => c.args)).toEqual([[0, 0, 1200, 628], [0, 0, 1200, 628], [0, 0, 1200, 628]]);
    expect(fills[0]!.state.fillStyle).toBe("#090C12");
    const [red, blue] = fills.slice(1).map((c) => c.state.fillStyle);
    expect(red).toMatchObject({ kind: "radial", args: [24, 659.4, 0, 24, 659.4, 900], stops: [[0, "rgba(236, 34, 37, 0.3)"], [1, "rgba(236, 34, 37, 0)"]] });
    expect((blue as { args: number[] }).args.map((v) => Math.round(v * 100) / 100)).toEqual([1200, -62.8, 0, 1200, -62.8, 960]);
    const stroke = ctx.calls.find((c) => c.op === "stroke")!;
    expect([stroke.state.strokeStyle, stroke.state.lineWidth]).toEqual(["rgba(255, 255, 255, 0.035)", 1]);
  });
});

describe("banner_layout", () => {
  const round = (v: number) => Math.round(v * 100) / 100;
  it.each([
    ["social", [659.4, 669.58, -12.56], [62.8, 62.8, 62.8], [62.8, 163.28, 433.32, 744, 63, 30, 3, 18, 1.12], [62.8, 471, 94.2, 720, "start"]],
    ["square", [972, 428.44, 388.8], [86.4, 86.4, 81], [86.4, 253.8, 777.6, 907.2, 86, 36, 4, 26, 1.14], [86.4, 864, 129.6, 907.2, "start"]],
    ["hero", [810, 1358.93, -108], [100.8, 84, 78], [100.8, 210, 516, 1056, 72, 28, 2, 20, 1.12], [1819.2, 420, 96, 614.4, "end"]],
    ["rectangle", [225, 135, 75], [20, 22, 34], [20, 70, 164, 260, 22, 13, 3, 0, 1.18], [20, 176, 54, 260, "start"]],
  ] as [BannerId, number[], number[], number[], (number | string)[]][])("places the %s banner", (id, watermark, lockup, headline, pill) => {
    const format = BANNER_FORMATS.find((f) => f.id === id)!;
    const layout = banner_layout(format);
    expect([layout.watermark!.size, layout.watermark!.x, layout.watermark!.y].map(round)).toEqual(watermark);
    expect([layout.lockup.x, layout.lockup.y, layout.lockup.height].map(round)).toEqual(lockup);
    const h = layout.headline;
    if (h.kind !== "block") throw new Error("a block headline was expected");
    expect([h.x, h.top, h.bottom, h.width, h.options.largest, h.options.smallest, h.options.max_lines, h.options.chip_size,
      h.options.line_factor].map(round)).toEqual(headline);
    expect(h.chips).toBe(id !== "rectangle");
    expect([round(layout.pill.x), round(layout.pill.y), round(layout.pill.height), round(layout.pill.max_width), layout.pill.align]).toEqual(pill);
  });

  it("places the leaderboard's text between the lockup and the pill, without a watermark", () => {
    const layout = banner_layout(BANNER_FORMATS.find((f) => f.id === "leaderboard")!);
    expect(layout.watermark).toBeNull();
    expect(layout.lockup).toEqual({ x: 28.8, y: expect.closeTo(24.3, 9), height: expect.closeTo(41.4, 9) });
    expect(layout.headline).toMatchObject({ kind: "line", largest: 17, smallest: 11, max_lines: 2 });
    const line = layout.headline as { x: number; width: number };
    expect(round(line.x)).toBe(219.64);
    expect(round(line.width)).toBe(213.36);
    expect(layout.pill).toEqual({ x: 710, y: 18, height: 54, max_width: 250, align: "end" });
  });

  it("lays out an unknown format like the social banner", () => {
    expect(banner_layout({ id: "poster", w: 1200, h: 628 })).toEqual(banner_layout({ id: "social", w: 1200, h: 628 }));
  });
});

describe("render_banner", () => {
  function draw(id: BannerId, content = CONTENT) {
    const contexts = install_canvas();
    const canvas = document.createElement("canvas");
    const format = BANNER_FORMATS.find((f) => f.id === id)!;
    expect(render_banner(canvas, format, content)).toBe(canvas);
    expect([canvas.width, canvas.height]).toEqual([format.w, format.h]);
    return contexts[0]!;
  }

  it.each(["social", "square", "hero"] as const)("draws the %s banner: ground, watermark, lockup, headline, chips, pill", (id) => {
    const ctx = draw(id);
    const fills = ctx.path_fills();
    // Watermark mark (10 %), lockup mark and word mark, pill mark.
    expect(fills.map((f) => [f.d === MARK_PATH ? "mark" : "word", f.alpha])).toEqual([["mark", 0.1], ["mark", 1], ["word", 1], ["mark", 1]]);
    expect(fills[2]!.style).toBe("#FFFFFF");
    const texts = ctx.texts();
    const chips = texts.filter((t) => t.font.startsWith("600 "));
    expect(chips.map((t) => t.text)).toEqual(CONTENT.features);
    const headline = texts.filter((t) => t.font.startsWith("700 ") && t.colour === "#FFFFFF" && t.text !== CONTENT.company);
    expect(headline.map((t) => t.text).join(" ")).toBe(CONTENT.headline);
    expect(texts.slice(-2).map((t) => t.text)).toEqual(["OFFICIAL RESELLER", "Garage Martin"]);
    // Order: the ground first, the pill's texts last.
    expect(ctx.calls[0]).toMatchObject({ op: "fillRect", args: [0, 0, expect.any(Number), expect.any(Number)] });
    const index_of = (text: string) => ctx.calls.findIndex((c) => c.op === "fillText" && c.args[0] === text);
    expect(index_of(CONTENT.features[5]!)).toBeLessThan(index_of("OFFICIAL RESELLER"));
  });

  it("draws the rectangle without chips", () => {
    const ctx = draw("rectangle");
    expect(ctx.texts().filter((t) => t.font.startsWith("600 "))).toEqual([]);
    expect(ctx.path_fills()[0]!.alpha).toBe(0.1);
  });

  it("draws the leaderboard's headline at weight 600 centred on the middle, without watermark or chips", () => {
    const ctx = draw("leaderboard", { ...CONTENT, headline: "aaaa bbbb cccc dddd eeee ffff" });
    expect(ctx.path_fills().map((f) => f.alpha)).toEqual([1, 1, 1]);
    const lines = ctx.texts().filter((t) => t.font.startsWith("600 "));
    // 213.36 px at 8.5 px a character (17 px) holds 25 characters: the 29 of the text need two lines.
    expect(lines.map((t) => t.text)).toEqual(["aaaa bbbb cccc dddd eeee", "ffff"]);
    expect(lines[0]!.font.startsWith("600 17px")).toBe(true);
    const size = Number(/600 (\d+)px/.exec(lines[0]!.font)![1]);
    expect(lines[0]!.y).toBeCloseTo(45 - 0.5 * 1.2 * size + 0.35 * size, 9);
    expect(lines[1]!.y).toBeCloseTo(45 + 0.5 * 1.2 * size + 0.35 * size, 9);
    expect(lines[0]!.x).toBeCloseTo(219.64, 2);
  });

  it("cuts a company name too long for the pill with an ellipsis", () => {
    const ctx = draw("rectangle", { ...CONTENT, company: "Établissements Garage Martin et Fils Réparation Automobile" });
    expect(ctx.texts().at(-1)!.text.endsWith("…")).toBe(true);
  });
});

describe("render_badge", () => {
  it.each([
    ["dark", "#9FB0C8", "#FFFFFF", "#E3E9F3"],
    ["light", "#5B6B82", "#0B1220", "#1F2A3C"],
  ] as const)("draws the %s badge", (theme, label_colour, ink, company_colour) => {
    const contexts = install_canvas();
    const canvas = render_badge(document.createElement("canvas"), theme, CONTENT);
    expect([canvas.width, canvas.height]).toEqual([1200, 360]);
    const ctx = contexts[0]!;
    const frame = ctx.calls.find((c) => c.op === "roundRect")!;
    expect(frame.args).toEqual([6, 6, 1188, 348, 44]);
    const fill = ctx.calls.find((c) => c.op === "fill" && c.args.length === 0)!;
    if (theme === "dark") expect(fill.state.fillStyle).toMatchObject({ kind: "linear", args: [0, 0, 0, 360], stops: [[0, "#141A25"], [1, "#0A0D13"]] });
    else expect(fill.state.fillStyle).toBe("#FFFFFF");
    const border = ctx.calls.find((c) => c.op === "stroke")!;
    expect(border.state.lineWidth).toBe(6);
    expect(border.state.strokeStyle).toMatchObject({ args: [0, 0, 1200, 0] });
    const [mark, word] = ctx.path_fills();
    expect([mark!.transform.sx * 302.1 + mark!.transform.tx, mark!.transform.sy * 262.75 + mark!.transform.ty])
      .toEqual([expect.closeTo(70, 9), expect.closeTo(85, 9)]);
    expect(word!.style).toBe(ink);
    expect(word!.transform.sy * 132.59).toBeCloseTo(78, 9);
    const [label, company] = ctx.texts();
    expect([label!.text, label!.y, label!.colour, label!.spacing]).toEqual(["OFFICIAL RESELLER", 118, label_colour, `${0.13 * 30}px`]);
    expect([company!.text, company!.y, company!.colour]).toEqual(["Garage Martin", 292, company_colour]);
    expect(label!.x).toBeCloseTo(342.27, 2);
    expect(company!.font.startsWith("600 40px")).toBe(true);
  });
});
