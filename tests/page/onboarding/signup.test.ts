import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stop_approval_poll } from "../../../page/core/live";
import type { RegistrationRequest } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { mount_page } from "../core/support/page";
import {
  choose_language, click, company_values, fill_company, input, submit, text_of, type, TYPED_PROFILE,
} from "./support/forms";
import { fake_auth, fake_service, json, session_of, type FakeAuth, type FakeService } from "./support/service";
import { onboarding_state } from "../../../page/onboarding/state";

const FOUND = {
  legal_name: "ATELIER NUMERIQUE DU RHONE",
  trade_name: "ANR STUDIO",
  address: "12 RUE DE LA REPUBLIQUE",
  postal_code: "69002",
  city: "LYON",
  country: "FR",
  company_number: "912345675",
  tax_number: "FR65912345675",
  legal_representative: "Camille Durand",
  source: "Recherche d’entreprises",
  registry_id: 42,
};

const member = { user_id: "user-1", role: "reseller", status: "pending", profile: { legal_name: "Garage Nord SARL" } };

let service: FakeService;
let auth: FakeAuth;

beforeEach(() => {
  mount_page();
  auth = fake_auth();
  service = fake_service({
    "POST /company": json(200, FOUND),
    "POST /register": json(200, { member }),
    "GET /me": json(200, { member, catalog: {}, declaration: {}, email: "owner@garage-nord.fr" }),
    "GET /sales?page=0": json(200, { sales: [], count: 0, summary: {} }),
  });
});

afterEach(() => {
  // A lookup still waiting for its pause must not fire into the next test's service.
  if (onboarding_state.debounce_timer !== null) clearTimeout(onboarding_state.debounce_timer);
  stop_approval_poll();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function field_attributes(name: string) {
  const field = input(`#signup .company-details input[name="${name}"]`);
  return {
    type: field.type,
    required: field.required,
    max: field.maxLength,
    min: field.minLength,
    placeholder: field.placeholder,
    autocomplete: field.getAttribute("autocomplete"),
    label: field.closest("label.field")?.querySelector("span")?.textContent,
    wide: field.closest("label.field")?.classList.contains("span2"),
  };
}

describe("sign-up screen, signed out", () => {
  beforeEach(() => show_auth_screen("signup"));

  it("has the head, the step strip and the lookup box", () => {
    expect(text_of(".auth-head h2")).toBe("Create your reseller workspace");
    expect(text_of(".auth-head p")).toBe("Enter your business number. Available registry details fill in automatically.");
    const steps = Array.from(document.querySelectorAll(".signup-steps li"));
    expect(steps.map((step) => step.textContent)).toEqual(["1Company", "2Account", "3Calvora approval"]);
    expect(steps.map((step) => step.classList.contains("current"))).toEqual([true, false, false]);
    const number = input("#signup #company-number");
    expect(number.getAttribute("name")).toBeNull();
    expect(number.maxLength).toBe(40);
    expect(number.getAttribute("autocomplete")).toBe("off");
    expect(number.placeholder).toMatch(/^CN913\S*… \/ US123\S*… \/ \d{14}$/);
    expect(number.closest("label")?.textContent).toBe("Business registration, VAT or LEI number");
    expect(text_of("#signup #lookup-status")).toBe("");
    expect(text_of("#signup button#manual-registration[type=button]")).toBe("My company is not listed");
  });

  it("lays out the twelve company fields in order with their constraints", () => {
    const names = Array.from(document.querySelectorAll<HTMLInputElement>("#signup .company-details input")).map((f) => f.name);
    expect(names).toEqual([
      "legal_name", "trade_name", "address", "postal_code", "city", "country", "company_number", "tax_number",
      "legal_representative", "contact_name", "email", "phone",
    ]);
    expect(field_attributes("legal_name")).toMatchObject({ type: "text", required: true, max: 160, label: "Legal company name" });
    expect(field_attributes("trade_name")).toMatchObject({ required: false, max: 160, label: "Trading name (optional)" });
    expect(field_attributes("address")).toMatchObject({ required: true, max: 300, wide: true, label: "Street address" });
    expect(field_attributes("postal_code")).toMatchObject({ required: true, max: 20 });
    expect(field_attributes("city")).toMatchObject({ required: true, max: 100 });
    expect(field_attributes("country")).toMatchObject({ required: true, max: 2, min: 2, placeholder: "PL / FR", label: "Country · ISO code" });
    expect(field_attributes("company_number")).toMatchObject({ required: true, max: 30, label: "Business number" });
    expect(field_attributes("tax_number")).toMatchObject({ required: false, max: 30, label: "VAT number (optional)" });
    expect(field_attributes("tax_number").placeholder).toMatch(/^PL\d{10}$/);
    expect(field_attributes("legal_representative")).toMatchObject({ required: false, max: 160, label: "President / legal representative" });
    expect(field_attributes("contact_name")).toMatchObject({ required: false, autocomplete: "name", label: "Your full name (optional)" });
    expect(field_attributes("email")).toMatchObject({ type: "email", required: true, max: 160, autocomplete: "email", label: "Billing email" });
    expect(field_attributes("phone")).toMatchObject({ type: "tel", required: false, max: 40, label: "Phone number (optional)" });
  });

  it("asks for the sign-in details of the new account", () => {
    expect(text_of("#signup h3")).toBe("Your sign-in details");
    expect(input('#signup input[name="login_email"]')).toMatchObject({ type: "email", required: true });
    expect(input('#signup input[name="login_email"]').getAttribute("autocomplete")).toBe("username");
    for (const name of ["new_password", "confirm_password"]) {
      const field = input(`#signup input[name="${name}"]`);
      expect(field).toMatchObject({ type: "password", required: true, minLength: 12 });
      expect(field.getAttribute("autocomplete")).toBe("new-password");
    }
  });

  it("ends with the required authorisation, the note, the error line and the links", () => {
    const box = input('#signup input[name="authorized"]');
    expect(box).toMatchObject({ type: "checkbox", required: true, checked: false });
    expect(box.closest("label")?.textContent).toMatch(/^I am authorised to represent this company\./);
    expect(text_of("#signup p.help")).toMatch(/^These details are used to verify your company/);
    expect(text_of("#signup #auth-error")).toBe("");
    expect(text_of('#signup button[type="submit"]')).toBe("Create reseller workspace");
    expect(text_of(".auth-links")).toBe("Already have an account? Sign in");
    expect(document.getElementById("signout-link")).toBeNull();
  });

  it("is drawn in French", () => {
    mount_page("fr");
    fake_auth();
    show_auth_screen("signup");
    expect(text_of(".auth-head h2")).toBe("Créer votre espace revendeur");
    expect(text_of('#signup button[type="submit"]')).toBe("Créer mon espace revendeur");
    expect(field_attributes("trade_name").label).toBe("Nom commercial (facultatif)");
  });
});

describe("sign-up screen, signed in", () => {
  it("greets the account, has no password fields and offers sign-out", async () => {
    state.session = session_of(`o'brien+"x"@garage-nord.fr`);
    show_auth_screen("signup");
    expect(text_of(".auth-content .notice")).toBe(
      `Signed in with your Calvora account (o'brien+"x"@garage-nord.fr). Complete your company details to send your request.`,
    );
    expect(document.querySelector('#signup input[type="password"]')).toBeNull();
    expect(document.querySelector('#signup input[name="login_email"]')).toBeNull();
    expect(document.getElementById("login-link")).toBeNull();
    click("#signout-link");
    await vi.waitFor(() => expect(onboarding_state.auth_screen).toBe("login"));
    expect(auth.sign_out).toHaveBeenCalledWith({ scope: "local" });
  });

  it("is prefilled from the pending registration, never its authorisation", () => {
    state.session = session_of("owner@garage-nord.fr");
    onboarding_state.pending_registration = {
      profile: { ...TYPED_PROFILE }, authorized: true, lookup_number: "912 345 675", lookup_country: "FR", language: "en",
    } as RegistrationRequest;
    show_auth_screen("signup");
    expect(company_values("#signup")).toEqual(TYPED_PROFILE);
    expect(input("#company-number").value).toBe("912 345 675");
    expect(input('#signup input[name="authorized"]').checked).toBe(false);
  });
});

describe("company lookup", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    show_auth_screen("signup");
  });

  it("asks for the complete number below five characters, empties the registry fields and sends nothing", async () => {
    fill_company("#signup");
    type("#company-number", " 12.3/4-");
    expect(text_of("#lookup-status")).toBe("Enter your complete business number.");
    expect(company_values("#signup")).toEqual({
      ...Object.fromEntries(Object.keys(TYPED_PROFILE).map((key) => [key, ""])),
      contact_name: TYPED_PROFILE.contact_name, email: TYPED_PROFILE.email, phone: TYPED_PROFILE.phone,
    });
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.calls).toEqual([]);
  });

  it("sends one public lookup 650 ms after the last key and fills the form with the fill flash", async () => {
    state.session = session_of("owner@garage-nord.fr");
    for (const text of ["9", "91", "912", "9123", "91234", "912345", "9123456", "91234567", "912345675 "]) {
      type("#company-number", text);
      await vi.advanceTimersByTimeAsync(400);
    }
    expect(service.calls).toEqual([]);
    expect(text_of("#lookup-status")).toBe("Searching the official registry…");
    await vi.advanceTimersByTimeAsync(250);
    await vi.waitFor(() => expect(text_of("#lookup-status")).toBe("Company found · Recherche d’entreprises"));
    expect(service.calls.map((call) => [call.key, call.body, call.headers["Authorization"]])).toEqual([
      ["POST /company", { number: "912345675" }, undefined],
    ]);
    const { source: _source, registry_id: _id, ...fields } = FOUND;
    expect(company_values("#signup")).toMatchObject(fields);
    for (const name of Object.keys(fields)) expect(input(`#signup input[name="${name}"]`).classList.contains("autofill")).toBe(true);
    expect(input('#signup input[name="email"]').classList.contains("autofill")).toBe(false);
    expect(onboarding_state.lookup_result).toEqual(FOUND);
    expect(document.getElementById("lookup-status")?.classList.contains("fail")).toBe(false);
  });

  it("uses only the answer to the latest number", async () => {
    const answers: ((reply: Response) => void)[] = [];
    service.routes.set("POST /company", () => new Promise<Response>((resolve) => answers.push(resolve)));
    type("#company-number", "91234567");
    await vi.advanceTimersByTimeAsync(650);
    type("#company-number", "912345675");
    await vi.advanceTimersByTimeAsync(650);
    expect(service.calls.map((call) => call.body)).toEqual([{ number: "91234567" }, { number: "912345675" }]);
    answers[1]!(json(200, { ...FOUND, legal_name: "Latest SAS" }));
    await vi.waitFor(() => expect(input('#signup input[name="legal_name"]').value).toBe("Latest SAS"));
    answers[0]!(json(200, { ...FOUND, legal_name: "Stale SAS", source: "Stale" }));
    await vi.advanceTimersByTimeAsync(50);
    expect(input('#signup input[name="legal_name"]').value).toBe("Latest SAS");
    expect(onboarding_state.lookup_result).toMatchObject({ legal_name: "Latest SAS" });
    expect(text_of("#lookup-status")).toBe("Company found · Recherche d’entreprises");
  });

  it("drops an answer that arrives after another auth screen was drawn", async () => {
    let answer: (reply: Response) => void = () => {};
    service.routes.set("POST /company", () => new Promise<Response>((resolve) => (answer = resolve)));
    type("#company-number", "912345675");
    await vi.advanceTimersByTimeAsync(650);
    show_auth_screen("login");
    show_auth_screen("signup");
    answer(json(200, FOUND));
    await vi.advanceTimersByTimeAsync(50);
    expect(onboarding_state.lookup_result).toBeNull();
    expect(input('#signup input[name="legal_name"]').value).toBe("");
  });

  it.each([
    ["pl-123-456-78", "PL"],
    ["PL 1234567", "PL"],
    ["123 456 789", "BE"],
  ])("after a failed lookup for %j the country field holds %j", async (number, country) => {
    service.routes.set("POST /company", json(404, { error: "No public company record matches this number in the selected country." }));
    type('#signup input[name="country"]', "BE");
    type("#company-number", number);
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(document.getElementById("lookup-status")?.classList.contains("fail")).toBe(true));
    expect(input('#signup input[name="country"]').value).toBe(country === "BE" ? "" : country);
    expect(text_of("#lookup-status")).toBe("No public company record matches this number in the selected country.");
    expect(onboarding_state.lookup_result).toBeNull();
  });

  it("shows the lookup failure in the current language and clears the fail mark on the next key", async () => {
    mount_page("fr");
    fake_auth();
    service = fake_service({ "POST /company": json(429, { error: "Too many company searches. Please try again later." }) });
    show_auth_screen("signup");
    type("#company-number", "912345675");
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(document.getElementById("lookup-status")?.classList.contains("fail")).toBe(true));
    expect(text_of("#lookup-status")).toBe("Trop de recherches d’entreprise. Réessayez plus tard.");
    type("#company-number", "91234567");
    expect(document.getElementById("lookup-status")?.classList.contains("fail")).toBe(false);
    expect(text_of("#lookup-status")).toBe("Recherche dans le registre officiel…");
  });

  it("\"My company is not listed\" cancels the lookup, empties the number and moves to the first field", async () => {
    type("#company-number", "912345675");
    click("#manual-registration");
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.calls).toEqual([]);
    expect(input("#company-number").value).toBe("");
    expect(text_of("#lookup-status")).toBe("Complete the fields below. Calvora will review your company manually.");
    expect(document.activeElement).toBe(input('#signup input[name="legal_name"]'));
    expect(onboarding_state.debounce_timer).toBeNull();
  });
});

describe("submit registration", () => {
  function fill_signed_out(password = "correct horse battery", confirm = password): void {
    fill_company("#signup");
    type('#signup input[name="login_email"]', "  owner@garage-nord.fr ");
    type('#signup input[name="new_password"]', password);
    type('#signup input[name="confirm_password"]', confirm);
    input('#signup input[name="authorized"]').checked = true;
  }

  const expected_request = (overrides: Partial<RegistrationRequest> = {}): RegistrationRequest => ({
    profile: {
      legal_name: "Garage Nord SARL", trade_name: "Garage Nord", address: "1 rue du Port", postal_code: "59000",
      city: "Lille", country: "FR", company_number: "912345675", tax_number: "FR65912345675",
      legal_representative: "Camille Durand", email: "billing@garage-nord.fr", phone: "+33 3 20 00 00 00",
      contact_name: "Alex Martin",
    },
    authorized: true, lookup_number: "", lookup_country: "", language: "en",
    ...overrides,
  });

  it("refuses while the lookup is searching for a typed number", async () => {
    show_auth_screen("signup");
    fill_signed_out();
    type("#company-number", "912345675");
    submit("#signup");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe("Wait for the company lookup to finish."));
    expect(auth.sign_up).not.toHaveBeenCalled();
    expect(onboarding_state.pending_registration).toBeNull();
  });

  it("proceeds when the searching number was emptied", async () => {
    auth = fake_auth({ sign_up: null });
    show_auth_screen("signup");
    fill_signed_out();
    type("#company-number", "912345675");
    input("#company-number").value = "";
    submit("#signup");
    await vi.waitFor(() => expect(auth.sign_up).toHaveBeenCalledTimes(1));
  });

  it("fails before any account is created when the passwords differ", async () => {
    show_auth_screen("signup");
    fill_signed_out("correct horse battery", "correct horse batterY");
    submit("#signup");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe("The passwords do not match."));
    expect(auth.sign_up).not.toHaveBeenCalled();
    expect(input('#signup button[type="submit"]' as string).disabled).toBe(false);
  });

  it("signs up with the request in the metadata and asks to confirm the e-mail when no session comes back", async () => {
    auth = fake_auth({ sign_up: null });
    show_auth_screen("signup");
    fill_signed_out();
    submit("#signup");
    await vi.waitFor(() => expect(text_of(".auth-content h2")).toBe("Confirm your email"));
    expect(auth.sign_up).toHaveBeenCalledWith({
      email: "owner@garage-nord.fr",
      password: "correct horse battery",
      options: { data: { reseller_registration: expected_request() } },
    });
    expect(onboarding_state.pending_registration).toEqual(expected_request());
    expect(onboarding_state.auth_screen).toBe("signup");
    expect(service.calls).toEqual([]);
    expect(text_of(".auth-content p")).toMatch(/^Open the confirmation email, then return here to sign in\./);
    expect(document.querySelector(".auth-content svg[data-icon='mail']")).not.toBeNull();
    const back = document.querySelector<HTMLButtonElement>("#back-login")!;
    expect(back.classList.contains("full")).toBe(true);
    back.click();
    expect(onboarding_state.auth_screen).toBe("login");
  });

  it("draws the sign-up form again, prefilled, when the language changes on the confirmation screen", async () => {
    auth = fake_auth({ sign_up: null });
    show_auth_screen("signup");
    fill_signed_out();
    submit("#signup");
    await vi.waitFor(() => expect(text_of(".auth-content h2")).toBe("Confirm your email"));
    choose_language("fr");
    expect(text_of(".auth-head h2")).toBe("Créer votre espace revendeur");
    expect(company_values("#signup")).toEqual(TYPED_PROFILE);
  });

  it("registers at once when sign-up returns a session, then opens the workspace", async () => {
    auth = fake_auth({ sign_up: session_of("owner@garage-nord.fr") });
    show_auth_screen("signup");
    fill_signed_out();
    submit("#signup");
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(service.calls.map((call) => call.key)).toEqual(["POST /register", "GET /me", "GET /sales?page=0"]);
    expect(service.calls[0]?.body).toEqual(expected_request());
    expect(service.calls[0]?.headers["Authorization"]).toBe("Bearer access-token-1");
    expect(onboarding_state.pending_registration).toBeNull();
  });

  it("posts /register directly for a signed-in account", async () => {
    auth = fake_auth({ session: session_of("owner@garage-nord.fr") });
    state.session = auth.current.session;
    show_auth_screen("signup");
    fill_company("#signup");
    input('#signup input[name="authorized"]').checked = true;
    submit("#signup");
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(auth.sign_up).not.toHaveBeenCalled();
    expect(service.calls[0]?.key).toBe("POST /register");
  });

  it.each([
    ["after a successful lookup", "found", { lookup_number: "912 345 675", lookup_country: "FR" }],
    ["after a failed lookup", "failed", {}],
    ["after \"My company is not listed\"", "not_listed", {}],
  ] as const)("carries the lookup %s", async (_case, outcome, lookup) => {
    vi.useFakeTimers();
    auth = fake_auth({ session: session_of("owner@garage-nord.fr") });
    state.session = auth.current.session;
    if (outcome === "failed") service.routes.set("POST /company", json(404, { error: "Enter a valid business number." }));
    show_auth_screen("signup");
    type("#company-number", " 912 345 675 ");
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(text_of("#lookup-status")).not.toMatch(/…/));
    if (outcome === "not_listed") click("#manual-registration");
    fill_company("#signup");
    input('#signup input[name="authorized"]').checked = true;
    submit("#signup");
    await vi.waitFor(() => expect(service.calls_to("POST /register")).toHaveLength(1));
    expect(service.calls_to("POST /register")[0]?.body).toEqual(expected_request(lookup));
  });

  it.each([
    ["en", "User already registered", "User already registered"],
    ["fr", "User already registered", "Un compte existe déjà pour cet e-mail"],
    ["en", "Password should be at least 12 characters.", "Password should be at least 12 characters."],
  ])("in %s, a sign-up refused with %j shows %j and keeps the typed values", async (language, message, shown) => {
    mount_page(language);
    auth = fake_auth({ sign_up: message });
    fake_service();
    show_auth_screen("signup");
    fill_signed_out();
    submit("#signup");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe(shown));
    expect(company_values("#signup")).toEqual(TYPED_PROFILE);
    expect(input('#signup button[type="submit"]' as string).disabled).toBe(false);
  });

  it("shows a refused registration in the error line, in French", async () => {
    mount_page("fr");
    auth = fake_auth({ session: session_of("owner@garage-nord.fr") });
    state.session = auth.current.session;
    service = fake_service({ "POST /register": json(400, { error: "Invalid country or billing email." }) });
    show_auth_screen("signup");
    fill_company("#signup");
    submit("#signup");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe("Pays ou e-mail de facturation invalide."));
    expect(onboarding_state.pending_registration).not.toBeNull();
  });

  it("sends the form once however often it is submitted while running", async () => {
    let answer: (reply: Response) => void = () => {};
    auth = fake_auth({ session: session_of("owner@garage-nord.fr") });
    state.session = auth.current.session;
    service.routes.set("POST /register", () => new Promise<Response>((resolve) => (answer = resolve)));
    show_auth_screen("signup");
    fill_company("#signup");
    submit("#signup");
    await vi.waitFor(() => expect(service.calls_to("POST /register")).toHaveLength(1));
    expect(document.querySelector<HTMLButtonElement>('#signup button[type="submit"]')?.disabled).toBe(true);
    submit("#signup");
    submit("#signup");
    answer(json(200, { member }));
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(service.calls_to("POST /register")).toHaveLength(1);
  });
});

describe("language change on the sign-up form", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    show_auth_screen("signup");
  });

  it("keeps every typed value, the tick and the company found", async () => {
    type("#company-number", "912345675");
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(onboarding_state.lookup_result).not.toBeNull());
    fill_company("#signup", { contact_name: "Alex Martin", email: "billing@garage-nord.fr", phone: "+33 1" });
    type('#signup input[name="login_email"]', "owner@garage-nord.fr");
    type('#signup input[name="new_password"]', "correct horse battery");
    input('#signup input[name="authorized"]').checked = true;
    const before = company_values("#signup");
    choose_language("fr");
    await vi.advanceTimersByTimeAsync(2000);
    expect(text_of(".auth-head h2")).toBe("Créer votre espace revendeur");
    expect(company_values("#signup")).toEqual(before);
    expect(input("#company-number").value).toBe("912345675");
    expect(input('#signup input[name="login_email"]').value).toBe("owner@garage-nord.fr");
    expect(input('#signup input[name="new_password"]').value).toBe("correct horse battery");
    expect(input('#signup input[name="authorized"]').checked).toBe(true);
    expect(onboarding_state.lookup_result).toEqual(FOUND);
    expect(text_of("#lookup-status")).toBe("Entreprise reconnue · Recherche d’entreprises");
    expect(service.calls_to("POST /company")).toHaveLength(1);
  });

  it("runs an unfinished lookup again", async () => {
    type("#company-number", "912345675");
    choose_language("de");
    await vi.advanceTimersByTimeAsync(650);
    await vi.waitFor(() => expect(onboarding_state.lookup_result).not.toBeNull());
    expect(service.calls_to("POST /company").map((call) => call.body)).toEqual([{ number: "912345675" }]);
  });
});
