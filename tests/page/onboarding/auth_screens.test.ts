import { beforeEach, describe, expect, it } from "vitest";
import { state, type AuthScreen } from "../../../page/core/state";
import { show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { mount_page } from "../core/support/page";
import { onboarding_state } from "../../../page/onboarding/state";

function attributes(selector: string, names: string[]): Record<string, string | null> {
  const element = document.querySelector(selector);
  return Object.fromEntries(names.map((name) => [name, element?.getAttribute(name) ?? null]));
}

beforeEach(() => mount_page());

describe("auth layout", () => {
  it("draws the side panel and the form panel", () => {
    show_auth_screen("login");
    const showcase = document.querySelector(".auth .showcase")!;
    expect(showcase.querySelector("img.showcase-mark")?.getAttribute("src")).toMatch(/^data:image\/svg\+xml;charset=utf-8,%3Csvg/);
    const mark = decodeURIComponent(showcase.querySelector("img.showcase-mark")!.getAttribute("src")!.split(",")[1]!);
    // Colours are case-insensitive in SVG; the artwork may write them either way.
    for (const colour of ["#ec2225", "#572562", "#0159d8"]) expect(mark.toLowerCase()).toContain(colour);
    expect(showcase.querySelector(".brand img")?.getAttribute("alt")).toBe("Calvora");
    expect(showcase.querySelector(".eyebrow")?.textContent).toBe("Reseller programme");
    expect(showcase.querySelector("h1")?.textContent).toBe("Resell Calvora.Keep the margin.");
    expect(showcase.querySelector("h1 .grad-text")?.textContent).toBe("Keep the margin.");
    expect(Array.from(showcase.querySelectorAll(".perks li strong")).map((s) => s.textContent)).toEqual([
      "Up to 35% margin", "Instant activation", "Free 30-day Calvora demo", "Official brand kit",
    ]);
    expect(Array.from(showcase.querySelectorAll(".perks svg")).map((s) => s.getAttribute("data-icon"))).toEqual([
      "percent", "zap", "gift", "palette",
    ]);
    expect(showcase.querySelector(".showcase-foot")?.textContent).toBe("Calvora SAS · Lyon · calvora.com");
    const panel = document.querySelector(".auth .auth-panel")!;
    expect(panel.firstElementChild?.querySelector("select.lang[data-language]")).not.toBeNull();
    expect(panel.querySelector(".auth-panel-foot")?.textContent).toBe("Calvora SAS · Calvora Reseller");
    expect(document.querySelector("i[data-lucide]")).toBeNull();
  });

  it.each([
    ["login", false],
    ["reset", false],
    ["signup", true],
  ] as const)("%s uses the wide variant: %s", (mode, wide) => {
    show_auth_screen(mode);
    expect(document.querySelector(".auth")?.classList.contains("wide")).toBe(wide);
    expect(document.querySelector(".auth-head .eyebrow")?.textContent).toBe("CALVORA RESELLER");
  });

  it("speaks the current language", () => {
    mount_page("fr");
    show_auth_screen("login");
    expect(document.querySelector(".showcase h1 .grad-text")?.textContent).toBe("Gardez la marge.");
    expect(document.querySelector(".auth-head h2")?.textContent).toBe("Connexion revendeur");
    expect(document.querySelector("#forgot")?.textContent).toBe("Mot de passe oublié ?");
  });
});

describe("sign-in screen", () => {
  beforeEach(() => show_auth_screen("login"));

  it("has the heading, the text and the hint", () => {
    expect(document.querySelector(".auth-head h2")?.textContent).toBe("Reseller sign in");
    expect(document.querySelector(".auth-head p")?.textContent).toBe("Sign in to manage your reseller business.");
    expect(document.querySelector(".auth-content .notice")?.textContent).toBe(
      "Already have a Calvora account? Sign in with the email and password you use in the Calvora app.",
    );
  });

  it.each([
    ['#login input[name="email"]', { type: "email", autocomplete: "username", required: "" }, "Email address"],
    ['#login input[name="password"]', { type: "password", autocomplete: "current-password", required: "" }, "Password"],
  ])("field %s", (selector, expected, label) => {
    expect(attributes(selector, Object.keys(expected))).toEqual(expected);
    expect(document.querySelector(selector)?.closest("label.field")?.querySelector("span")?.textContent).toBe(label);
  });

  it("offers an example e-mail address as placeholder", () => {
    expect(document.querySelector('#login input[name="email"]')?.getAttribute("placeholder")).toMatch(/^[^@\s]+@[^@\s]+\.[a-z]+$/);
  });

  it("has the partner line, the forgot link, an empty error line and the submit button", () => {
    expect(document.querySelector("#login .auth-line small")?.textContent).toBe("For Calvora partners");
    expect(document.querySelector("#login button#forgot[type=button]")?.textContent).toBe("Forgot password?");
    const error = document.querySelector("#login #auth-error.error");
    expect(error?.textContent).toBe("");
    const submit = document.querySelector<HTMLButtonElement>('#login button[type="submit"]');
    expect(submit?.textContent).toBe("Sign in");
    expect(submit?.querySelector('svg[data-icon="arrow-right"]')).not.toBeNull();
  });

  it("keeps the page on submit", () => {
    const form = document.querySelector<HTMLFormElement>("#login")!;
    const event = new Event("submit", { cancelable: true });
    form.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ["#have-reset-link", "I already have a reset link", "reset", "#back-login"],
    ["#signup-link", "Create my workspace", "signup", "#login-link"],
  ] as const)("%s (%s) opens %s, which leads back to sign-in", (link, text, mode, back) => {
    const button = document.querySelector<HTMLElement>(link)!;
    expect(button.textContent).toBe(text);
    button.click();
    expect(onboarding_state.auth_screen).toBe(mode);
    document.querySelector<HTMLElement>(back)!.click();
    expect(onboarding_state.auth_screen).toBe("login");
    expect(document.querySelector("form#login")).not.toBeNull();
  });

  it("asks new resellers to create their workspace", () => {
    expect(document.querySelector("#signup-link")?.parentElement?.textContent).toBe("New reseller? Create my workspace");
  });
});

describe("show_auth_screen state effects", () => {
  it.each(["login", "signup", "reset"] as const)("%s advances lookup_seq and clears form_dirty", (mode: AuthScreen) => {
    onboarding_state.lookup_seq = 7;
    state.form_dirty = true;
    show_auth_screen(mode);
    expect(onboarding_state).toMatchObject({ auth_screen: mode, lookup_seq: 8 });
    expect(state.form_dirty).toBe(false);
  });

  it.each([
    ["signup", null],
    ["login", { source: "VIES" }],
    ["reset", { source: "VIES" }],
  ] as const)("%s leaves lookup_result %j", (mode, expected) => {
    onboarding_state.lookup_result = { source: "VIES" };
    show_auth_screen(mode);
    expect(onboarding_state.lookup_result).toEqual(expected);
  });

  it("defaults to the sign-in screen", () => {
    onboarding_state.auth_screen = "reset";
    show_auth_screen();
    expect(onboarding_state.auth_screen).toBe("login");
  });
});
