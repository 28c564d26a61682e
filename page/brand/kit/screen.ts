// The brand kit screen (`brand`): render_brand_kit draws it, wires its actions and draws the
// badge and banner previews once the fonts are in.
import { save_to_disk } from "../../core/bridge";
import { state } from "../../core/state";
import { load_brand_fonts } from "../render/fonts";
import { BADGE_THEMES, render_badge } from "../render/badge";
import { BANNER_FORMATS, render_banner } from "../render/banners";
import type { BannerContent } from "../render/content";
import { canvas_to_png, rasterize_svg } from "../render/export";
import { build_brand_archive } from "./archive";
import { brand_content, BRAND_COLOURS, LOGO_TABLE, logo_document, presentation_text, usage_rules } from "./content";
import { archive_name, badge_file_name, banner_file_name, logo_png_name, logo_svg_name } from "./names";
import { copy_to_clipboard, run_kit_task } from "./tasks";
import { brand_kit_markup } from "./templates";

const encoder = new TextEncoder();

async function draw_previews(root: HTMLElement, content: BannerContent): Promise<void> {
  await load_brand_fonts();
  // The user may have left, or the screen may have been drawn again, while the fonts loaded.
  if (state.current_screen !== "brand" || !root.isConnected) return;
  for (const canvas of Array.from(root.querySelectorAll<HTMLCanvasElement>("canvas[data-badge]"))) {
    const theme = BADGE_THEMES.find((t) => t === canvas.dataset["badge"]);
    if (theme) draw_preview(() => render_badge(canvas, theme, content));
  }
  for (const canvas of Array.from(root.querySelectorAll<HTMLCanvasElement>("canvas[data-banner]"))) {
    const format = BANNER_FORMATS.find((f) => f.id === canvas.dataset["banner"]);
    if (format) draw_preview(() => render_banner(canvas, format, content));
  }
}

function draw_preview(draw: () => void): void {
  try {
    draw();
  } catch {
    // A preview that cannot be drawn stays blank; its download reports the failure itself.
  }
}

/** The tasks behind the kit's buttons, with the content of the drawing that showed them. */
function kit_actions(content: BannerContent): Record<string, (key: string) => Promise<void>> {
  return {
    "logo-png": async (key) => {
      const logo = LOGO_TABLE.find((row) => row.key === key);
      if (!logo) return;
      await save_to_disk(logo_png_name(logo.key), await rasterize_svg(logo_document(logo.key), logo.png_width));
    },
    "logo-svg": async (key) => {
      const logo = LOGO_TABLE.find((row) => row.key === key);
      if (!logo) return;
      await save_to_disk(logo_svg_name(logo.key), encoder.encode(logo_document(logo.key)));
    },
    badge: async (key) => {
      const theme = BADGE_THEMES.find((t) => t === key);
      if (!theme) return;
      await load_brand_fonts();
      const png = await canvas_to_png(render_badge(document.createElement("canvas"), theme, content));
      await save_to_disk(badge_file_name(theme), png);
    },
    banner: async (key) => {
      const format = BANNER_FORMATS.find((f) => f.id === key);
      if (!format) return;
      await load_brand_fonts();
      const png = await canvas_to_png(render_banner(document.createElement("canvas"), format, content));
      await save_to_disk(banner_file_name(format), png);
    },
    zip: async () => {
      await load_brand_fonts();
      const archive = await build_brand_archive(content, LOGO_TABLE);
      await save_to_disk(archive_name(content.company), archive);
    },
  };
}

function on_click(event: MouseEvent, content: BannerContent): void {
  const target = (event.target as Element | null)?.closest<HTMLElement>("[data-action]");
  if (!target) return;
  const action = target.dataset["action"] ?? "";
  if (action === "copy-pitch") {
    void copy_to_clipboard(presentation_text(content.company));
    return;
  }
  if (action === "copy-hex") {
    const hex = target.dataset["hex"] ?? "";
    if (BRAND_COLOURS.some((colour) => colour.hex === hex)) void copy_to_clipboard(hex);
    return;
  }
  const task = kit_actions(content)[action];
  if (!task) return;
  // Only the archive, the one long task, shows "Preparing…" on its own button.
  void run_kit_task(action === "zip" ? target : null, () => task(target.dataset["key"] ?? ""));
}

export function render_brand_kit(region: HTMLElement): void {
  const content = brand_content(state.member);
  region.innerHTML = brand_kit_markup({ pitch: presentation_text(content.company), rules: usage_rules() });
  const root = region.querySelector<HTMLElement>(".brand-kit");
  if (!root) return;
  // One handler on the screen's own root: a redraw replaces the root and the handler with it.
  root.onclick = (event) => on_click(event, content);
  void draw_previews(root, content);
}
