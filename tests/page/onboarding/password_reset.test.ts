import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PUBLISHABLE_KEY } from "../../../page/core/settings";
import { state } from "../../../page/core/state";
import { show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { mount_page, toast_texts } from "../core/support/page";
import { click, input, submit, text_of, type } from "./support/forms";
import { fake_auth, fake_service, json, network_failure, RESET_KEY, type FakeService } from "./support/service";
import { onboarding_state } from "../../../page/onboarding/state";

const TOKEN = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const LINK = `http://127.0.0.1:54321/functions/v1/password-reset?token=${TOKEN.toUpperCase()}&lang=fr`;

let service: FakeService;

beforeEach(() => {
  mount_page();
  fake_auth();
  service = fake_service({ [RESET_KEY]: json(200, { ok: true }) });
});

afterEach(() => vi.unstubAllGlobals());

function reset_calls() {
  return service.calls_to(RESET_KEY);
}

describe("Forgot password?", () => {
  beforeEach(() => show_auth_screen("login"));

  it("sends nothing with an empty e-mail field", async () => {
    type('#login input[name="email"]', "   ");
    click("#forgot");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe("Enter your email first."));
    expect(service.calls).toEqual([]);
  });

  it("asks the reset function directly, then opens the reset screen with a toast", async () => {
    type('#login input[name="email"]', " owner@garage-nord.fr ");
    click("#forgot");
    await vi.waitFor(() => expect(onboarding_state.auth_screen).toBe("reset"));
    const [call] = reset_calls();
    expect(call?.method).toBe("POST");
    expect(call?.headers).toEqual({ apikey: PUBLISHABLE_KEY, "Content-Type": "application/json" });
    expect(call?.body).toEqual({ action: "request", email: "owner@garage-nord.fr", lang: "en" });
    expect(toast_texts()).toEqual([{ text: "If an account exists, a password reset email will be sent.", classes: "toast" }]);
  });

  it.each([
    ["en", json(500, { error: "smtp down" }), "The request failed. Try again later."],
    ["fr", json(429, {}), "La demande a échoué. Réessayez plus tard."],
    ["fr", network_failure(), "Connexion à Calvora impossible. Vérifiez votre connexion Internet."],
  ])("in %s, a failed request stays on sign-in with %j", async (language, reply, shown) => {
    mount_page(language);
    fake_auth();
    service.routes.set(RESET_KEY, reply);
    show_auth_screen("login");
    type('#login input[name="email"]', "owner@garage-nord.fr");
    click("#forgot");
    await vi.waitFor(() => expect(text_of("#auth-error")).toBe(shown));
    expect(onboarding_state.auth_screen).toBe("login");
    expect(reset_calls()[0]?.body).toMatchObject({ lang: language });
  });
});

describe("reset screen", () => {
  beforeEach(() => show_auth_screen("reset"));

  function set_password(pasted: string, password = "a new long password", confirm = password): void {
    type('#reset input[name="reset_link"]', pasted);
    type('#reset input[name="new_password"]', password);
    type('#reset input[name="confirm_password"]', confirm);
    submit("#reset");
  }

  it("has the form of the pasted link and the new password", () => {
    expect(text_of(".auth-head h2")).toBe("Change my password");
    expect(input('#reset input[name="reset_link"]')).toMatchObject({ type: "text", required: true });
    expect(input('#reset input[name="reset_link"]').getAttribute("autocomplete")).toBe("off");
    for (const name of ["new_password", "confirm_password"]) {
      expect(input(`#reset input[name="${name}"]`)).toMatchObject({ type: "password", required: true, minLength: 12 });
      expect(input(`#reset input[name="${name}"]`).getAttribute("autocomplete")).toBe("new-password");
    }
    expect(text_of("#reset #reset-error")).toBe("");
    expect(text_of('#reset button[type="submit"]')).toBe("Save the new password");
    expect(text_of("#back-login")).toBe("Back to sign in");
  });

  it.each([
    ["a whole link with a capitalised token", LINK],
    ["a bare token", `  ${TOKEN}  `],
  ])("accepts %s and sends the token in lower case", async (_case, pasted) => {
    set_password(pasted);
    await vi.waitFor(() => expect(onboarding_state.auth_screen).toBe("login"));
    expect(reset_calls().map((call) => call.body)).toEqual([
      { action: "set", token: TOKEN, password: "a new long password", lang: "en" },
    ]);
    expect(reset_calls()[0]?.headers["Authorization"]).toBeUndefined();
    expect(toast_texts()).toEqual([{ text: "Password changed. Sign in with your new password.", classes: "toast" }]);
  });

  it.each([
    ["a token of 63 digits", TOKEN.slice(1), "a new long password", "Paste the complete link received by email."],
    ["a link without token", "https://calvora.com/reset?code=1", "a new long password", "Paste the complete link received by email."],
    ["different passwords", TOKEN, "another long password", "The passwords do not match."],
  ])("fails before sending with %s", async (_case, pasted, confirm, shown) => {
    set_password(pasted, "a new long password", confirm);
    await vi.waitFor(() => expect(text_of("#reset-error")).toBe(shown));
    expect(service.calls).toEqual([]);
    expect(document.querySelector<HTMLButtonElement>('#reset button[type="submit"]')?.disabled).toBe(false);
  });

  it.each([
    ["its own message, unchanged", json(200, { ok: false, message: "Ce lien a expiré. <b>Demandez-en un autre.</b>" }), "Ce lien a expiré. <b>Demandez-en un autre.</b>"],
    ["a refusal without message", json(400, { ok: false }), "The change failed. Request a new link."],
    ["a failure status even with ok", json(500, { ok: true }), "The change failed. Request a new link."],
    ["a success without ok", json(200, {}), "The change failed. Request a new link."],
  ])("shows %s", async (_case, reply, shown) => {
    service.routes.set(RESET_KEY, reply);
    set_password(LINK);
    await vi.waitFor(() => expect(text_of("#reset-error")).toBe(shown));
    expect(onboarding_state.auth_screen).toBe("reset");
    expect(document.querySelector("#reset-error b")).toBeNull();
  });

  it("shows the reader's own error for an answer that is not JSON", async () => {
    service.routes.set(RESET_KEY, new Response("<html>502</html>", { status: 502 }));
    set_password(LINK);
    await vi.waitFor(() => expect(text_of("#reset-error")).not.toBe(""));
    expect(onboarding_state.auth_screen).toBe("reset");
  });

  it("writes its messages in French without translating them again", async () => {
    mount_page("fr");
    fake_auth();
    show_auth_screen("reset");
    set_password(TOKEN.slice(2));
    await vi.waitFor(() => expect(text_of("#reset-error")).toBe("Collez le lien complet reçu par e-mail."));
  });
});
