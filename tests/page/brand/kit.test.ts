// The kit's names, texts and README.
import { afterEach, describe, expect, it } from "vitest";
import { BANNER_FORMATS } from "../../../page/brand/render/banners";
import { BANNER_CHIPS, brand_content, presentation_text, usage_rules } from "../../../page/brand/kit/content";
import {
  archive_name, badge_file_name, banner_file_name, company_slug, logo_png_name, logo_svg_name,
} from "../../../page/brand/kit/names";
import { readme_lines, readme_text } from "../../../page/brand/kit/readme";
import type { Member } from "../../../page/core/records";
import { set_current_language } from "../../../page/i18n/index";
import { TABLES } from "../../../page/i18n/translations";

afterEach(() => set_current_language("en"));

const member = (trade_name: string, legal_name = "Martin Automobiles SAS"): Member => ({
  user_id: "u1", role: "reseller", status: "active", profile: { trade_name, legal_name },
});

describe("company_slug and the archive name", () => {
  it.each([
    ["accents split at the accent", "Société Générale", "Calvora-brand-kit-Socie-te-Ge-ne-rale.zip"],
    ["punctuation runs as one dash, none at the ends", "Auto Tuning & Co.", "Calvora-brand-kit-Auto-Tuning-Co.zip"],
    ["a Japanese name", "株式会社テスト", "Calvora-brand-kit-reseller.zip"],
    ["an empty name", "", "Calvora-brand-kit-reseller.zip"],
    ["only dashes", "- -", "Calvora-brand-kit-reseller.zip"],
    ["compatibility forms folded (full-width letters, ligatures)", "Ｇａｒａｇｅ ﬁne", "Calvora-brand-kit-Garage-fine.zip"],
    ["underscores and dashes kept", "Dupont_Fils-Auto", "Calvora-brand-kit-Dupont_Fils-Auto.zip"],
  ])("%s", (_label, company, name) => {
    expect(archive_name(company)).toBe(name);
  });

  it("keeps the first 40 characters, even when a dash ends up last", () => {
    expect(company_slug(`${"A".repeat(39)} Bcd`)).toBe(`${"A".repeat(39)}-`);
    expect(company_slug("B".repeat(60))).toHaveLength(40);
  });
});

describe("file names", () => {
  it("names every banner by id and size", () => {
    expect(BANNER_FORMATS.map(banner_file_name)).toEqual([
      "calvora-banner-social-1200x628.png", "calvora-banner-square-1080x1080.png", "calvora-banner-hero-1920x600.png",
      "calvora-banner-leaderboard-728x90.png", "calvora-banner-rectangle-300x250.png",
    ]);
  });

  it("names badges and logos", () => {
    expect([badge_file_name("dark"), badge_file_name("light")])
      .toEqual(["calvora-official-reseller-dark.png", "calvora-official-reseller-light.png"]);
    expect([logo_png_name("calvora-symbol"), logo_svg_name("calvora-app-icon")]).toEqual(["calvora-symbol.png", "calvora-app-icon.svg"]);
  });
});

describe("brand_content", () => {
  it.each([
    ["the trade name", member("Garage Martin"), "Garage Martin"],
    ["the legal name when the trade name is empty", member(""), "Martin Automobiles SAS"],
    ["nothing when the profile is missing", { user_id: "u", role: "reseller", status: "active" } as Member, ""],
  ])("names the company by %s", (_label, m, company) => {
    expect(brand_content(m).company).toBe(company);
  });

  it.each([
    ["en", "The professional ECU file solution software", "Official reseller"],
    ["fr", "Le logiciel pro de traitement de fichiers calculateurs", "Revendeur officiel"],
  ])("is worded in %s", (language, headline, official) => {
    set_current_language(language);
    expect(brand_content(member("G"))).toMatchObject({ headline, official, features: BANNER_CHIPS });
  });

  it("takes the headline and label from the catalogue in other languages, never the chips", () => {
    set_current_language("de");
    const content = brand_content(member("G"));
    const catalogue = (english: string) => TABLES.de?.[english] || english;
    expect(content.headline).toBe(catalogue("The professional ECU file solution software"));
    expect(content.official).toBe(catalogue("Official reseller"));
    expect(content.features).toEqual(["DPF", "EGR", "AdBlue", "Stage 1 & 2", "Immo", "Lambda"]);
    expect(content.locale).toBe("de-DE");
  });
});

describe("presentation_text", () => {
  it("puts the company name in, even with characters special to replace()", () => {
    const text = presentation_text("A$&B <Co>");
    expect(text.startsWith("A$&B <Co> is an official reseller of Calvora,")).toBe(true);
    expect(text).not.toContain("{company}");
  });

  it("is written in French for French", () => {
    set_current_language("fr");
    expect(presentation_text("Garage")).toMatch(/^Garage est revendeur officiel de Calvora, .* licence Calvora\.$/);
  });
});

describe("the README", () => {
  it("has its 22 lines in order", () => {
    const lines = readme_lines("Garage Martin");
    expect(lines).toHaveLength(22);
    expect(lines[0]).toBe("Calvora \u2014 Brand kit · Garage Martin");
    expect(lines.slice(1, 9)).toEqual(["", "Colours:", "  #EC2225  Calvora Red", "  #572562  Calvora Violet",
      "  #0159D8  Calvora Blue", "  #0A0D13  Night", "  #0B1220  Ink", "  #FFFFFF  White"]);
    expect(lines.slice(9, 13)).toEqual(["", "Typeface: Inter (SIL Open Font License)", "", "Usage rules:"]);
    expect(lines.slice(13, 17)).toEqual(usage_rules().map((rule) => `  - ${rule}`));
    expect(lines.slice(17, 20)).toEqual(["", "Presentation text:", presentation_text("Garage Martin")]);
    expect(lines[20]).toBe("");
    expect(lines[21]).toMatch(/^© \S.* · \S+\.\S+$/);
  });

  it("is worded in French for French, colour names untouched", () => {
    set_current_language("fr");
    const lines = readme_lines("G");
    expect([lines[0], lines[2], lines[3], lines[10], lines[12], lines[18]]).toEqual([
      "Calvora — Kit marque · G", "Couleurs:", "  #EC2225  Calvora Red", "Police: Inter (SIL Open Font License)",
      "Règles d’usage:", "Texte de présentation:",
    ]);
  });

  it("starts with a byte order mark and joins lines by CR LF, with no break after the last", () => {
    const text = readme_text("G");
    expect(text.startsWith("\uFEFFCalvora")).toBe(true);
    expect(text.split("\r\n")).toHaveLength(22);
    expect(text.replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
    expect(text.endsWith("\r\n")).toBe(false);
  });
});
