import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RealtimeChannel, Session } from "@supabase/supabase-js";
import { stop_approval_poll } from "../../../page/core/live";
import { on_auth_state_change, sign_out } from "../../../page/core/session";
import { register_slice } from "../../../page/core/slices";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { install_fake_backend, mount_page, toast_texts, type FakeBackend } from "./support/page";
import { onboarding_state } from "../../../page/onboarding/state";
import { sales_state } from "../../../page/sales/state";

let backend: FakeBackend;
const channel = { topic: "calvora-reseller-sales-u1" } as unknown as RealtimeChannel;
const session = { access_token: "token" } as unknown as Session;

function signed_in_workspace(): void {
  state.member = { user_id: "u1", role: "reseller", status: "pending", profile: { legal_name: "Garage Nord" } };
  state.session = session;
  state.sales = [{ id: "s1" }];
  onboarding_state.pending_registration = { profile: {} as never, authorized: true, lookup_number: "", lookup_country: "", language: "en" };
  state.current_screen = "sales";
  state.sales_page = 3;
  state.account_email = "owner@garage-nord.fr";
  state.pending_partner_count = 4;
  state.live_channel = channel;
  sales_state.open_sale_id = "s1";
  render_workspace();
}

beforeEach(() => {
  mount_page();
  backend = install_fake_backend();
  vi.useRealTimers();
});

afterEach(() => {
  stop_approval_poll();
  vi.restoreAllMocks();
});

describe("sign_out", () => {
  it("signs out locally, resets the session state and shows the sign-in screen", async () => {
    signed_in_workspace();
    expect(state.approval_poll).not.toBeNull();
    const dialog = document.getElementById("modal") as HTMLDialogElement;
    dialog.show();
    state.form_dirty = true;

    await sign_out();

    expect(backend.sign_out).toHaveBeenCalledWith({ scope: "local" });
    expect(backend.remove_channel).toHaveBeenCalledWith(channel);
    expect(state).toMatchObject({
      session: null,
      member: null,
      sales: [],
      current_screen: "dashboard",
      form_dirty: false,
      sales_page: 0,
      account_email: null,
      pending_partner_count: 0,
      live_channel: null,
      approval_poll: null,
    });
    expect(onboarding_state).toMatchObject({ pending_registration: null, auth_screen: "login" });
    expect(sales_state.open_sale_id).toBeNull();
    expect(dialog.open).toBe(false);
    expect(document.querySelector(".shell")).toBeNull();
    expect(document.querySelector("form#login")).not.toBeNull();
  });

  it("runs every slice's sign-out reset; a company lookup still in flight stays stale", async () => {
    signed_in_workspace();
    const forgotten = vi.fn();
    register_slice("probe", { initial: () => {}, sign_out: forgotten });
    onboarding_state.lookup_seq = 5;
    await sign_out();
    expect(forgotten).toHaveBeenCalledTimes(1);
    expect(onboarding_state.lookup_seq).toBeGreaterThan(5);
    register_slice("probe", { initial: () => {}, sign_out: () => {} });
  });

  it("is refused during an activation", async () => {
    signed_in_workspace();
    state.activation_in_progress = true;
    await sign_out();
    expect(backend.sign_out).not.toHaveBeenCalled();
    expect(state.member).not.toBeNull();
    expect(state.live_channel).toBe(channel);
    expect(toast_texts()).toEqual([{ text: "Wait for activation to finish.", classes: "toast bad" }]);
  });

  it("still ends the page's session when the auth service fails", async () => {
    signed_in_workspace();
    backend.sign_out.mockRejectedValueOnce(new Error("Failed to fetch"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await sign_out();
    expect(state.member).toBeNull();
    expect(document.querySelector("form#login")).not.toBeNull();
  });

  it("runs from the sidebar button", async () => {
    signed_in_workspace();
    document.getElementById("logout")?.click();
    await vi.waitFor(() => expect(state.member).toBeNull());
    expect(backend.sign_out).toHaveBeenCalledTimes(1);
  });
});

describe("auth-state handler", () => {
  it.each(["SIGNED_IN", "TOKEN_REFRESHED", "INITIAL_SESSION"] as const)("stores the session of %s", (event) => {
    on_auth_state_change(event, session);
    expect(state.session).toBe(session);
  });

  it("on SIGNED_OUT with a member: drops the member, keeps the screen and sales, shows sign-in", () => {
    signed_in_workspace();
    on_auth_state_change("SIGNED_OUT", null);
    expect(state).toMatchObject({
      session: null,
      member: null,
      live_channel: null,
      approval_poll: null,
      current_screen: "sales",
      sales_page: 3,
      sales: [{ id: "s1" }],
    });
    expect(backend.remove_channel).toHaveBeenCalledWith(channel);
    expect(document.querySelector("form#login")).not.toBeNull();
  });

  it("on SIGNED_OUT without a member only clears the session", () => {
    state.session = session;
    onboarding_state.auth_screen = "reset";
    on_auth_state_change("SIGNED_OUT", null);
    expect(state.session).toBeNull();
    expect(onboarding_state.auth_screen).toBe("reset");
    expect(document.querySelector("form#login")).toBeNull();
  });
});
