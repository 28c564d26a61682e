import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import { refresh_chrome } from "../../../page/core/chrome";
import { ICON_NAMES } from "../../../page/core/icons";
import { mount_page } from "./support/page";
import building_complex from "lucide/dist/esm/icons/building-complex.mjs";
import cloud_upload from "lucide/dist/esm/icons/cloud-upload.mjs";
import triangle_alert from "lucide/dist/esm/icons/triangle-alert.mjs";

// The placeholder names that screens write, as listed for the page.
const PAGE_ICONS = [
  "layout-dashboard", "key-round", "receipt-text", "building-2", "bell", "log-out", "arrow-right", "check",
  "shield-check", "upload-cloud", "download", "refresh-cw", "chevron-right", "chevron-left", "x", "users",
  "file-text", "search", "circle-check", "copy", "plus", "lock-keyhole", "trending-up", "wallet", "badge-check",
  "mail", "alert-triangle", "loader-circle", "globe", "external-link", "monitor-down", "palette", "percent", "zap",
  "gift", "hourglass", "folder-archive", "image", "type", "megaphone",
];

const SVG_ATTRIBUTES: Record<string, string> = {
  viewBox: "0 0 24 24",
  fill: "none",
  stroke: "currentColor",
  "stroke-width": "2",
  "stroke-linecap": "round",
  "stroke-linejoin": "round",
  "aria-hidden": "true",
};

beforeEach(() => mount_page());

describe("the icon set", () => {
  it("registers exactly the 40 page icons", () => {
    expect([...ICON_NAMES].sort()).toEqual([...PAGE_ICONS].sort());
    expect(ICON_NAMES).toHaveLength(40);
  });

  it("imports icons one by one, never the whole set", () => {
    const source = readFileSync(resolve(import.meta.dirname, "../../../page/core/icons.ts"), "utf8");
    expect(source).not.toMatch(/from\s+"lucide"/);
  });
});

describe("refresh_chrome", () => {
  it.each(PAGE_ICONS)("replaces the %s placeholder with its inline SVG", (name) => {
    document.body.insertAdjacentHTML("beforeend", `<p id="host"><i data-lucide="${name}" class="lead tone"></i></p>`);
    refresh_chrome();
    const host = document.getElementById("host");
    expect(host?.querySelector("i")).toBeNull();
    const svg = host?.querySelector("svg");
    expect(svg).not.toBeNull();
    for (const [attribute, value] of Object.entries(SVG_ATTRIBUTES)) {
      expect(svg?.getAttribute(attribute), attribute).toBe(value);
    }
    expect(svg?.getAttribute("data-icon")).toBe(name);
    expect(svg?.getAttribute("class")).toBe("lead tone");
    expect(svg?.children.length).toBeGreaterThan(0);
  });

  it.each([
    ["building-2", building_complex],
    ["upload-cloud", cloud_upload],
    ["alert-triangle", triangle_alert],
  ])("draws the renamed %s with its current Lucide artwork", (name, node) => {
    document.body.insertAdjacentHTML("beforeend", `<p id="host"><i data-lucide="${name}"></i></p>`);
    refresh_chrome();
    const drawn = Array.from(document.querySelectorAll("#host svg > *")).map((el) => [el.tagName.toLowerCase(), el.getAttribute("d")]);
    expect(drawn).toEqual(node.map(([tag, attrs]) => [tag, attrs["d"] === undefined ? null : String(attrs["d"])]));
  });

  it("replaces every placeholder of a region, and a second pass changes nothing", () => {
    document.body.insertAdjacentHTML("beforeend",
      `<div id="host"><i data-lucide="x"></i><span><i data-lucide="mail"></i></span><i data-lucide="x"></i></div>`);
    refresh_chrome();
    const before = document.getElementById("host")?.innerHTML;
    expect(document.querySelectorAll("#host svg")).toHaveLength(3);
    refresh_chrome();
    expect(document.getElementById("host")?.innerHTML).toBe(before);
  });

  it("leaves a placeholder of an unregistered name in place", () => {
    document.body.insertAdjacentHTML("beforeend", `<div id="host"><i data-lucide="not-an-icon"></i></div>`);
    refresh_chrome();
    expect(document.querySelector('#host i[data-lucide="not-an-icon"]')).not.toBeNull();
  });

  it("gives every language selector one change handler", () => {
    document.body.insertAdjacentHTML("beforeend",
      `<select data-language id="a"><option value="en">English</option></select>` +
      `<select data-language id="b"><option value="en">English</option></select>`);
    refresh_chrome();
    refresh_chrome();
    for (const id of ["a", "b"]) {
      const select = document.getElementById(id) as HTMLSelectElement;
      expect(typeof select.onchange).toBe("function");
    }
  });
});
