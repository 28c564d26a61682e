import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { demo_card_html, render_software } from "../../../page/dashboard/software_screen";
import { render_dashboard } from "../../../page/dashboard/dashboard_screen";
import { set_sales_panels } from "../../../page/core/sales_panels";
import { state } from "../../../page/core/state";
import { format_date } from "../../../page/i18n/index";
import { mount_page, toast_texts } from "../core/support/page";
import { fake_auth, fake_service, json, session_of, settle } from "../onboarding/support/service";

const NOW = Date.parse("2026-03-01T12:00:00Z");

beforeEach(() => {
  mount_page();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  state.member = { user_id: "r-1", role: "reseller", status: "active", profile: { legal_name: "Garage Nord SARL", trade_name: "" } };
  state.account_email = "owner@garage-nord.fr";
  document.getElementById("app")!.innerHTML = `<div id="content"></div>`;
});
afterEach(() => {
  set_sales_panels(null);
  vi.unstubAllGlobals();
  delete (globalThis as { shellBridge?: unknown }).shellBridge;
});

const card = (html: string): HTMLElement => {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return holder.firstElementChild as HTMLElement;
};

describe("product account card", () => {
  it("shows a running demo with its days, meter, files and end", () => {
    state.product_account = { status: "demo", expires_at: "2026-03-16T12:00:00Z", daily_files: 0 };
    const demo = card(demo_card_html(NOW));
    expect(demo.className).toBe("panel demo-card demo");
    expect(demo.querySelector(".demo-days strong")!.textContent).toBe("15");
    expect(demo.querySelector<HTMLElement>(".meter > span")!.style.width).toBe("50%");
    expect(Array.from(demo.querySelectorAll(".summary-rows > div")).map((row) => row.textContent)).toEqual([
      "Files per day1", `Demo ends${format_date("2026-03-16T12:00:00Z")}`, "Calvora accountowner@garage-nord.fr",
    ]);
  });

  it.each([
    ["licence without expiry", { status: "licence", plan: "pro" }, "active", "user", "licence", "Pro licence active"],
    ["no account, pending", null, "pending", "user", "none", "Demo included on approval"],
    ["no account, active", null, "active", "user", "none", "Demo not available"],
    ["no account, administrator", { status: "other" }, "active", "admin", "none", "Demo not available"],
    ["ended demo", { status: "demo_expired" }, "active", "user", "demo_expired", "Your demo has ended"],
  ])("%s", (_, account, status, role, variant, heading) => {
    state.product_account = account;
    state.member = { user_id: "r-1", role, status };
    const shown = card(demo_card_html(NOW));
    expect(shown.classList.contains(variant)).toBe(true);
    expect(shown.querySelector(".demo-title")!.textContent).toBe(heading);
    expect(shown.textContent).not.toContain("Expiry");
  });
});

describe("product download", () => {
  it("goes through open_external in the shell, once while a request runs", async () => {
    const invoke = vi.fn(async () => true);
    (globalThis as { shellBridge?: unknown }).shellBridge = { invoke };
    let answer: (reply: Response) => void = () => {};
    const service = fake_service({ "GET /calvora-download": () => new Promise<Response>((resolve) => { answer = resolve; }) });
    render_software();
    const button = document.querySelector<HTMLButtonElement>("#download-calvora")!;
    button.click();
    await settle(10);
    button.click();
    await settle(10);
    expect(service.calls_to("GET /calvora-download")).toHaveLength(1);
    expect(button.disabled).toBe(true);
    answer(json(200, { url: "https://calvora.example/storage/v1/object/sign/calvora-downloads/x?token=t" }));
    await settle(20);
    expect(invoke).toHaveBeenCalledWith("open_external", { url: "https://calvora.example/storage/v1/object/sign/calvora-downloads/x?token=t" });
    expect(toast_texts().map((toast) => toast.text)).toEqual(["The Calvora download is opening in your browser."]);
    expect(button.disabled).toBe(false);
  });

  it("reports a refused link with the generic message and can be tried again", async () => {
    (globalThis as { shellBridge?: unknown }).shellBridge = { invoke: vi.fn(async () => Promise.reject("Link refused")) };
    fake_service({ "GET /calvora-download": json(200, { url: "https://elsewhere.example/x" }) });
    render_software();
    const button = document.querySelector<HTMLButtonElement>("#download-calvora")!;
    button.click();
    await settle(30);
    expect(toast_texts()).toEqual([{ text: "Unable to complete this operation. Please try again.", classes: "toast bad" }]);
    expect(button.disabled).toBe(false);
  });
});

describe("dashboard", () => {
  it("welcomes a reseller without sales and leaves the third card open", () => {
    state.sales_summary = {};
    render_dashboard();
    const content = document.getElementById("content")!;
    expect(content.querySelector(".welcome h1")!.textContent).toBe("Welcome to your reseller workspace");
    expect(content.querySelector(".welcome .eyebrow")!.textContent).toBe("Garage Nord SARL × CALVORA");
    const cards = Array.from(content.querySelectorAll(".qs-card"));
    expect(cards.map((entry) => [entry.getAttribute("data-go"), entry.classList.contains("done")])).toEqual([
      ["software", false], ["brand", false], ["activate", false],
    ]);
    expect(cards[2]!.querySelector("p")!.textContent).toBe("Enter the customer, attach the transfer receipt: done.");
  });

  it("marks the cards done for a demo and sales, and hands the latest five sales to the table", () => {
    const table = vi.fn(() => "<table></table>");
    set_sales_panels({ table });
    state.product_account = { status: "demo", expires_at: new Date(Date.now() + 3 * 86_400_000).toISOString() };
    state.sales_summary = { sales: 7 };
    state.sales = Array.from({ length: 8 }, (_, index) => ({ id: `s${index}` }));
    render_dashboard();
    const content = document.getElementById("content")!;
    expect(content.querySelector(".welcome h1")!.textContent).toBe("Welcome back to your reseller workspace");
    expect(Array.from(content.querySelectorAll(".qs-card.done")).map((entry) => entry.getAttribute("data-go"))).toEqual(["software", "activate"]);
    expect(content.querySelectorAll(".qs-card")[2]!.querySelector("p")!.textContent).toBe("Licences activated: 7");
    expect(table).toHaveBeenCalledWith(state.sales.slice(0, 5));
  });

  it("gives an administrator a plain head, and Refresh keeps the old screen when /sales fails", async () => {
    state.member = { user_id: "a-1", role: "admin", status: "active" };
    state.current_screen = "dashboard";
    state.sales_page = 3;
    fake_service({ "GET /me": json(200, { calvora: { status: "licence" } }), "GET /sales": json(500, { error: "Internal error." }) });
    render_dashboard();
    const content = document.getElementById("content")!;
    expect(content.querySelector(".welcome, .quickstart, .dashboard-catalogue")).toBeNull();
    expect(content.querySelector("h1")!.textContent).toBe("Overview");
    content.querySelector<HTMLButtonElement>("#refresh-dashboard")!.click();
    await settle(40);
    expect(state.sales_page).toBe(0);
    expect(state.product_account).toEqual({ status: "licence" });
    expect(toast_texts()).toHaveLength(1);
    expect(toast_texts()[0]!.classes).toBe("toast bad");
  });
});
