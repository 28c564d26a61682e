import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stop_approval_poll } from "../../../page/core/live";
import { navigate } from "../../../page/core/navigation";
import type { Member } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { confirmation_addresses } from "../../../page/onboarding/account_status";
import { install_onboarding } from "../../../page/onboarding/install";
import { mount_page, toast_texts } from "../core/support/page";
import { click, text_of } from "./support/forms";
import { fake_auth, fake_service, json, session_of, type FakeService } from "./support/service";

function member(status: string, email = "Billing@Garage-Nord.fr"): Member {
  return { user_id: "user-1", role: "reseller", status, profile: { legal_name: "Garage Nord SARL", email } };
}

let service: FakeService;

beforeEach(() => {
  mount_page();
  install_onboarding();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  service = fake_service();
  state.account_email = "owner@garage-nord.fr";
});

afterEach(() => {
  stop_approval_poll();
  vi.unstubAllGlobals();
});

function draw(status: string, screen: typeof state.current_screen = "dashboard", email?: string): void {
  state.member = member(status, email);
  state.current_screen = screen;
  render_workspace();
}

function buttons(): string[] {
  return Array.from(document.querySelectorAll<HTMLElement>("#content .account-status button")).map((button) =>
    `${button.dataset["go"] ?? button.id}:${button.className}:${button.textContent}`);
}

describe("confirmation_addresses", () => {
  it.each([
    [["owner@garage-nord.fr", "billing@garage-nord.fr"], ["owner@garage-nord.fr", "billing@garage-nord.fr"]],
    [["Owner@Garage-Nord.fr", "owner@garage-nord.FR"], ["owner@garage-nord.fr"]],
    [["owner@garage-nord.fr", ""], ["owner@garage-nord.fr"]],
    [[null, "Billing@x.fr"], ["billing@x.fr"]],
    [[undefined, undefined], []],
    [[" a@b.fr ", 42], ["a@b.fr"]],
  ])("%j gives %j", (addresses, expected) => {
    expect(confirmation_addresses(...addresses)).toEqual(expected);
  });
});

describe("account-status screen", () => {
  it.each([
    ["pending", "circle-check", "Registration received"],
    ["archived", "circle-check", "Registration received"],
    ["suspended", "lock-keyhole", "Account suspended"],
  ])("%s: the %s icon and %j", (status, icon, heading) => {
    draw(status);
    const panel = document.querySelector("#content .panel.account-status")!;
    expect(panel.firstElementChild?.getAttribute("data-icon")).toBe(icon);
    expect(panel.querySelector(".eyebrow")?.textContent).toBe("Garage Nord SARL");
    expect(panel.querySelector("h2")?.textContent).toBe(heading);
  });

  it("tells a pending reseller where the confirmation goes and offers three ways on", () => {
    draw("pending");
    expect(text_of("#content .account-status > p")).toMatch(/^Your registration has been received\./);
    expect(text_of("#content .status-mail")).toBe(
      "Confirmation email will be sent to owner@garage-nord.fr · billing@garage-nord.fr",
    );
    expect(text_of("#content .status-mail strong")).toBe("owner@garage-nord.fr · billing@garage-nord.fr");
    expect(buttons()).toEqual([
      "company:btn:View my company",
      "software:btn secondary:Install Calvora meanwhile",
      "check-status:btn ghost:Refresh",
    ]);
    expect(document.querySelector("#content [data-go='software'] svg[data-icon='monitor-down']")).not.toBeNull();
  });

  it("names an address that differs only in case once", () => {
    draw("pending", "dashboard", "OWNER@garage-nord.fr");
    expect(text_of("#content .status-mail strong")).toBe("owner@garage-nord.fr");
  });

  it("asks a suspended reseller to contact Calvora, without mail line or software link", () => {
    draw("suspended");
    expect(text_of("#content .account-status > p")).toBe("Contact Calvora to review your account.");
    expect(document.querySelector("#content .status-mail")).toBeNull();
    expect(buttons()).toEqual(["company:btn:View my company", "check-status:btn ghost:Refresh"]);
  });

  it.each([
    ["pending", "software", "software"],
    ["suspended", "software", "account-status"],
    ["pending", "company", "company"],
  ])("a %s reseller following %s sees %s", (status, link, shown) => {
    draw(status, "sales");
    navigate(link as typeof state.current_screen);
    expect(document.querySelector<HTMLElement>("#content [data-screen]")?.dataset["screen"]).toBe(shown);
  });

  it("opens the company form from its link", () => {
    draw("pending");
    click("#content [data-go='company']");
    expect(state.current_screen).toBe("company");
    expect(document.querySelector("#content form#company-form")).not.toBeNull();
  });

  it("shows an approval after Refresh", async () => {
    service.routes.set("GET /me", json(200, { member: member("active"), catalog: {}, declaration: {}, email: "owner@garage-nord.fr" }));
    service.routes.set("GET /sales?page=0", json(200, { sales: [], count: 0, summary: {} }));
    draw("pending");
    click("#check-status");
    await vi.waitFor(() => expect(text_of(".topbar .badge")).toBe("Active"));
    expect(document.querySelector("#content .account-status")).toBeNull();
  });

  it("shows a failed Refresh as an error toast and keeps the screen", async () => {
    mount_page("fr");
    install_onboarding();
    fake_auth({ session: session_of("owner@garage-nord.fr") });
    fake_service({ "GET /me": json(401, { error: "Your session expired. Please sign in again." }) });
    draw("pending");
    click("#check-status");
    await vi.waitFor(() => expect(toast_texts()).toHaveLength(1));
    expect(toast_texts()[0]).toEqual({ text: "Votre session a expiré. Reconnectez-vous.", classes: "toast bad" });
    expect(document.querySelector("#content .account-status")).not.toBeNull();
    expect(document.querySelector<HTMLButtonElement>("#check-status")?.disabled).toBe(false);
  });
});
