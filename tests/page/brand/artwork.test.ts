import { describe, expect, it } from "vitest";
import { BRAND_DOCUMENTS, view_box_of, type BrandDocumentName } from "../../../page/product/artwork/documents";
import {
  BRAND_GRADIENT_STOPS, MARK_ASPECT, MARK_BOX, WORD_ASPECT, WORD_MARK_BOX, type Box,
} from "../../../page/product/artwork/geometry";
import { MARK_PATH, WORD_MARK_PATH } from "../../../page/product/artwork/paths";
import { raster_height } from "../../../page/brand/render/export";
import { SVG_DATA_URL_PREFIX, svg_data_url, symbol_data_url, SYMBOL_SVG } from "../../../page/product/symbol";
import { bounds, inside, polygons_of, self_intersects, signed_area, type Point } from "./support/polygons";

const close_to_box = (points: Point[], box: Box) => {
  const b = bounds(points);
  expect(b.x0).toBeCloseTo(box.x, 2);
  expect(b.y0).toBeCloseTo(box.y, 2);
  expect(b.x1).toBeCloseTo(box.x + box.width, 2);
  expect(b.y1).toBeCloseTo(box.y + box.height, 2);
};

describe("the artwork paths", () => {
  const mark = polygons_of(MARK_PATH);
  const word = polygons_of(WORD_MARK_PATH);

  it("make the mark of one simple polygon filling its box", () => {
    expect(mark).toHaveLength(1);
    close_to_box(mark[0]!, MARK_BOX);
    expect(self_intersects(mark[0]!)).toBe(false);
  });

  it("make the word mark of nine simple polygons filling its box", () => {
    expect(word).toHaveLength(9);
    close_to_box(word.flat(), WORD_MARK_BOX);
    for (const polygon of word) expect(self_intersects(polygon)).toBe(false);
  });

  it.each([["O", 4, 5], ["R", 6, 7]] as const)("give the counter of %s as a hole inside its letter", (_letter, outer, hole) => {
    const o = bounds(word[outer]!);
    const h = bounds(word[hole]!);
    expect(h.x0 > o.x0 && h.y0 > o.y0 && h.x1 < o.x1 && h.y1 < o.y1).toBe(true);
    // The counter's middle is covered by both polygons, which the even-odd rule leaves empty.
    const centre: Point = [(h.x0 + h.x1) / 2, (h.y0 + h.y1) / 2];
    expect([inside(centre, word[outer]!), inside(centre, word[hole]!)]).toEqual([true, true]);
  });

  it("keep the letters apart and in reading order", () => {
    const letters = [0, 1, 2, 3, 4, 6, 8].map((i) => bounds(word[i]!));
    for (let i = 1; i < letters.length; i++) expect(letters[i]!.x0).toBeGreaterThan(letters[i - 1]!.x0);
    for (const polygon of word) expect(Math.abs(signed_area(polygon))).toBeGreaterThan(100);
  });

  it("have the aspect ratios the layouts use", () => {
    expect(MARK_ASPECT).toBeCloseTo(1.117223, 6);
    expect(WORD_ASPECT).toBeCloseTo(5.5606, 4);
  });
});

describe("the six brand documents", () => {
  const parse = (svg: string) => new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;

  it.each([
    ["calvora-symbol.svg", "254.1 214.75 769.73 699.04", 1024, 930],
    ["calvora-logo-dark.svg", "210.93 214.75 833.28 887.52", 2048, 2181],
    ["calvora-logo-light.svg", "210.93 214.75 833.28 887.52", 2048, 2181],
    ["calvora-logo-horizontal-dark.svg", "254.1 214.75 2285.9 699.04", 2400, 734],
    ["calvora-logo-horizontal-light.svg", "254.1 214.75 2285.9 699.04", 2400, 734],
    ["calvora-app-icon.svg", "112.613 37.9184 1052.7 1052.7", 1024, 1024],
  ] as [BrandDocumentName, string, number, number][])("%s has its view box, size, name and PNG height", (name, box, width, height) => {
    const svg = BRAND_DOCUMENTS[name];
    const root = parse(svg);
    const [, , vw, vh] = box.split(" ");
    expect(root.getAttribute("viewBox")).toBe(box);
    expect([root.getAttribute("width"), root.getAttribute("height")]).toEqual([vw, vh]);
    expect([root.getAttribute("role"), root.getAttribute("aria-label")]).toEqual(["img", "Calvora"]);
    expect(root.querySelector("title")?.textContent).toBe("Calvora");
    expect(raster_height(svg, width)).toBe(height);
  });

  it.each(Object.keys(BRAND_DOCUMENTS) as BrandDocumentName[])("%s fills the mark with the twelve-stop gradient g", (name) => {
    const root = parse(BRAND_DOCUMENTS[name]);
    const gradient = root.querySelector("linearGradient#g");
    expect(gradient?.getAttribute("gradientUnits")).toBe("userSpaceOnUse");
    expect(["x1", "y1", "x2", "y2"].map((a) => gradient?.getAttribute(a))).toEqual(["302.1", "0", "975.83", "0"]);
    const stops = Array.from(gradient?.querySelectorAll("stop") ?? []).map((s) => [Number(s.getAttribute("offset")), s.getAttribute("stop-color")]);
    expect(stops).toEqual(BRAND_GRADIENT_STOPS.map(([o, c]) => [o, c]));
    const mark = Array.from(root.querySelectorAll("path")).find((p) => p.getAttribute("fill") === "url(#g)");
    expect(mark?.getAttribute("d")).toBe(MARK_PATH);
  });

  it.each([
    ["calvora-symbol.svg", null, false],
    ["calvora-logo-dark.svg", "#FFFFFF", false],
    ["calvora-logo-light.svg", "#0B1220", false],
    ["calvora-logo-horizontal-dark.svg", "#FFFFFF", true],
    ["calvora-logo-horizontal-light.svg", "#0B1220", true],
    ["calvora-app-icon.svg", null, false],
  ] as [BrandDocumentName, string | null, boolean][])("%s carries the word mark in %s", (name, ink, grouped) => {
    const root = parse(BRAND_DOCUMENTS[name]);
    const word = Array.from(root.querySelectorAll("path")).find((p) => p.getAttribute("d") === WORD_MARK_PATH);
    if (ink === null) {
      expect(word).toBeUndefined();
      return;
    }
    expect([word?.getAttribute("fill"), word?.getAttribute("fill-rule")]).toEqual([ink, "evenodd"]);
    expect(word?.parentElement?.getAttribute("transform") ?? null)
      .toBe(grouped ? "translate(589.01 -1322.99) scale(1.91023)" : null);
  });

  it("keep the artwork inside every view box, with an even margin around it", () => {
    const mark = bounds(polygons_of(MARK_PATH)[0]!);
    const word = bounds(polygons_of(WORD_MARK_PATH).flat());
    const k = 1.91023;
    const moved = { x0: 589.01 + k * word.x0, y0: -1322.99 + k * word.y0, x1: 589.01 + k * word.x1, y1: -1322.99 + k * word.y1 };
    const cases: [BrandDocumentName, { x0: number; y0: number; x1: number; y1: number }][] = [
      ["calvora-symbol.svg", mark],
      ["calvora-logo-dark.svg", { x0: Math.min(mark.x0, word.x0), y0: mark.y0, x1: Math.max(mark.x1, word.x1), y1: word.y1 }],
      ["calvora-logo-horizontal-dark.svg", { x0: mark.x0, y0: mark.y0, x1: moved.x1, y1: mark.y1 }],
    ];
    for (const [name, art] of cases) {
      const box = view_box_of(BRAND_DOCUMENTS[name])!;
      const margins = [art.x0 - box.x, art.y0 - box.y, box.x + box.width - art.x1, box.y + box.height - art.y1];
      for (const margin of margins) expect(margin).toBeCloseTo(48, 0);
    }
    // The horizontal word mark is centred on the mark's middle.
    expect((moved.y0 + moved.y1) / 2).toBeCloseTo((mark.y0 + mark.y1) / 2, 1);
  });

  it("centre the mark on the app icon's rounded square", () => {
    const root = parse(BRAND_DOCUMENTS["calvora-app-icon.svg"]);
    const rect = root.querySelector("rect")!;
    expect(["x", "y", "width", "height", "rx", "fill"].map((a) => rect.getAttribute(a)))
      .toEqual(["112.61", "37.92", "1052.7", "1052.7", "236.86", "url(#bg)"]);
    const bg = root.querySelector("radialGradient#bg")!;
    expect(["cx", "cy", "r"].map((a) => bg.getAttribute(a))).toEqual(["50%", "30%", "75%"]);
    const mark = bounds(polygons_of(MARK_PATH)[0]!);
    expect((mark.x0 + mark.x1) / 2).toBeCloseTo(112.61 + 1052.7 / 2, 0);
    expect((mark.y0 + mark.y1) / 2).toBeCloseTo(37.92 + 1052.7 / 2, 0);
  });
});

describe("view_box_of and raster_height", () => {
  it.each([
    ['<svg viewBox="-10.5 -2 20 10">', { x: -10.5, y: -2, width: 20, height: 10 }],
    ['<svg viewBox=".5 0 3.25 .75">', { x: 0.5, y: 0, width: 3.25, height: 0.75 }],
    ['<svg viewBox="0 0 -20 10">', null],
    ['<svg viewBox="0,0,20,10">', null],
    ["<svg>", null],
  ])("reads %s", (svg, expected) => {
    expect(view_box_of(svg)).toEqual(expected);
  });

  it("refuses a document without a usable view box", () => {
    expect(() => raster_height("<svg width='10'/>", 100)).toThrow(/viewBox/);
    expect(() => raster_height('<svg viewBox="0 0 0 10">', 100)).toThrow(/viewBox/);
  });
});

describe("svg_data_url", () => {
  it("percent-encodes the whole text behind the SVG data URL prefix", () => {
    const url = svg_data_url('<svg a="#b"> é%</svg>');
    expect(url).toBe("data:image/svg+xml;charset=utf-8,%3Csvg%20a%3D%22%23b%22%3E%20%C3%A9%25%3C%2Fsvg%3E");
    expect(decodeURIComponent(url.slice(SVG_DATA_URL_PREFIX.length))).toBe('<svg a="#b"> é%</svg>');
  });

  it("gives the symbol document to the sidebar and the sign-in panel", () => {
    expect(SYMBOL_SVG).toBe(BRAND_DOCUMENTS["calvora-symbol.svg"]);
    expect(symbol_data_url()).toBe(svg_data_url(SYMBOL_SVG));
  });
});
