import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initials } from "../../../page/core/identity";
import { navigate } from "../../../page/core/navigation";
import { page_header } from "../../../page/core/page_header";
import type { Member } from "../../../page/core/records";
import { register_screen } from "../../../page/core/screen_registry";
import { state, type ScreenName } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { install_fake_backend, mount_page } from "./support/page";

function member(role: string, status: string, profile: Member["profile"] = { legal_name: "Garage Lumière SARL" }): Member {
  return { user_id: "user-1", role, status, profile };
}

function nav_names(): string[] {
  return Array.from(document.querySelectorAll<HTMLElement>(".nav [data-nav]")).map((b) => b.dataset["nav"] ?? "");
}

/** What the content area shows: the screen's name, or "account-status". */
function shown(): string | undefined {
  return document.querySelector<HTMLElement>("#content [data-screen]")?.dataset["screen"];
}

/** happy-dom has no confirmation box of its own. */
function stub_confirm(answer: boolean) {
  const confirm = vi.fn(() => answer);
  Object.defineProperty(window, "confirm", { value: confirm, configurable: true, writable: true });
  return confirm;
}

function click_nav(name: ScreenName): void {
  document.querySelector<HTMLElement>(`.nav [data-nav="${name}"]`)?.click();
}

beforeEach(() => {
  mount_page();
  install_fake_backend();
});
afterEach(() => vi.restoreAllMocks());

describe("sidebar", () => {
  it.each([
    ["admin", ["dashboard", "sales", "software", "brand", "company", "partners", "notifications"]],
    ["reseller", ["dashboard", "activate", "sales", "software", "brand", "company"]],
    ["partner", ["dashboard", "activate", "sales", "software", "brand", "company"]],
    ["", ["dashboard", "activate", "sales", "software", "brand", "company"]],
  ])("role %j lists %j", (role, expected) => {
    state.member = member(role, "active");
    render_workspace();
    expect(nav_names()).toEqual(expected);
  });

  it.each([
    [0, true],
    [3, false],
  ])("the partners count %i is hidden: %s", (count, hidden) => {
    state.member = member("admin", "active");
    state.pending_partner_count = count;
    render_workspace();
    const badge = document.querySelector<HTMLElement>('[data-nav="partners"] .nav-count');
    expect(badge?.hidden).toBe(hidden);
    expect(badge?.textContent).toBe(String(count));
  });

  it("marks the current screen and names it in the crumb", () => {
    state.member = member("reseller", "active");
    state.current_screen = "sales";
    render_workspace();
    expect(document.querySelector(".nav .active")?.getAttribute("data-nav")).toBe("sales");
    expect(document.getElementById("crumb")?.textContent).toBe("Sales & invoices");
  });
});

describe("render_screen access rules", () => {
  const everything: ScreenName[] = ["dashboard", "activate", "sales", "software", "brand", "company"];
  const status_screen = "account-status";
  it.each([
    // role, status, screen → what is drawn
    ...everything.map((s) => ["reseller", "active", s, s] as const),
    ["reseller", "pending", "dashboard", status_screen],
    ["reseller", "pending", "sales", status_screen],
    ["reseller", "pending", "activate", status_screen],
    ["reseller", "pending", "brand", status_screen],
    ["reseller", "pending", "company", "company"],
    ["reseller", "pending", "software", "software"],
    ["reseller", "suspended", "software", status_screen],
    ["reseller", "suspended", "sales", status_screen],
    ["reseller", "suspended", "company", "company"],
    ["reseller", "archived", "software", status_screen],
    ["reseller", "archived", "dashboard", status_screen],
    ["reseller", "archived", "company", "company"],
    ["admin", "pending", "sales", "sales"],
    ["admin", "suspended", "partners", "partners"],
  ])("%s with status %s opening %s sees %s", (role, status, screen, expected) => {
    state.member = member(role, status);
    render_workspace();
    navigate(screen);
    expect(shown()).toBe(expected);
  });

  it("shows the account-status screen for an unknown status as for a suspended one", () => {
    for (const status of ["archived", "suspended"]) {
      state.member = member("reseller", status);
      render_workspace();
      expect(document.querySelector('#content [data-screen="account-status"]')).not.toBeNull();
    }
  });

  it("wires the go links of the account-status screen", () => {
    state.member = member("reseller", "pending");
    render_workspace();
    document.querySelector<HTMLElement>('#content [data-go="company"]')?.click();
    expect(state.current_screen).toBe("company");
    expect(shown()).toBe("company");
  });

  it("keeps the sidebar complete for a reseller who is not active", () => {
    state.member = member("reseller", "suspended");
    render_workspace();
    expect(nav_names()).toEqual(everything);
  });

  it("does nothing without a content area", () => {
    state.member = member("reseller", "active");
    expect(() => navigate("sales")).not.toThrow();
    expect(state.current_screen).toBe("sales");
  });
});

describe("navigate guards", () => {
  let draws: ScreenName[];
  beforeEach(() => {
    draws = [];
    for (const name of ["dashboard", "sales", "company"] as const) {
      register_screen(name, (content) => {
        draws.push(name);
        content.innerHTML = `<div data-screen="${name}"></div>`;
      });
    }
    state.member = member("reseller", "active");
    state.current_screen = "company";
    render_workspace();
    draws = [];
  });

  it("asks once with a dirty form, and a refusal leaves everything as it was", () => {
    const confirm = stub_confirm(false);
    state.form_dirty = true;
    click_nav("sales");
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(confirm).toHaveBeenCalledWith("Leave this form without saving?");
    expect(state.current_screen).toBe("company");
    expect(state.form_dirty).toBe(true);
    expect(draws).toEqual([]);
    expect(document.querySelector(".nav .active")?.getAttribute("data-nav")).toBe("company");
    expect(document.getElementById("crumb")?.textContent).toBe("My company");
  });

  it("leaves the form when the user accepts", () => {
    const confirm = stub_confirm(true);
    state.form_dirty = true;
    click_nav("sales");
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(state).toMatchObject({ current_screen: "sales", form_dirty: false });
    expect(draws).toEqual(["sales"]);
    expect(document.querySelector(".nav .active")?.getAttribute("data-nav")).toBe("sales");
    expect(document.getElementById("crumb")?.textContent).toBe("Sales & invoices");
  });

  it("redraws the current screen without asking and clears form_dirty", () => {
    const confirm = stub_confirm(true);
    state.form_dirty = true;
    click_nav("company");
    expect(confirm).not.toHaveBeenCalled();
    expect(state.form_dirty).toBe(false);
    expect(draws).toEqual(["company"]);
  });

  it("does not ask with a clean form", () => {
    const confirm = stub_confirm(true);
    click_nav("dashboard");
    expect(confirm).not.toHaveBeenCalled();
    expect(draws).toEqual(["dashboard"]);
  });

  it.each([false, true])("does nothing during an activation (dirty form: %s)", (dirty) => {
    const confirm = stub_confirm(true);
    state.activation_in_progress = true;
    state.form_dirty = dirty;
    click_nav("sales");
    click_nav("company");
    expect(confirm).not.toHaveBeenCalled();
    expect(state.current_screen).toBe("company");
    expect(state.form_dirty).toBe(dirty);
    expect(draws).toEqual([]);
  });
});

describe("initials", () => {
  it.each([
    [{ trade_name: "atelier Nord", legal_name: "Zeta SAS" }, "AT"],
    [{ trade_name: "", legal_name: "garage lumière" }, "GA"],
    [{ legal_name: "x" }, "X"],
    [{ trade_name: "", legal_name: "" }, "CV"],
    [{}, "CV"],
    [null, "CV"],
    [{ trade_name: "Éclair Auto" }, "ÉC"],
  ])("profile %j gives %j", (profile, expected) => {
    expect(initials(member("reseller", "active", profile))).toBe(expected);
  });

  it("gives CV without a member", () => {
    expect(initials(null)).toBe("CV");
  });

  it.each([
    ["admin", "Calvora administrator"],
    ["reseller", "Calvora Reseller"],
  ])("the %s account line reads %j", (role, line) => {
    state.member = member(role, "active", {});
    render_workspace();
    expect(document.querySelector(".account small")?.textContent).toBe(line);
    expect(document.querySelector(".account .avatar")?.textContent).toBe("CV");
  });
});

describe("page_header", () => {
  function head(html: string) {
    const holder = document.createElement("div");
    holder.innerHTML = html;
    const root = holder.firstElementChild as HTMLElement;
    return {
      classes: root.className,
      eyebrow: root.querySelector("div > span.eyebrow")?.textContent,
      title: root.querySelector("div > h1")?.textContent,
      subtitle: root.querySelector("div > p")?.textContent,
      actions: Array.from(root.children).slice(1).map((el) => el.id),
    };
  }

  it.each([
    ["admin", "Administration"],
    ["reseller", "Reseller account"],
    ["partner", "Reseller account"],
  ])("a %s sees the eyebrow %j", (role, eyebrow) => {
    state.member = member(role, "active");
    expect(head(page_header("Brand kit", "Logos"))).toEqual({
      classes: "page-head", eyebrow, title: "Brand kit", subtitle: "Logos", actions: [],
    });
  });

  it("escapes the texts and appends the actions after the titles", () => {
    state.member = member("reseller", "active");
    const drawn = head(page_header("<b>x</b>", "a & b", `<button id="refresh-sales"></button>`));
    expect(drawn.title).toBe("<b>x</b>");
    expect(drawn.subtitle).toBe("a & b");
    expect(drawn.actions).toEqual(["refresh-sales"]);
  });
});
