// canvas_to_png, rasterize_svg and load_brand_fonts against stand-ins for the web view.
import { afterEach, describe, expect, it, vi } from "vitest";
import { BRAND_DOCUMENTS } from "../../../page/product/artwork/documents";
import { canvas_to_png, rasterize_svg } from "../../../page/brand/render/export";
import { BRAND_FONT_REQUESTS, load_brand_fonts } from "../../../page/brand/render/fonts";
import { install_canvas } from "./support/recording_context";

afterEach(() => {
  vi.restoreAllMocks();
  delete (document as { fonts?: unknown }).fonts;
});

describe("canvas_to_png", () => {
  it("returns the canvas's own PNG encoding", async () => {
    install_canvas();
    const canvas = document.createElement("canvas");
    canvas.width = 300;
    canvas.height = 2;
    expect(Array.from(await canvas_to_png(canvas))).toEqual([0x89, 0x50, 0x4e, 0x47, 1, 44, 0, 2]);
  });

  it("fails clearly when the canvas cannot be encoded", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((callback) => callback(null));
    await expect(canvas_to_png(document.createElement("canvas"))).rejects.toThrow("could not be encoded as PNG");
  });
});

describe("rasterize_svg", () => {
  function stub_image(decode: () => Promise<void>) {
    const urls: string[] = [];
    const revoked: string[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      urls.push((blob as Blob).type);
      return `blob:test/${urls.length}`;
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
    vi.spyOn(HTMLImageElement.prototype, "decode").mockImplementation(decode);
    return { urls, revoked };
  }

  it("draws the SVG at the width asked, the height from its view box, on a transparent canvas", async () => {
    const contexts = install_canvas();
    const { urls, revoked } = stub_image(async () => {});
    const png = await rasterize_svg(BRAND_DOCUMENTS["calvora-logo-dark.svg"], 2048);
    expect(Array.from(png)).toEqual([0x89, 0x50, 0x4e, 0x47, 8, 0, 8, 133]);
    expect(urls).toEqual(["image/svg+xml"]);
    expect(revoked).toEqual(["blob:test/1"]);
    const draw = contexts[0]!.calls.find((c) => c.op === "drawImage")!;
    expect(draw.args.slice(1)).toEqual([0, 0, 2048, 2181]);
    expect(contexts[0]!.calls.filter((c) => c.op === "fillRect")).toEqual([]);
  });

  it("releases the object URL when the SVG cannot be decoded", async () => {
    install_canvas();
    const { revoked } = stub_image(() => Promise.reject(new Error("The source image cannot be decoded.")));
    await expect(rasterize_svg(BRAND_DOCUMENTS["calvora-symbol.svg"], 1024)).rejects.toThrow("cannot be decoded");
    expect(revoked).toEqual(["blob:test/1"]);
  });

  it("refuses a document without a view box before loading anything", async () => {
    const { urls } = stub_image(async () => {});
    await expect(rasterize_svg("<svg/>", 100)).rejects.toThrow(/viewBox/);
    expect(urls).toEqual([]);
  });
});

describe("load_brand_fonts", () => {
  it("asks for the three weights at once, with a sample of both Inter files, and ignores failures", async () => {
    const asked: [string, string | undefined][] = [];
    const load = vi.fn((font: string, text?: string) => {
      asked.push([font, text]);
      return font.startsWith("500") ? Promise.reject(new Error("network")) : Promise.resolve([]);
    });
    (document as { fonts?: unknown }).fonts = { load };
    await expect(load_brand_fonts()).resolves.toBeUndefined();
    expect(asked.map(([font]) => font)).toEqual([...BRAND_FONT_REQUESTS]);
    expect(BRAND_FONT_REQUESTS).toEqual(["700 40px Inter", "500 40px Inter", "600 40px Inter"]);
    expect(asked.every(([, text]) => text === "A\u0105")).toBe(true);
  });

  it("resolves where the web view has no font loader", async () => {
    await expect(load_brand_fonts()).resolves.toBeUndefined();
  });
});
