import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stop_approval_poll } from "../../../page/core/live";
import { navigate } from "../../../page/core/navigation";
import type { Member } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { install_onboarding } from "../../../page/onboarding/install";
import { mount_page, toast_texts } from "../core/support/page";
import { choose_language, company_values, input, submit, text_of, type, TYPED_PROFILE } from "./support/forms";
import { fake_auth, fake_service, json, session_of, type FakeService } from "./support/service";

const PROFILE = { ...TYPED_PROFILE };

function member(status: string, profile: Member["profile"] = PROFILE, role = "reseller"): Member {
  return { user_id: "user-1", role, status, profile };
}

let service: FakeService;

beforeEach(() => {
  mount_page();
  install_onboarding();
  fake_auth({ session: session_of("owner@garage-nord.fr") });
  service = fake_service({ "PUT /profile": json(200, { member: member("active", { ...PROFILE, city: "Roubaix" }) }) });
  state.member = member("active");
  state.current_screen = "company";
  render_workspace();
});

afterEach(() => {
  stop_approval_poll();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function stub_confirm(answer: boolean) {
  const confirm = vi.fn(() => answer);
  Object.defineProperty(window, "confirm", { value: confirm, configurable: true, writable: true });
  return confirm;
}

describe("company screen", () => {
  it("shows the head, the status, the prefilled block, the review notice and the save button", () => {
    expect(text_of("#content .page-head h1")).toBe("My company");
    expect(text_of("#content .page-head p")).toBe("The details used for your invoices and partnership.");
    const form = document.querySelector("#content form#company-form")!;
    expect(form.querySelector(".company-head h2")?.textContent).toBe("Garage Nord SARL");
    expect(form.querySelector(".company-head small")?.textContent).toBe("Account status");
    expect(form.querySelector(".company-head .badge")?.className).toBe("badge active");
    expect(company_values("#company-form")).toEqual(PROFILE);
    expect(form.querySelector(".notice.amber svg[data-icon='shield-check']")).not.toBeNull();
    expect(form.querySelector(".notice.amber")?.textContent).toMatch(/^Changing company identity, address or registration details requires a new Calvora review\./);
    expect(text_of("#company-form #profile-error")).toBe("");
    expect(text_of('#company-form button[type="submit"]')).toBe("Save company details");
  });

  it("is open to an administrator and to a suspended reseller", () => {
    for (const someone of [member("active", PROFILE, "admin"), member("suspended")]) {
      state.member = someone;
      render_workspace();
      expect(document.querySelector("#content form#company-form")).not.toBeNull();
    }
  });

  it("marks the form dirty on input, so that leaving asks first", () => {
    const confirm = stub_confirm(false);
    type('#company-form input[name="city"]', "Roubaix");
    expect(state.form_dirty).toBe(true);
    navigate("dashboard");
    expect(confirm).toHaveBeenCalledWith("Leave this form without saving?");
    expect(state.current_screen).toBe("company");
    expect(input('#company-form input[name="city"]').value).toBe("Roubaix");
  });

  it("refuses a change of language while the form is dirty", () => {
    type('#company-form input[name="city"]', "Roubaix");
    choose_language("fr");
    expect(toast_texts()).toEqual([{ text: "Finish or save the form before changing language.", classes: "toast bad" }]);
    expect(input('#company-form input[name="city"]').value).toBe("Roubaix");
  });

  it("saves the collected block, takes the answered member and redraws the frame", async () => {
    type('#company-form input[name="city"]', "  Roubaix ");
    submit("#company-form");
    await vi.waitFor(() => expect(toast_texts()).toEqual([{ text: "Company details saved.", classes: "toast" }]));
    const [call] = service.calls;
    expect(call?.key).toBe("PUT /profile");
    expect(call?.body).toEqual({
      profile: {
        legal_name: PROFILE.legal_name, trade_name: PROFILE.trade_name, address: PROFILE.address,
        postal_code: PROFILE.postal_code, city: "Roubaix", country: PROFILE.country,
        company_number: PROFILE.company_number, tax_number: PROFILE.tax_number,
        legal_representative: PROFILE.legal_representative, email: PROFILE.email, phone: PROFILE.phone,
        contact_name: PROFILE.contact_name,
      },
    });
    expect(Object.keys((call?.body as { profile: object }).profile)).toEqual([
      "legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number", "tax_number",
      "legal_representative", "email", "phone", "contact_name",
    ]);
    expect(state.form_dirty).toBe(false);
    expect(input('#company-form input[name="city"]').value).toBe("Roubaix");
  });

  it("shows the review badge at once and starts the approval poll when the service asks for a new review", async () => {
    service.routes.set("PUT /profile", json(200, { member: member("pending", { ...PROFILE, legal_name: "Garage Nord SAS" }) }));
    expect(state.approval_poll).toBeNull();
    type('#company-form input[name="legal_name"]', "Garage Nord SAS");
    submit("#company-form");
    await vi.waitFor(() => expect(text_of(".topbar .badge")).toBe("Under review"));
    expect(text_of("#company-form .company-head .badge")).toBe("Under review");
    expect(text_of(".sidebar .account strong")).toBe("Garage Nord");
    expect(state.approval_poll).not.toBeNull();
    expect(document.querySelector("#content form#company-form")).not.toBeNull();
  });

  it.each([
    ["en", json(400, { error: "Invalid country or billing email." }), "Invalid country or billing email."],
    ["fr", json(400, { error: "Missing company field: city" }), "Complétez les champs obligatoires de votre entreprise."],
    ["en", json(500, { error: "duplicate key value violates unique constraint" }), "Unable to complete this operation. Please try again."],
    ["en", json(200, {}), "Unable to complete this operation. Please try again."],
  ])("in %s, a failed save keeps the typed values and the dirty mark, and shows %j", async (language, reply, shown) => {
    mount_page(language);
    install_onboarding();
    fake_auth({ session: session_of("owner@garage-nord.fr") });
    service = fake_service({ "PUT /profile": reply });
    state.member = member("active");
    state.current_screen = "company";
    render_workspace();
    type('#company-form input[name="country"]', "XX");
    submit("#company-form");
    await vi.waitFor(() => expect(text_of("#profile-error")).toBe(shown));
    expect(input('#company-form input[name="country"]').value).toBe("XX");
    expect(state.form_dirty).toBe(true);
    expect(state.member?.profile?.country).toBe("FR");
    expect(document.querySelector<HTMLButtonElement>('#company-form button[type="submit"]')?.disabled).toBe(false);
    const confirm = stub_confirm(false);
    navigate("sales");
    expect(confirm).toHaveBeenCalledTimes(1);
  });
});
