import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { restart_approval_poll, stop_approval_poll } from "../../../page/core/live";
import {
  approval_tick, load_sales, load_workspace, set_live_updates_starter, set_partner_count_loader,
} from "../../../page/core/loading";
import type { Member, RegistrationRequest } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { mount_page, toast_texts } from "./support/page";
import { fake_auth, fake_service, json, session_of, type FakeService } from "../onboarding/support/service";
import { onboarding_state } from "../../../page/onboarding/state";

const catalog = { pro: { name: "Pro", price: 118800, features: ["Unlimited files"] } };
const declaration = { en: "I certify…", version: 3, sources: [] };

function member(status: string, role = "reseller"): Member {
  return { user_id: "user-1", role, status, profile: { legal_name: "Garage Nord SARL", email: "billing@garage-nord.fr" } };
}

function registration(authorized: boolean, legal_name = "Garage Nord SARL"): RegistrationRequest {
  return {
    profile: {
      legal_name, trade_name: "", address: "1 rue du Port", postal_code: "59000", city: "Lille", country: "FR",
      company_number: "912345675", tax_number: "", legal_representative: "", email: "billing@garage-nord.fr",
      phone: "", contact_name: "",
    },
    authorized,
    lookup_number: "",
    lookup_country: "",
    language: "en",
  };
}

const sales_reply = { sales: [{ id: "s1" }, { id: "s2" }], count: 72, summary: { sales: 72 } };

let service: FakeService;
let live_started: ReturnType<typeof vi.fn<() => void>>;
let partner_count: ReturnType<typeof vi.fn<() => void>>;

beforeEach(() => {
  mount_page();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  live_started = vi.fn(() => {});
  partner_count = vi.fn(() => {});
  set_live_updates_starter(live_started);
  set_partner_count_loader(partner_count);
});

afterEach(() => {
  stop_approval_poll();
  set_live_updates_starter(null);
  set_partner_count_loader(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function keys(): string[] {
  return service.calls.map((call) => call.key);
}

describe("load_workspace with a member", () => {
  it("fills the state from /me, loads the first sales page and draws the frame", async () => {
    service = fake_service({
      "GET /me": json(200, {
        member: member("active"), catalog, prices: { pro: 80784 }, declaration, email: "owner@garage-nord.fr",
        calvora: { status: "demo", daily_files: 1 },
      }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    await load_workspace();
    expect(keys()).toEqual(["GET /me", "GET /sales?page=0"]);
    expect(state).toMatchObject({
      member: member("active"), catalog, prices: { pro: 80784 }, declaration, account_email: "owner@garage-nord.fr",
      product_account: { status: "demo", daily_files: 1 }, sales: sales_reply.sales, sales_count: 72,
      sales_summary: { sales: 72 },
    });
    expect(document.querySelector(".shell .sidebar")).not.toBeNull();
    expect(live_started).toHaveBeenCalledTimes(1);
    expect(partner_count).not.toHaveBeenCalled();
  });

  it("takes absent prices and product account as null", async () => {
    service = fake_service({
      "GET /me": json(200, { member: member("active"), catalog, declaration, email: "a@b.fr" }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    state.prices = { pro: 1 };
    state.product_account = { status: "licence" };
    await load_workspace();
    expect(state.prices).toBeNull();
    expect(state.product_account).toBeNull();
  });

  it("counts the pending companies for an administrator", async () => {
    service = fake_service({
      "GET /me": json(200, { member: member("active", "admin"), catalog, declaration, email: "admin@calvora.com" }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    await load_workspace();
    expect(partner_count).toHaveBeenCalledTimes(1);
    expect(live_started).toHaveBeenCalledTimes(1);
  });

  it("asks again for the sales page the user was on", async () => {
    service = fake_service({
      "GET /me": json(200, { member: member("active"), catalog, declaration }),
      "GET /sales?page=2": json(200, sales_reply),
    });
    state.sales_page = 2;
    await load_workspace();
    expect(keys()).toEqual(["GET /me", "GET /sales?page=2"]);
  });

  it("loads a suspended reseller's workspace without asking for sales", async () => {
    service = fake_service({ "GET /me": json(200, { member: member("suspended"), catalog, declaration }) });
    state.sales = [{ id: "old" }];
    state.sales_summary = { sales: 3 };
    state.sales_count = 3;
    await load_workspace();
    expect(keys()).toEqual(["GET /me"]);
    expect(state).toMatchObject({ sales: [], sales_summary: {}, sales_count: 3 });
    expect(document.querySelector("#content [data-screen='account-status']")).not.toBeNull();
  });

  it.each([
    ["GET /me", [] as string[]],
    ["GET /sales?page=0", ["member"]],
  ])("throws when %s fails and draws nothing", async (failing, kept) => {
    service = fake_service({
      "GET /me": json(200, { member: member("active"), catalog, declaration }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    service.routes.set(failing, json(401, { error: "Your session expired. Please sign in again." }));
    await expect(load_workspace()).rejects.toThrow("Your session expired. Please sign in again.");
    expect(document.querySelector(".shell")).toBeNull();
    expect(state.member !== null).toBe(kept.includes("member"));
    expect(live_started).not.toHaveBeenCalled();
  });
});

describe("load_workspace without a member", () => {
  it("registers the authorized request kept in the user metadata and opens the workspace", async () => {
    const request = registration(true);
    fake_auth({ session: session_of("owner@garage-nord.fr", { reseller_registration: request }) });
    service = fake_service({
      "GET /me": json(200, { catalog, declaration, email: "owner@garage-nord.fr" }),
      "POST /register": json(200, { member: member("pending") }),
      "GET /sales?page=0": json(200, { sales: [], count: 0, summary: {} }),
    });
    await load_workspace();
    expect(keys()).toEqual(["GET /me", "POST /register", "GET /sales?page=0"]);
    expect(service.calls_to("POST /register")[0]?.body).toEqual(request);
    expect(state.member).toEqual(member("pending"));
    expect(onboarding_state.pending_registration).toBeNull();
    expect(document.querySelector("form#signup")).toBeNull();
    expect(document.querySelector(".shell")).not.toBeNull();
  });

  it("prefers the registration held in memory to the one in the metadata", async () => {
    fake_auth({ session: session_of("owner@garage-nord.fr", { reseller_registration: registration(true, "Old name") }) });
    service = fake_service({
      "GET /me": json(200, { catalog, declaration }),
      "POST /register": json(200, { member: member("pending") }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    onboarding_state.pending_registration = registration(true, "Typed name");
    await load_workspace();
    expect((service.calls_to("POST /register")[0]?.body as RegistrationRequest).profile.legal_name).toBe("Typed name");
  });

  it.each([
    ["no registration at all", {}],
    ["a registration without authorisation", { reseller_registration: registration(false) }],
    ["metadata that is not a registration", { reseller_registration: "yes" }],
  ])("shows the sign-up screen for %s", async (_case, metadata) => {
    fake_auth({ session: session_of("owner@garage-nord.fr", metadata) });
    service = fake_service({ "GET /me": json(200, { catalog, declaration, email: "owner@garage-nord.fr" }) });
    await load_workspace();
    expect(keys()).toEqual(["GET /me"]);
    expect(onboarding_state.auth_screen).toBe("signup");
    expect(document.querySelector("form#signup")).not.toBeNull();
    expect(document.querySelector("#signup input[name='login_email']")).toBeNull();
  });

  it.each([
    ["an error reply", json(403, { error: "Confirm your email address before continuing." })],
    ["a reply without member", json(200, {})],
  ])("falls back silently to the prefilled sign-up screen after %s", async (_case, reply) => {
    const request = registration(true, "Garage Nord SARL");
    fake_auth({ session: session_of("owner@garage-nord.fr", { reseller_registration: request }) });
    service = fake_service({ "GET /me": json(200, { catalog, declaration }), "POST /register": reply });
    await load_workspace();
    expect(onboarding_state.auth_screen).toBe("signup");
    expect(onboarding_state.pending_registration).toEqual(request);
    expect(document.querySelector<HTMLInputElement>("#signup input[name='legal_name']")?.value).toBe("Garage Nord SARL");
    expect(document.getElementById("auth-error")?.textContent).toBe("");
    expect(toast_texts()).toEqual([]);
  });
});

describe("load_sales", () => {
  it("sends nothing without a member", async () => {
    service = fake_service();
    state.sales = [{ id: "x" }];
    await load_sales();
    expect(service.calls).toEqual([]);
    expect(state.sales).toEqual([]);
  });

  it("throws the request client's error", async () => {
    service = fake_service({ "GET /sales?page=0": json(500, { error: "The request could not be completed." }) });
    state.member = member("active");
    await expect(load_sales()).rejects.toThrow("The request could not be completed.");
  });
});

describe("approval_tick", () => {
  beforeEach(() => {
    state.member = member("pending");
    state.catalog = catalog;
    state.account_email = "owner@garage-nord.fr";
  });

  it("opens the full workspace when the member has become active", async () => {
    service = fake_service({
      "GET /me": json(200, { member: member("active"), catalog: {}, email: "other@x.fr" }),
      "GET /sales?page=0": json(200, sales_reply),
    });
    await approval_tick();
    expect(state.member?.status).toBe("active");
    expect(state.catalog).toBe(catalog);
    expect(state.account_email).toBe("owner@garage-nord.fr");
    expect(state.sales).toEqual(sales_reply.sales);
    expect(document.querySelector(".topbar .badge")?.textContent).toBe("Active");
    expect(live_started).toHaveBeenCalledTimes(1);
    expect(toast_texts()).toEqual([{ text: "Your reseller workspace is now active.", classes: "toast" }]);
  });

  it("keeps a dirty form as it is and stops polling", async () => {
    service = fake_service({ "GET /me": json(200, { member: member("active") }) });
    restart_approval_poll();
    state.form_dirty = true;
    await approval_tick();
    expect(keys()).toEqual(["GET /me"]);
    expect(state.approval_poll).toBeNull();
    expect(document.querySelector(".shell")).toBeNull();
    expect(toast_texts()).toHaveLength(1);
  });

  it.each([
    ["still pending", json(200, { member: member("pending") })],
    ["suspended meanwhile", json(200, { member: member("suspended") })],
    ["a failure", json(500, { error: "Unauthorized." })],
  ])("does nothing visible when the reply says %s", async (_case, reply) => {
    service = fake_service({ "GET /me": reply });
    await approval_tick();
    expect(state.member?.status).toBe("pending");
    expect(toast_texts()).toEqual([]);
    expect(live_started).not.toHaveBeenCalled();
  });

  it("stops the poll once the member is no longer pending", async () => {
    service = fake_service();
    restart_approval_poll();
    state.member = member("active");
    await approval_tick();
    expect(service.calls).toEqual([]);
    expect(state.approval_poll).toBeNull();
  });
});
