import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { stop_approval_poll } from "../../../page/core/live";
import { state } from "../../../page/core/state";
import { install_onboarding } from "../../../page/onboarding/install";
import { show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { mount_page } from "../core/support/page";
import { input, submit, text_of, type } from "./support/forms";
import { fake_auth, fake_service, json, network_failure, session_of, type FakeAuth, type FakeService } from "./support/service";
import { onboarding_state } from "../../../page/onboarding/state";

const pending = { user_id: "user-1", role: "reseller", status: "pending", profile: { legal_name: "Garage Nord SARL" } };
const registration = {
  profile: { legal_name: "Garage Nord SARL", email: "billing@garage-nord.fr" },
  authorized: true, lookup_number: "", lookup_country: "", language: "en",
};

let service: FakeService;
let auth: FakeAuth;

function sign_in_as(email: string, password: string): void {
  type('#login input[name="email"]', email);
  type('#login input[name="password"]', password);
  submit("#login");
}

beforeEach(() => {
  mount_page();
  install_onboarding();
  auth = fake_auth({ sign_in: session_of("owner@garage-nord.fr") });
  service = fake_service({
    "GET /me": json(200, { member: pending, catalog: {}, declaration: {}, email: "owner@garage-nord.fr" }),
    "GET /sales?page=0": json(200, { sales: [], count: 0, summary: {} }),
    "POST /register": json(200, { member: pending }),
  });
  show_auth_screen("login");
});

afterEach(() => {
  stop_approval_poll();
  vi.unstubAllGlobals();
});

describe("sign in", () => {
  it("signs in with the trimmed e-mail and the password as typed, then opens the workspace", async () => {
    sign_in_as("  owner@garage-nord.fr ", "  spaced secret  ");
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(auth.sign_in).toHaveBeenCalledWith({ email: "owner@garage-nord.fr", password: "  spaced secret  " });
    expect(state.session?.access_token).toBe("access-token-1");
    expect(service.calls.map((call) => [call.key, call.headers["Authorization"]])).toEqual([
      ["GET /me", "Bearer access-token-1"],
      ["GET /sales?page=0", "Bearer access-token-1"],
    ]);
    expect(document.querySelector("#content [data-screen='account-status'] h2")?.textContent).toBe("Registration received");
  });

  it("registers an account whose confirmed sign-up left its request in the metadata", async () => {
    auth = fake_auth({ sign_in: session_of("owner@garage-nord.fr", { reseller_registration: registration }) });
    service.routes.set("GET /me", json(200, { catalog: {}, declaration: {}, email: "owner@garage-nord.fr" }));
    sign_in_as("owner@garage-nord.fr", "correct horse battery");
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(service.calls.map((call) => call.key)).toEqual(["GET /me", "POST /register", "GET /sales?page=0"]);
    expect(service.calls[1]?.body).toEqual(registration);
  });

  it("continues the registration of a Calvora account that has no reseller member", async () => {
    service.routes.set("GET /me", json(200, { catalog: {}, declaration: {}, email: "owner@garage-nord.fr" }));
    sign_in_as("owner@garage-nord.fr", "correct horse battery");
    await vi.waitFor(() => expect(onboarding_state.auth_screen).toBe("signup"));
    expect(text_of(".auth-content .notice")).toMatch(/^Signed in with your Calvora account \(owner@garage-nord\.fr\)\./);
    expect(document.querySelector('#signup input[type="password"]')).toBeNull();
  });

  it.each([
    ["en", "Invalid login credentials", "Invalid login credentials"],
    ["fr", "Invalid login credentials", "Identifiants de connexion invalides"],
    ["en", "Email not confirmed", "Email not confirmed"],
    ["en", "Some new auth wording", "Unable to complete this operation. Please try again."],
  ])("in %s, a refused sign-in (%j) shows %j and keeps the form", async (language, message, shown) => {
    mount_page(language);
    auth = fake_auth({ sign_in: message });
    show_auth_screen("login");
    sign_in_as("owner@garage-nord.fr", "wrong password!");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe(shown));
    expect(input('#login input[name="email"]').value).toBe("owner@garage-nord.fr");
    expect(input('#login input[name="password"]').value).toBe("wrong password!");
    expect(document.querySelector<HTMLButtonElement>('#login button[type="submit"]')?.disabled).toBe(false);
    expect(service.calls).toEqual([]);
  });

  it.each([
    ["a service without a readable error", new Response("<h1>Bad gateway</h1>", { status: 502 }), "en", "Unable to complete this operation. Please try again."],
    ["a known service refusal", json(403, { error: "Your reseller account is suspended. Contact Calvora." }), "en", "Your reseller account is suspended. Contact Calvora."],
    ["a network failure", network_failure(), "fr", "Connexion à Calvora impossible. Vérifiez votre connexion Internet."],
  ])("shows a workspace loading failure (%s) in the error line", async (_case, reply, language, shown) => {
    mount_page(language);
    fake_auth({ sign_in: session_of("owner@garage-nord.fr") });
    show_auth_screen("login");
    service.routes.set("GET /me", reply);
    sign_in_as("owner@garage-nord.fr", "correct horse battery");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe(shown));
    expect(document.querySelector(".shell")).toBeNull();
  });

  it("clears the previous error and disables the button while signing in", async () => {
    let answer: (reply: Response) => void = () => {};
    service.routes.set("GET /me", () => new Promise<Response>((resolve) => (answer = resolve)));
    document.getElementById("auth-error")!.textContent = "Invalid login credentials";
    sign_in_as("owner@garage-nord.fr", "correct horse battery");
    await vi.waitFor(() => expect(service.calls).toHaveLength(1));
    expect(text_of("#auth-error")).toBe("");
    expect(document.querySelector<HTMLButtonElement>('#login button[type="submit"]')?.disabled).toBe(true);
    submit("#login");
    answer(json(200, { member: pending, catalog: {}, declaration: {} }));
    await vi.waitFor(() => expect(document.querySelector(".shell")).not.toBeNull());
    expect(auth.sign_in).toHaveBeenCalledTimes(1);
  });
});
