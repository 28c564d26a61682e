import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  admin_event_plan, admin_event_text, on_admin_event, start_live_updates,
} from "../../../page/core/live_updates";
import { remove_live_channel } from "../../../page/core/live";
import { set_partner_count_loader } from "../../../page/core/loading";
import type { Member, SaleRecord } from "../../../page/core/records";
import {
  on_sale_update, on_sales_reloaded, payment_notice_of, refresh_sales, refresh_sales_blocked, sale_event_plan,
} from "../../../page/core/refresh_sales";
import { register_screen } from "../../../page/core/screen_registry";
import { state } from "../../../page/core/state";
import { mount_page, toast_texts } from "./support/page";
import { fake_auth, fake_service, json, session_of, settle, type FakeAuth } from "../onboarding/support/service";

const reseller = (status = "active"): Member => ({ user_id: "r-1", role: "reseller", status });
const admin: Member = { user_id: "a-1", role: "admin", status: "active" };
const sale = (id: string, payment_status: string, extra: Partial<SaleRecord> = {}): SaleRecord =>
  ({ id, status: "active", payment_status, invoice_no: `CV-${id}`, ...extra });

let auth: FakeAuth;

beforeEach(() => {
  mount_page();
  auth = fake_auth({ session: session_of("owner@garage-nord.fr") });
});
afterEach(() => {
  set_partner_count_loader(null);
  on_sales_reloaded("test", () => {});
  vi.unstubAllGlobals();
});

describe("payment_notice", () => {
  it.each([
    ["received", sale("1", "received"), "proof_received", { text: "Payment received by Calvora · invoice CV-1", error: false }],
    ["received, no previous", sale("1", "received"), null, { text: "Payment received by Calvora · invoice CV-1", error: false }],
    ["disputed", sale("2", "disputed"), "received", { text: "Payment issue flagged on invoice CV-2: please contact Calvora.", error: true }],
    ["no invoice number", sale("3", "received", { invoice_no: null }), undefined, { text: "Payment received by Calvora · invoice ", error: false }],
    ["unchanged", sale("1", "received"), "received", null],
    ["not active", sale("1", "received", { status: "processing" }), "proof_received", null],
    ["no payment status", { id: "1", status: "active" }, null, null],
    ["another status", sale("1", "proof_received"), "received", null],
    ["no sale", null, null, null],
  ])("%s", (_, given, previous, notice) => {
    expect(payment_notice_of(given, previous)).toEqual(notice);
  });

  it("is written in French for a French page", () => {
    mount_page("fr");
    expect(payment_notice_of(sale("9", "disputed"), null)?.text).toBe("Écart signalé sur le virement de la facture CV-9 : contactez Calvora.");
  });
});

describe("refresh_sales decisions", () => {
  it.each([
    ["no member", null, false, false, true],
    ["administrator", admin, false, false, true],
    ["pending reseller", reseller("pending"), false, false, true],
    ["during an activation", reseller(), true, false, true],
    ["while one runs", reseller(), false, true, true],
    ["active reseller", reseller(), false, false, false],
  ])("%s: blocked %s", (_, member, activation_in_progress, sales_refresh_in_flight, blocked) => {
    expect(refresh_sales_blocked({ member, activation_in_progress, sales_refresh_in_flight })).toBe(blocked);
  });

  const loaded = [sale("1", "proof_received"), sale("2", "received")];
  it.each([
    ["a sale off the page", sale("9", "received"), { notice_from_row: true, refresh: true }],
    ["a loaded sale whose payment changed", sale("1", "disputed"), { notice_from_row: false, refresh: true }],
    ["a loaded sale with only its invoice changed", sale("2", "received", { invoice_no: "CV-new" }), { notice_from_row: false, refresh: false }],
    ["an event without a row", {}, { notice_from_row: true, refresh: true }],
  ])("%s", (_, row, plan) => {
    expect(sale_event_plan(loaded, row)).toEqual(plan);
  });
});

describe("administrators' events", () => {
  it.each([
    ["registration", "partners", { count: false, redraw: "partners" }],
    ["registration", "notifications", { count: true, redraw: "notifications" }],
    ["company_update", "dashboard", { count: true, redraw: "none" }],
    ["activation", "sales", { count: false, redraw: "sales" }],
    ["activation", "dashboard", { count: false, redraw: "sales" }],
    ["activation", "partners", { count: false, redraw: "none" }],
    ["activation", "notifications", { count: false, redraw: "notifications" }],
  ])("%s on %s", (kind, screen, plan) => {
    expect(admin_event_plan(kind, screen)).toEqual(plan);
  });

  it.each([
    [{ kind: "activation", payload: { company: "Garage Nord" } }, "New activation · Garage Nord"],
    [{ kind: "company_update", payload: { company: "Atelier" } }, "Company updated · Atelier"],
    [{ kind: "registration", payload: null }, "New reseller request · "],
    [{ kind: "something", payload: { company: "<b>x</b>" } }, "New reseller request · <b>x</b>"],
  ])("toast of %j", (row, text) => {
    expect(admin_event_text(row)).toBe(text);
  });

  it("redraws the reseller list once on a registration and leaves the count to it", async () => {
    state.member = admin;
    state.current_screen = "partners";
    const partners = vi.fn();
    const count = vi.fn();
    register_screen("partners", partners);
    set_partner_count_loader(count);
    document.getElementById("app")!.innerHTML = `<div id="content"></div>`;
    await on_admin_event({ kind: "registration", payload: { company: "Nord" } });
    expect(partners).toHaveBeenCalledTimes(1);
    expect(count).not.toHaveBeenCalled();
    expect(toast_texts().map((toast) => toast.text)).toEqual(["New reseller request · Nord"]);
  });

  it("reloads the sales page and redraws the sales screen on an activation", async () => {
    state.member = admin;
    state.current_screen = "sales";
    const drawn = vi.fn();
    register_screen("sales", drawn);
    document.getElementById("app")!.innerHTML = `<div id="content"></div>`;
    const service = fake_service({ "GET /sales": json(200, { sales: [sale("7", "received")], count: 1, summary: { sales: 1 } }) });
    await on_admin_event({ kind: "activation", payload: { company: "Nord" } });
    expect(service.calls.map((call) => call.key)).toEqual(["GET /sales?page=0"]);
    expect(state.sales.map((entry) => entry.id)).toEqual(["7"]);
    expect(drawn).toHaveBeenCalledTimes(1);
  });
});

describe("refresh_sales", () => {
  beforeEach(() => {
    state.member = reseller();
    state.current_screen = "dashboard";
    document.getElementById("app")!.innerHTML = `<div id="content"></div>`;
  });

  it("notices each change against the statuses held before the reload, once", async () => {
    state.sales = [sale("1", "proof_received"), sale("2", "proof_received"), sale("3", "received")];
    fake_service({
      "GET /sales": json(200, { sales: [sale("1", "received"), sale("2", "disputed"), sale("3", "received"), sale("4", "received")], count: 4 }),
    });
    const drawn = vi.fn();
    const reloaded = vi.fn();
    register_screen("dashboard", drawn);
    on_sales_reloaded("test", reloaded);
    await refresh_sales();
    expect(toast_texts()).toEqual([
      { text: "Payment received by Calvora · invoice CV-1", classes: "toast" },
      { text: "Payment issue flagged on invoice CV-2: please contact Calvora.", classes: "toast bad" },
    ]);
    expect(drawn).toHaveBeenCalledTimes(1);
    expect(reloaded).toHaveBeenCalledTimes(1);
    expect(state.sales_refresh_in_flight).toBe(false);
  });

  it("drops a trigger while one runs, redraws nothing over unsaved input, and stays silent on failure", async () => {
    let answer: (reply: Response) => void = () => {};
    const service = fake_service({ "GET /sales": () => new Promise<Response>((resolve) => { answer = resolve; }) });
    const drawn = vi.fn();
    register_screen("dashboard", drawn);
    state.form_dirty = true;
    const first = refresh_sales();
    await refresh_sales();
    await settle();
    expect(service.calls_to("GET /sales")).toHaveLength(1);
    answer(json(500, { error: "Internal error." }));
    await first;
    expect(state.sales_refresh_in_flight).toBe(false);
    expect(toast_texts()).toEqual([]);
    expect(drawn).not.toHaveBeenCalled();
  });

  it("an update for a sale off the page shows its notice at once and no second one after the reload", async () => {
    state.sales = [sale("1", "proof_received")];
    fake_service({ "GET /sales": json(200, { sales: [sale("9", "received"), sale("1", "proof_received")], count: 2 }) });
    on_sale_update(sale("9", "received"));
    expect(toast_texts().map((toast) => toast.text)).toEqual(["Payment received by Calvora · invoice CV-9"]);
    await settle(30);
    expect(state.sales.map((entry) => entry.id)).toEqual(["9", "1"]);
    expect(toast_texts()).toHaveLength(1);
  });
});

describe("start_live_updates", () => {
  interface FakeChannel { name: string; bindings: unknown[]; subscribed: boolean }
  let channels: FakeChannel[];

  beforeEach(() => {
    channels = [];
    const client = auth.client as unknown as Record<string, unknown>;
    client["channel"] = vi.fn((name: string) => {
      const channel: FakeChannel = { name, bindings: [], subscribed: false };
      const builder = {
        on: (_type: string, filter: unknown) => {
          channel.bindings.push(filter);
          return builder;
        },
        subscribe: () => {
          channel.subscribed = true;
          channels.push(channel);
          return channel;
        },
      };
      return builder;
    });
  });
  afterEach(() => remove_live_channel());

  it.each([
    ["an administrator", admin, "calvora-reseller-team", { event: "INSERT", schema: "public", table: "cv_reseller_notifications" }],
    [
      "an active reseller", reseller(), "calvora-reseller-sales-r-1",
      { event: "UPDATE", schema: "public", table: "cv_reseller_sales", filter: "reseller_id=eq.r-1" },
    ],
  ])("subscribes %s's channel", async (_, member, name, binding) => {
    state.member = member;
    await start_live_updates();
    expect(channels).toEqual([{ name, bindings: [binding], subscribed: true }]);
  });

  it.each([["pending", reseller("pending")], ["suspended", reseller("suspended")], ["no member", null]])(
    "opens nothing for %s",
    async (_, member) => {
      state.member = member;
      await start_live_updates();
      expect(channels).toEqual([]);
    },
  );

  it("replaces the earlier set and keeps only the last of two quick starts", async () => {
    state.member = admin;
    await start_live_updates();
    const first = state.live_channel;
    await Promise.all([start_live_updates(), start_live_updates()]);
    expect(auth.client.removeChannel).toHaveBeenCalledWith(first);
    expect(channels).toHaveLength(2);
    expect(state.live_channel).toBe(channels[1]);
  });

  it("opens nothing when sign-out comes while the old channel leaves", async () => {
    state.member = admin;
    await start_live_updates();
    const start = start_live_updates();
    remove_live_channel();
    await start;
    expect(channels).toHaveLength(1);
    expect(state.live_channel).toBeNull();
  });
});
