// The brand kit screen in the page skeleton: what it shows, its downloads through save_document,
// the one-task-at-a-time rule, the copies and the background previews.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { install_brand } from "../../../page/brand/install";
import { render_brand_kit } from "../../../page/brand/kit/screen";
import { brand_state } from "../../../page/brand/state";
import { BRAND_DOCUMENTS } from "../../../page/product/artwork/documents";
import { presentation_text } from "../../../page/brand/kit/content";
import { render_screen } from "../../../page/core/navigation";
import { screen_renderer } from "../../../page/core/screen_registry";
import { state } from "../../../page/core/state";
import { mount_page, toast_texts } from "../core/support/page";
import { install_canvas, type RecordingContext } from "./support/recording_context";

interface Saved {
  name: string;
  bytes: number[];
}

let saved: Saved[];
let save_result: () => Promise<unknown>;
let contexts: RecordingContext[];
let font_loads: (() => void)[];
let clipboard_write: ReturnType<typeof vi.fn>;

function content_region(): HTMLElement {
  const app = document.getElementById("app")!;
  app.innerHTML = `<div id="content"></div>`;
  return document.getElementById("content")!;
}

function show(company = { trade_name: "Garage <Martin> & Fils", legal_name: "Martin SAS" }): HTMLElement {
  state.member = { user_id: "u1", role: "reseller", status: "active", profile: company };
  state.current_screen = "brand";
  const region = content_region();
  render_screen();
  return region;
}

const kit_buttons = () => Array.from(document.querySelectorAll<HTMLButtonElement>("[data-kit]"));
const click = (selector: string) => document.querySelector<HTMLElement>(selector)!.click();
const fonts_in = async () => {
  for (const resolve of font_loads.splice(0)) resolve();
  await new Promise((r) => setTimeout(r, 0));
};

beforeEach(() => {
  mount_page();
  install_brand();
  saved = [];
  save_result = async () => true;
  contexts = install_canvas();
  font_loads = [];
  (document as { fonts?: unknown }).fonts = {
    load: () => new Promise<void>((resolve) => font_loads.push(resolve)),
  };
  (globalThis as { shellBridge?: unknown }).shellBridge = {
    invoke: vi.fn(async (command: string, payload: Saved) => {
      if (command !== "save_document") throw new Error(`unexpected command ${command}`);
      const result = await save_result();
      saved.push(payload);
      return result;
    }),
  };
  clipboard_write = vi.fn(async () => {});
  vi.spyOn(navigator, "clipboard", "get").mockReturnValue({ writeText: clipboard_write } as unknown as Clipboard);
  vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:test/1");
  vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
  vi.spyOn(HTMLImageElement.prototype, "decode").mockResolvedValue(undefined);
});

afterEach(() => {
  delete (globalThis as { shellBridge?: unknown }).shellBridge;
  delete (document as { fonts?: unknown }).fonts;
  vi.restoreAllMocks();
});

describe("render_brand_kit", () => {
  it("is the renderer of the brand screen", () => {
    expect(screen_renderer("brand")).toBe(render_brand_kit);
  });

  it("shows six logos, two badges, five banners, the pitch and the guidelines", () => {
    const region = show();
    expect(region.querySelector(".page-head h1")?.textContent).toBe("Brand kit");
    expect(region.querySelector(".page-head #kit-zip")?.textContent).toBe("Download everything (ZIP)");
    const logos = Array.from(region.querySelectorAll("[data-logo]"));
    expect(logos.map((card) => [card.getAttribute("data-logo"), card.querySelector(".asset-preview")!.className,
      card.querySelector("small")!.textContent])).toEqual([
      ["calvora-logo-dark", "asset-preview dark", "SVG · PNG 2048 px"],
      ["calvora-logo-light", "asset-preview light", "SVG · PNG 2048 px"],
      ["calvora-logo-horizontal-dark", "asset-preview dark", "SVG · PNG 2400 px"],
      ["calvora-logo-horizontal-light", "asset-preview light", "SVG · PNG 2400 px"],
      ["calvora-symbol", "asset-preview checker", "SVG · PNG 1024 px"],
      ["calvora-app-icon", "asset-preview light", "SVG · PNG 1024 px"],
    ]);
    const image = logos[4]!.querySelector("img")!;
    expect(image.getAttribute("alt")).toBe("Calvora symbol");
    expect(decodeURIComponent(image.getAttribute("src")!.split(",")[1]!)).toBe(BRAND_DOCUMENTS["calvora-symbol.svg"]);
    expect(Array.from(region.querySelectorAll("[data-badge-card]")).map((c) => [c.querySelector("h3")!.textContent,
      c.querySelector("small")!.textContent])).toEqual([["Dark badge", "PNG 1200 × 360 px"], ["Light badge", "PNG 1200 × 360 px"]]);
    expect(Array.from(region.querySelectorAll("[data-banner-card]")).map((c) => [c.className, c.querySelector("h3")!.textContent,
      c.querySelector("small")!.textContent])).toEqual([
      ["asset banner-social", "Facebook · LinkedIn", "PNG 1200 × 628 px"],
      ["asset banner-square", "Instagram", "PNG 1080 × 1080 px"],
      ["asset banner-hero", "Website header", "PNG 1920 × 600 px"],
      ["asset banner-leaderboard", "Web banner", "PNG 728 × 90 px"],
      ["asset banner-rectangle", "Web rectangle", "PNG 300 × 250 px"],
    ]);
    expect(region.querySelector(".pitch")?.textContent).toBe(presentation_text("Garage <Martin> & Fils"));
    expect(region.querySelector(".pitch")?.innerHTML.startsWith("Garage &lt;Martin&gt; &amp; Fils is")).toBe(true);
    expect(Array.from(region.querySelectorAll(".swatch")).map((s) => [s.getAttribute("title"), s.querySelector("small")!.textContent]))
      .toEqual([["#EC2225", "Calvora Red"], ["#572562", "Calvora Violet"], ["#0159D8", "Calvora Blue"],
        ["#0A0D13", "Night"], ["#0B1220", "Ink"], ["#FFFFFF", "White"]]);
    expect(region.querySelectorAll(".rules li svg[data-icon='check']")).toHaveLength(4);
  });

  it("marks every download button, and only those, for the shared busy state", () => {
    show();
    expect(kit_buttons()).toHaveLength(12 + 2 + 5 + 1);
    expect(document.querySelector("#copy-pitch")?.hasAttribute("data-kit")).toBe(false);
    expect(document.querySelector(".swatch")?.hasAttribute("data-kit")).toBe(false);
  });

  it("draws the previews at full size once the fonts are in", async () => {
    show();
    expect(contexts).toHaveLength(0);
    await fonts_in();
    const sizes = Array.from(document.querySelectorAll("canvas")).map((c) => [c.dataset["badge"] ?? c.dataset["banner"], c.width, c.height]);
    expect(sizes).toEqual([["dark", 1200, 360], ["light", 1200, 360], ["social", 1200, 628], ["square", 1080, 1080],
      ["hero", 1920, 600], ["leaderboard", 728, 90], ["rectangle", 300, 250]]);
    expect(contexts).toHaveLength(7);
    for (const ctx of contexts) expect(ctx.texts().at(-1)!.text).toBe("Garage <Martin> & Fils");
  });

  it.each([
    ["the user has left the screen", () => void (state.current_screen = "dashboard")],
    ["the screen has been drawn again", () => render_brand_kit(document.getElementById("content")!)],
  ])("draws no previews when %s before the fonts load", async (_label, leave) => {
    show();
    const first_loads = font_loads.splice(0);
    leave();
    for (const resolve of first_loads) resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(contexts).toHaveLength(0);
  });

  it("uses the legal name when the trade name is empty", async () => {
    show({ trade_name: "", legal_name: "Martin SAS" });
    expect(document.querySelector(".pitch")?.textContent?.startsWith("Martin SAS is")).toBe(true);
  });
});

describe("downloads", () => {
  const png_size = (bytes: number[]) => [(bytes[4]! << 8) | bytes[5]!, (bytes[6]! << 8) | bytes[7]!];

  it.each([
    ['[data-action="logo-png"][data-key="calvora-logo-dark"]', "calvora-logo-dark.png", [2048, 2181]],
    ['[data-action="logo-png"][data-key="calvora-symbol"]', "calvora-symbol.png", [1024, 930]],
    ['[data-action="logo-png"][data-key="calvora-logo-horizontal-light"]', "calvora-logo-horizontal-light.png", [2400, 734]],
    ['[data-action="badge"][data-key="light"]', "calvora-official-reseller-light.png", [1200, 360]],
    ['[data-action="banner"][data-key="social"]', "calvora-banner-social-1200x628.png", [1200, 628]],
    ['[data-action="banner"][data-key="leaderboard"]', "calvora-banner-leaderboard-728x90.png", [728, 90]],
  ])("%s saves %s at its size through save_document", async (selector, name, size) => {
    show();
    click(selector);
    await fonts_in();
    await vi.waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.name).toBe(name);
    expect(png_size(saved[0]!.bytes)).toEqual(size);
    await vi.waitFor(() => expect(toast_texts().map((t) => t.text)).toEqual(["Document saved."]));
  });

  it("saves a logo's SVG document as UTF-8", async () => {
    show();
    click('[data-action="logo-svg"][data-key="calvora-app-icon"]');
    await vi.waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.name).toBe("calvora-app-icon.svg");
    expect(new TextDecoder().decode(Uint8Array.from(saved[0]!.bytes))).toBe(BRAND_DOCUMENTS["calvora-app-icon.svg"]);
  });

  it("builds one archive for two quick clicks, with every download disabled and the ZIP button preparing meanwhile", async () => {
    show({ trade_name: "Société Générale", legal_name: "" });
    let release!: () => void;
    save_result = () => new Promise((resolve) => (release = () => resolve(true)));
    const zip = document.querySelector<HTMLButtonElement>("#kit-zip")!;
    const before = zip.innerHTML;
    zip.click();
    zip.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(brand_state.kit_export_in_flight).toBe(true);
    expect(kit_buttons().every((b) => b.disabled)).toBe(true);
    expect(zip.textContent).toBe("Preparing…");
    expect(zip.querySelector("svg[data-icon='loader-circle']")).not.toBeNull();
    await fonts_in();
    await vi.waitFor(() => expect(release).toBeDefined());
    release();
    await vi.waitFor(() => expect(brand_state.kit_export_in_flight).toBe(false));
    expect(saved.map((s) => s.name)).toEqual(["Calvora-brand-kit-Socie-te-Ge-ne-rale.zip"]);
    const archive = Uint8Array.from(saved[0]!.bytes);
    const end = new DataView(archive.buffer, archive.length - 22);
    expect([end.getUint32(0, true), end.getUint16(10, true)]).toEqual([0x06054b50, 20]);
    expect(kit_buttons().some((b) => b.disabled)).toBe(false);
    expect(zip.innerHTML).toBe(before);
  });

  it("ignores a second download while one runs", async () => {
    show();
    click('[data-action="logo-svg"][data-key="calvora-symbol"]');
    brand_state.kit_export_in_flight = true;
    click('[data-action="logo-svg"][data-key="calvora-app-icon"]');
    await vi.waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.name).toBe("calvora-symbol.svg");
  });

  it.each([
    ["a refusal of the shell", () => Promise.reject("Document too large")],
    ["a failed export", () => Promise.reject(new Error("The image could not be encoded as PNG."))],
  ])("ends %s with a translated error toast and the buttons enabled again", async (_label, failure) => {
    show();
    save_result = failure;
    click("#kit-zip");
    await fonts_in();
    await vi.waitFor(() => expect(brand_state.kit_export_in_flight).toBe(false));
    expect(toast_texts()).toEqual([{ text: "Unable to complete this operation. Please try again.", classes: "toast bad" }]);
    expect(kit_buttons().some((b) => b.disabled)).toBe(false);
    expect(document.querySelector("#kit-zip")?.textContent).toBe("Download everything (ZIP)");
  });

  it("ends quietly when the shell wrote nothing", async () => {
    show();
    save_result = async () => false;
    click('[data-action="badge"][data-key="dark"]');
    await fonts_in();
    await vi.waitFor(() => expect(brand_state.kit_export_in_flight).toBe(false));
    expect(saved).toHaveLength(1);
    expect(toast_texts()).toEqual([]);
  });
});

describe("copies", () => {
  it.each([
    ["the presentation text", "#copy-pitch", presentation_text("Garage <Martin> & Fils")],
    ["a colour's hex value", '.swatch[data-hex="#0159D8"]', "#0159D8"],
  ])("copies %s and says so", async (_label, selector, text) => {
    show();
    click(selector);
    await vi.waitFor(() => expect(toast_texts()).toEqual([{ text: "Copied to clipboard.", classes: "toast" }]));
    expect(clipboard_write).toHaveBeenCalledWith(text);
    expect(brand_state.kit_export_in_flight).toBe(false);
  });

  it("asks to select the text by hand when the clipboard refuses", async () => {
    clipboard_write.mockRejectedValue(new Error("NotAllowedError"));
    show();
    click("#copy-pitch");
    await vi.waitFor(() => expect(toast_texts()).toEqual([{ text: "Copy failed: select the text.", classes: "toast bad" }]));
  });

  it("copies in French for a French page", async () => {
    mount_page("fr");
    show();
    click('.swatch[data-hex="#EC2225"]');
    await vi.waitFor(() => expect(toast_texts().map((t) => t.text)).toEqual(["Copié dans le presse-papiers."]));
  });
});
