// Values from the service or the user that look like markup are shown as text everywhere the
// onboarding screens and the frame put them, and never become elements or attributes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stop_approval_poll } from "../../../page/core/live";
import type { CompanyProfile, Member } from "../../../page/core/records";
import { status_badge } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { show_error, show_toast } from "../../../page/core/toasts";
import { render_workspace } from "../../../page/core/workspace";
import { PROFILE_KEY_ORDER } from "../../../page/onboarding/company_details";
import { install_onboarding } from "../../../page/onboarding/install";
import { show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { mount_page, toast_texts } from "../core/support/page";
import { company_values, type } from "./support/forms";
import { fake_auth, fake_service, json, session_of } from "./support/service";
import { onboarding_state } from "../../../page/onboarding/state";

const HOSTILE = `<img src=x onerror="window.__cvPwned=1">"'&amp;`;

function hostile_profile(): CompanyProfile {
  return Object.fromEntries(PROFILE_KEY_ORDER.map((key) => [key, `${key}${HOSTILE}`])) as unknown as CompanyProfile;
}

function hostile_member(status = "pending"): Member {
  return { user_id: "user-1", role: "reseller", status, profile: hostile_profile() };
}

/** Nothing the values carried turned into markup. */
function expect_no_markup(): void {
  expect(document.querySelectorAll("[onerror]")).toHaveLength(0);
  expect(document.querySelectorAll('img[src="x"]')).toHaveLength(0);
  expect((window as { __cvPwned?: unknown }).__cvPwned).toBeUndefined();
}

beforeEach(() => {
  mount_page();
  install_onboarding();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  fake_service();
});

afterEach(() => {
  if (onboarding_state.debounce_timer !== null) clearTimeout(onboarding_state.debounce_timer);
  stop_approval_poll();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("hostile values", () => {
  it("in the sidebar, the top bar badge and the account-status screen", () => {
    state.member = { ...hostile_member(), status: `pending${HOSTILE}` };
    state.account_email = `owner${HOSTILE}@x.fr`;
    render_workspace();
    expect(document.querySelector(".sidebar .account strong")?.textContent).toBe(`trade_name${HOSTILE}`);
    expect(document.querySelector(".topbar .badge")?.textContent).toBe(`pending${HOSTILE}`);
    expect(document.querySelector("#content .account-status .eyebrow")?.textContent).toBe(`legal_name${HOSTILE}`);
    expect(document.querySelector("#content .status-mail strong")?.textContent).toBe(
      `owner${HOSTILE}@x.fr · email${HOSTILE}`.toLowerCase(),
    );
    expect_no_markup();
  });

  it("in the company form, its heading and every field", () => {
    state.member = hostile_member("active");
    state.current_screen = "company";
    render_workspace();
    expect(document.querySelector("#company-form .company-head h2")?.textContent).toBe(`legal_name${HOSTILE}`);
    expect(company_values("#company-form")).toEqual(hostile_profile());
    expect_no_markup();
  });

  it("in the sign-up form prefilled from a kept registration, and in the signed-in hint", () => {
    state.session = session_of(`o'hara${HOSTILE}@x.fr`);
    onboarding_state.pending_registration = {
      profile: hostile_profile(), authorized: true, lookup_number: `912${HOSTILE}`, lookup_country: "", language: "en",
    };
    show_auth_screen("signup");
    expect(company_values("#signup")).toEqual(hostile_profile());
    expect(document.querySelector<HTMLInputElement>("#company-number")?.value).toBe(`912${HOSTILE}`);
    expect(document.querySelector(".auth-content .notice")?.textContent).toContain(`(o'hara${HOSTILE}@x.fr)`);
    expect_no_markup();
  });

  it("in a company lookup answer and its source", async () => {
    vi.useFakeTimers();
    fake_service({ "POST /company": json(200, { ...hostile_profile(), source: `Registry${HOSTILE}`, [`x" onclick="1`]: "y" }) });
    show_auth_screen("signup");
    type("#company-number", "912345675");
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(document.getElementById("lookup-status")?.textContent).toBe(`Company found · Registry${HOSTILE}`));
    expect(document.querySelector<HTMLInputElement>('#signup input[name="city"]')?.value).toBe(`city${HOSTILE}`);
    expect(document.querySelectorAll("[onclick]")).toHaveLength(0);
    expect_no_markup();
  });

  it("in toasts and error lines", () => {
    show_auth_screen("login");
    show_toast(HOSTILE, false, true);
    show_toast(HOSTILE, true);
    show_error("#auth-error", new Error(HOSTILE));
    expect(toast_texts().map((toast) => toast.text)).toEqual([HOSTILE, "Unable to complete this operation. Please try again."]);
    expect(document.getElementById("auth-error")?.textContent).toBe("Unable to complete this operation. Please try again.");
    expect_no_markup();
  });

  it("in a badge, both its class and its text", () => {
    const holder = document.createElement("div");
    holder.innerHTML = status_badge(HOSTILE);
    document.body.appendChild(holder);
    expect(holder.children).toHaveLength(1);
    expect(holder.firstElementChild?.textContent).toBe(HOSTILE);
    expect_no_markup();
  });
});
