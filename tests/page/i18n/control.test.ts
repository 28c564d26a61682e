import { afterEach, describe, expect, it } from "vitest";
import { language_control, LANGUAGES, set_current_language } from "../../../page/i18n/index";
import { escape_html } from "../../../page/html/escape";

afterEach(() => set_current_language("en"));

const render = (): HTMLLabelElement => {
  document.body.innerHTML = language_control();
  return document.body.firstElementChild as HTMLLabelElement;
};

describe("language_control", () => {
  it("is a label around the globe icon and a select", () => {
    const label = render();
    expect(label.tagName).toBe("LABEL");
    expect(label.className).toBe("language-control");
    const span = label.querySelector(":scope > span")!;
    expect(span.getAttribute("aria-hidden")).toBe("true");
    expect(span.innerHTML).toBe('<i data-lucide="globe"></i>');
    const select = label.querySelector("select")!;
    expect(select.className).toBe("lang");
    expect(select.hasAttribute("data-language")).toBe(true);
  });

  it("lists every language in table order with its own label", () => {
    const options = [...render().querySelectorAll("option")];
    expect(options.map((o) => [o.value, o.textContent])).toEqual(LANGUAGES.map((l) => [l.code, l.label]));
  });

  it.each([
    ["en", "Language"],
    ["fr", "Langue"],
    ["ar", "اللغة"],
  ])("in %s selects the current language and is named %j", (code, name) => {
    set_current_language(code);
    const label = render();
    const selected = [...label.querySelectorAll("option")].filter((o) => o.hasAttribute("selected"));
    expect(selected.map((o) => o.value)).toEqual([code]);
    expect(label.querySelector("select")!.getAttribute("aria-label")).toBe(name);
  });
});

describe("escape_html", () => {
  it.each<[unknown, string]>([
    [`<a href="x">Tom & Jerry's</a>`, "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;"],
    ["&amp;", "&amp;amp;"],
    ["plain", "plain"],
    [null, ""],
    [undefined, ""],
    [42, "42"],
  ])("%j → %j", (value, expected) => {
    expect(escape_html(value)).toBe(expected);
  });
});
