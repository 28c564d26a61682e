// The sales screen, its table and pagination, the statement and the sale detail dialog with the
// administrators' payment decision, against a fake service and a recording shell bridge.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SaleRecord } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { navigate } from "../../../page/core/navigation";
import { sales_panels } from "../../../page/core/sales_panels";
import { open_sale_detail, redraw_sale_detail } from "../../../page/sales/sale_detail";
import { sales_state } from "../../../page/sales/state";
import { toast_texts } from "../core/support/page";
import { json, settle, type FakeService } from "../onboarding/support/service";
import { member, open_workspace, sale } from "./support/workspace";

const $ = <T extends Element = HTMLElement>(selector: string): T => {
  const element = document.querySelector<T>(selector);
  if (!element) throw new Error(`no ${selector}`);
  return element;
};

interface Saved { name: string; bytes: number[] }
let saved: Saved[];

beforeEach(() => {
  saved = [];
  vi.stubGlobal("shellBridge", {
    invoke: vi.fn(async (command: string, payload: Saved) => {
      if (command === "save_document") saved.push(payload);
      return true;
    }),
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

function with_sales(sales: SaleRecord[], count: number, routes: Parameters<typeof open_workspace>[1] = {}, who = member()): FakeService {
  const service = open_workspace("dashboard", routes, who);
  state.sales = sales;
  state.sales_count = count;
  state.sales_summary = { sales: count, public_cents: 500000, net_cents: 300000, calvora_cents: 360000, unreconciled: 2 };
  navigate("sales");
  return service;
}

const bytes = (...values: number[]) => new Response(Uint8Array.from(values), { status: 200, headers: { "Content-Type": "application/octet-stream" } });

describe("the sales screen", () => {
  it.each([
    [0, 0, "Page 1 / 1", true, true],
    [50, 0, "Page 1 / 1", true, true],
    [51, 0, "Page 1 / 2", true, false],
    [51, 1, "Page 2 / 2", false, true],
  ])("with %i sales on page index %i shows %s", (count, page, text, prev, next) => {
    open_workspace("dashboard");
    state.sales = count === 0 ? [] : [sale()];
    state.sales_count = count;
    state.sales_page = page;
    navigate("sales");
    expect($(".pagination span").textContent).toBe(text);
    expect($<HTMLButtonElement>("#prev-page").disabled).toBe(prev);
    expect($<HTMLButtonElement>("#next-page").disabled).toBe(next);
    expect($(".sales-panel h2").textContent).toBe(`Sales: ${count}`);
    expect(document.querySelector(".sales-empty") !== null).toBe(count === 0);
  });

  it("offers the empty state's activate link to resellers only", () => {
    with_sales([], 0);
    expect(document.querySelector('.sales-empty [data-go="activate"]')).not.toBeNull();
    with_sales([], 0, {}, member("admin"));
    expect(document.querySelector('.sales-empty [data-go="activate"]')).toBeNull();
  });

  it("draws each row's state and action", () => {
    with_sales([
      sale({ id: "a" }),
      sale({ id: "b", status: "processing", payment_status: "received", invoice_no: "" }),
      sale({ id: "c", status: "active", invoice_no: null, payment_status: "disputed" }),
      sale({ id: "d", plan: "gone" }),
    ], 4);
    const row = (id: string) => $(`tr[data-row="${id}"]`);
    expect(row("a").querySelector(".badge")?.textContent).toBe("Proof received");
    expect(row("a").querySelector("[data-invoice]")?.getAttribute("title")).toBe("Download invoice PDF");
    expect(row("b").querySelector(".badge")?.className).toBe("badge pending");
    expect(row("b").querySelector(".badge")?.textContent).toBe("In progress");
    expect(row("b").querySelector("[data-resume]")?.textContent).toBe("Resume");
    expect(row("b").querySelectorAll("td")[3]?.textContent).toContain("Activation in progress");
    expect(row("c").querySelectorAll("td")[3]?.textContent).toContain("Activation in progress");
    expect(row("c").querySelector(".badge")?.className).toBe("badge disputed");
    expect(row("d").querySelectorAll("td")[1]?.querySelector("strong")?.textContent).toBe("");
    expect(Array.from(document.querySelectorAll(".kpi > strong")).map((cell) => cell.textContent))
      .toEqual(["4", "€2,000.00 excl. VAT", "€3,000.00", "€3,600.00"]);
    expect($('[data-kpi="calvora"] small').textContent).toBe("Payments to reconcile: 2");
  });

  it("escapes every value drawn from the service", () => {
    const hostile = `<img src=x onerror="window.__pwned=1">`;
    with_sales([sale({ id: `x"><b>`, first_name: hostile, last_name: hostile, email: hostile, invoice_no: hostile, plan: hostile })], 1);
    open_sale_detail(`x"><b>`);
    expect(document.querySelector("#content img, #modal img, #content b, #modal b")).toBeNull();
    expect($("#content").textContent).toContain(hostile);
    expect($("#modal").textContent).toContain(hostile);
  });

  it("pages forward and back through the service, and keeps the page changed after a failed load", async () => {
    const service = with_sales([sale()], 120, {
      "GET /sales": (call) => call.key.endsWith("page=2") ? json(503, {}) : json(200, { sales: [sale({ id: "p1" })], count: 120, summary: {} }),
    });
    $<HTMLButtonElement>("#next-page").click();
    await settle(20);
    expect($(".pagination span").textContent).toBe("Page 2 / 3");
    $<HTMLButtonElement>("#next-page").click();
    await settle(20);
    expect(state.sales_page).toBe(2);
    expect($(".pagination span").textContent).toBe("Page 2 / 3");
    expect(toast_texts().at(-1)?.classes).toBe("toast bad");
    $<HTMLButtonElement>("#prev-page").click();
    await settle(20);
    expect(service.calls_to("GET /sales").map((call) => call.key)).toEqual(["GET /sales?page=1", "GET /sales?page=2", "GET /sales?page=1"]);
  });

  it("shows the held page again when navigated to, and reloads that same page on Refresh", async () => {
    const service = with_sales([sale({ id: "p0" })], 120, {
      "GET /sales": (call) => json(200, {
        sales: [sale({ id: call.key.endsWith("page=1") ? "p1" : "later", first_name: "Ada" })], count: 121, summary: {},
      }),
    });
    $<HTMLButtonElement>("#next-page").click();
    await settle(20);
    const held = $(".sales-table tbody").innerHTML;
    // Away and back: the page index and its rows survive navigation, and nothing is asked.
    for (const screen of ["dashboard", "company", "sales"] as const) navigate(screen);
    await settle(20);
    expect(service.calls_to("GET /sales").map((call) => call.key)).toEqual(["GET /sales?page=1"]);
    expect($(".pagination span").textContent).toBe("Page 2 / 3");
    expect($(".sales-table tbody").innerHTML).toBe(held);
    $<HTMLButtonElement>("#refresh-sales").click();
    await settle(20);
    expect(service.calls_to("GET /sales").map((call) => call.key)).toEqual(["GET /sales?page=1", "GET /sales?page=1"]);
    expect($(".sales-panel h2").textContent).toBe("Sales: 121");
    expect($(".pagination span").textContent).toBe("Page 2 / 3");
  });

  it("downloads the statement of the chosen month and shows the refusal of an empty one", async () => {
    const service = with_sales([sale()], 1, {
      "GET /statement": (call) => call.key.endsWith("month=") ? json(400, { error: "Choose a valid statement month." }) : bytes(0x69, 0x64),
    });
    const month = $<HTMLInputElement>("#statement-month");
    expect(month.value).toBe(new Date().toISOString().slice(0, 7));
    month.value = "2025-01";
    $<HTMLButtonElement>("#statement").click();
    expect($<HTMLButtonElement>("#statement").disabled).toBe(true);
    await settle(20);
    expect(saved).toEqual([{ name: "Calvora-statement-2025-01.csv", bytes: [0x69, 0x64] }]);
    expect($<HTMLButtonElement>("#statement").disabled).toBe(false);
    month.value = "";
    $<HTMLButtonElement>("#statement").click();
    await settle(20);
    expect(service.calls_to("GET /statement").map((call) => call.key)).toEqual(["GET /statement?month=2025-01", "GET /statement?month="]);
    expect(toast_texts().at(-1)).toEqual({ text: "Choose a valid statement month.", classes: "toast bad" });
  });

  it("names the invoice after its number, or Calvora-invoice without one", async () => {
    with_sales([sale({ id: "a" }), sale({ id: "b", invoice_no: "" })], 2, { "GET /invoice/a": bytes(0x25), "GET /invoice/b": bytes(0x25) });
    $<HTMLButtonElement>('[data-invoice="a"]').click();
    await settle(20);
    $<HTMLButtonElement>('[data-invoice="b"]').click();
    await settle(20);
    expect(saved.map((file) => file.name)).toEqual(["CV-2025-000001.pdf", "Calvora-invoice.pdf"]);
  });
});

describe("the views handed to the frame", () => {
  it("give other screens the table, the strip and the wiring that opens a sale", () => {
    with_sales([sale()], 1);
    const host = document.createElement("div");
    host.innerHTML = sales_panels().table(state.sales) + sales_panels().figures();
    document.body.appendChild(host);
    sales_panels().wire(host);
    expect(host.querySelectorAll(".kpis .kpi")).toHaveLength(4);
    host.querySelector<HTMLButtonElement>("[data-sale]")?.click();
    expect($<HTMLDialogElement>("#modal").open).toBe(true);
  });
});

describe("the sale detail", () => {
  it("shows the sale's facts, its recorded error and declaration, and no decision to a reseller", () => {
    with_sales([sale({ transfer: { date: "2025-03-03", reference: "VIR-77" }, last_error: "Activation not found." })], 1);
    $<HTMLButtonElement>('[data-sale]').click();
    const dialog = $<HTMLDialogElement>("#modal");
    expect(dialog.open).toBe(true);
    expect(sales_state.open_sale_id).toBe(sale().id);
    expect(dialog.querySelector(".eyebrow")?.textContent).toBe("CV-2025-000001");
    expect(dialog.querySelector('[data-item="licence"] strong')?.textContent).toBe("Start · New licence");
    expect(dialog.querySelector('[data-item="public"] strong')?.textContent).toBe("€1,188.00 incl. VAT");
    expect(dialog.querySelector('[data-item="reference"] strong')?.textContent).toBe("VIR-77");
    expect(dialog.querySelector(".error")?.textContent).toBe("Activation not found.");
    expect(Array.from(dialog.querySelectorAll(".detail-states .badge")).map((badge) => badge.textContent)).toEqual(["Proof received", "Active"]);
    expect(dialog.querySelector("[data-payment]")).toBeNull();
    $<HTMLButtonElement>("#close-detail").click();
    expect(dialog.open).toBe(false);
    expect(sales_state.open_sale_id).toBeNull();
  });

  it("leaves out the reference when there is none and opens only sales of the loaded page", () => {
    with_sales([sale({ status: "processing", invoice_no: "" })], 1);
    open_sale_detail("not-loaded");
    expect($<HTMLDialogElement>("#modal").open).toBe(false);
    open_sale_detail(sale().id);
    const dialog = $<HTMLDialogElement>("#modal");
    expect(dialog.querySelector('[data-item="reference"]')).toBeNull();
    expect(dialog.querySelector(".eyebrow")?.textContent).toBe(sale().id);
    expect(dialog.querySelector("[data-resume]")).not.toBeNull();
    expect(dialog.querySelector("[data-invoice]")).toBeNull();
  });

  it("resumes from the dialog into the result behind it, leaving the dialog open", async () => {
    const waiting = sale({ status: "processing", invoice_no: "" });
    with_sales([waiting], 1, {
      "POST /activate": json(200, { sale: sale(), team_email: "sent" }),
      "GET /sales": json(200, { sales: [sale()], count: 1, summary: {} }),
    });
    open_sale_detail(waiting.id);
    $<HTMLButtonElement>("#modal [data-resume]").click();
    await settle(30);
    expect($("#content h1").textContent).toBe("The licence is active");
    expect($<HTMLDialogElement>("#modal").open).toBe(true);
    expect(state.current_screen).toBe("activate");
    expect($("#crumb").textContent).toBe("Sales & invoices");
  });

  it("saves the receipt with the extension of its first byte", async () => {
    with_sales([sale()], 1, { "GET /proof/proof-1": bytes(0x89, 0x50) });
    open_sale_detail(sale().id);
    $<HTMLButtonElement>("#download-proof").click();
    await settle(20);
    expect(saved.map((file) => file.name)).toEqual([`Calvora-proof-${sale().id}.png`]);
  });

  it("offers administrators the decision on active sales only, and records it", async () => {
    let status = "proof_received";
    const service = with_sales([sale(), sale({ id: "p", status: "processing" })], 2, {
      "PUT /payment": (call) => {
        status = (call.body as { status: string }).status;
        return json(200, { ok: true });
      },
      "GET /sales": () => json(200, { sales: [sale({ payment_status: status })], count: 1, summary: {} }),
    }, member("admin"));
    open_sale_detail("p");
    expect(document.querySelector("#modal [data-payment]")).toBeNull();
    open_sale_detail(sale().id);
    expect(Array.from(document.querySelectorAll("#modal [data-payment]")).map((b) => b.getAttribute("data-payment"))).toEqual(["received", "disputed"]);
    $<HTMLButtonElement>('#modal [data-payment="received"]').click();
    await settle(30);
    expect(service.calls_to("PUT /payment").map((call) => call.body)).toEqual([{ id: sale().id, status: "received" }]);
    expect($<HTMLDialogElement>("#modal").open).toBe(false);
    expect(toast_texts().at(-1)?.text).toBe("Payment updated.");
    expect($('tr .badge').textContent).toBe("Payment received");
  });

  it("keeps the dialog open and the button usable after a refused decision", async () => {
    with_sales([sale()], 1, { "PUT /payment": json(400, { error: "Invalid payment review." }) }, member("admin"));
    open_sale_detail(sale().id);
    const button = $<HTMLButtonElement>('#modal [data-payment="disputed"]');
    button.click();
    expect(button.disabled).toBe(true);
    await settle(20);
    expect(button.disabled).toBe(false);
    expect($<HTMLDialogElement>("#modal").open).toBe(true);
    expect(toast_texts().at(-1)).toEqual({ text: "Invalid payment review.", classes: "toast bad" });
  });

  it("is redrawn by the live refresh only while it names a sale of the loaded page", () => {
    with_sales([sale()], 1);
    open_sale_detail(sale().id);
    state.sales = [sale({ payment_status: "received" })];
    redraw_sale_detail();
    expect($("#modal .detail-states .badge").textContent).toBe("Payment received");
    state.sales = [sale({ id: "other" })];
    redraw_sale_detail();
    expect($("#modal .detail-states .badge").textContent).toBe("Payment received");
  });
});
