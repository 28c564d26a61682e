// The test bundle of the brand-kit browser tests: the brand modules of the page, exposed on
// window.__brand, and a hook that draws the workspace on the brand screen for a given member.
// Never part of app.js: the tests bundle it next to the built page.
import { install_brand } from "../../../../page/brand/install";
import { brand_state } from "../../../../page/brand/state";
import { BRAND_DOCUMENTS } from "../../../../page/product/artwork/documents";
import { build_brand_archive } from "../../../../page/brand/kit/archive";
import { brand_content, LOGO_TABLE, logo_document } from "../../../../page/brand/kit/content";
import { archive_name } from "../../../../page/brand/kit/names";
import { BADGE_THEMES, render_badge } from "../../../../page/brand/render/badge";
import { BANNER_FORMATS, render_banner } from "../../../../page/brand/render/banners";
import { canvas_to_png, rasterize_svg } from "../../../../page/brand/render/export";
import { load_brand_fonts } from "../../../../page/brand/render/fonts";
import { crc32 } from "../../../../page/zip/crc32";
import { build_zip } from "../../../../page/zip/build_zip";
import type { Member } from "../../../../page/core/records";
import { reset_state, state } from "../../../../page/core/state";
import { render_workspace } from "../../../../page/core/workspace";
import { apply_language } from "../../../../page/i18n/index";

install_brand();

const brand = {
  BRAND_DOCUMENTS, BADGE_THEMES, BANNER_FORMATS, LOGO_TABLE,
  brand_content, build_brand_archive, archive_name, canvas_to_png, crc32, build_zip, load_brand_fonts,
  logo_document, rasterize_svg, render_badge, render_banner,
  show_brand_kit(member: Member, language = "en"): void {
    reset_state();
    apply_language(language);
    state.member = member;
    state.current_screen = "brand";
    render_workspace();
  },
  state,
  brand_state,
};

(window as unknown as { __brand: typeof brand }).__brand = brand;
