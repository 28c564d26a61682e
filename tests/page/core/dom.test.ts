import { beforeEach, describe, expect, it } from "vitest";
import { escape_html } from "../../../page/html/escape";
import { show_toast } from "../../../page/core/toasts";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { install_fake_backend, mount_page } from "./support/page";

const HOSTILE = "<img src=x onerror=alert(1)>";

describe("escape_html", () => {
  it.each([
    ["&", "&amp;"],
    ["<", "&lt;"],
    [">", "&gt;"],
    ['"', "&quot;"],
    ["'", "&#39;"],
    [`a<b>"c"&'d'`, "a&lt;b&gt;&quot;c&quot;&amp;&#39;d&#39;"],
    ["&amp;", "&amp;amp;"],
    [null, ""],
    [undefined, ""],
    [0, "0"],
    [12.5, "12.5"],
    [false, "false"],
    ["Société Générale", "Société Générale"],
  ])("escape_html(%j) is %j", (value, expected) => {
    expect(escape_html(value)).toBe(expected);
  });

  it("keeps an escaped value inert inside a double-quoted attribute", () => {
    const holder = document.createElement("div");
    holder.innerHTML = `<span title="${escape_html(`" onmouseover="x`)}"></span>`;
    const span = holder.querySelector("span");
    expect(span?.getAttribute("title")).toBe(`" onmouseover="x`);
    expect(span?.hasAttribute("onmouseover")).toBe(false);
  });
});

describe("hostile values render as text", () => {
  beforeEach(() => {
    mount_page();
    install_fake_backend();
  });

  it.each([
    ["plain", false, false],
    ["raw", false, true],
    ["raw error", true, true],
  ])("in a %s toast", (_label, is_error, raw) => {
    show_toast(HOSTILE, is_error, raw);
    const toasts = document.getElementById("toasts");
    expect(toasts?.querySelector("img")).toBeNull();
    expect(toasts?.textContent).toContain(HOSTILE);
  });

  it.each([
    ["trade name", { trade_name: HOSTILE, legal_name: "Legal SAS" }],
    ["legal name", { trade_name: "", legal_name: HOSTILE }],
  ])("as the display name in the sidebar (%s)", (_label, profile) => {
    state.member = { user_id: "u1", role: "reseller", status: "active", profile };
    render_workspace();
    const account = document.querySelector(".account");
    expect(account?.querySelector("img")).toBeNull();
    expect(account?.querySelector("strong")?.textContent).toBe(HOSTILE);
    expect(account?.querySelector(".avatar")?.textContent).toBe("<I");
  });

  it("as a member status in the top bar badge", () => {
    state.member = { user_id: "u1", role: "reseller", status: HOSTILE, profile: { legal_name: "A" } };
    render_workspace();
    const badge = document.querySelector(".topbar .badge");
    expect(document.querySelector(".topbar img")).toBeNull();
    expect(badge?.textContent).toBe(HOSTILE);
  });
});
