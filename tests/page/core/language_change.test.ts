import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { current_language } from "../../../page/i18n/index";
import { stop_approval_poll } from "../../../page/core/live";
import { register_language_keeper } from "../../../page/core/language_change";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { register_auth_screen, show_auth_screen } from "../../../page/onboarding/show_auth_screen";
import { install_fake_backend, mount_page, toast_texts } from "./support/page";
import { onboarding_state } from "../../../page/onboarding/state";
import { sales_state } from "../../../page/sales/state";

function choose(language: string): HTMLSelectElement {
  const select = document.querySelector<HTMLSelectElement>("select[data-language]");
  if (!select) throw new Error("no language selector");
  select.value = language;
  select.dispatchEvent(new Event("change"));
  return document.querySelector<HTMLSelectElement>("select[data-language]") as HTMLSelectElement;
}

function type_into(selector: string, value: string): void {
  const input = document.querySelector<HTMLInputElement>(selector);
  if (!input) throw new Error(`no ${selector}`);
  input.value = value;
}

beforeEach(() => {
  mount_page();
  install_fake_backend();
});
afterEach(() => stop_approval_poll());

describe("change of language", () => {
  it.each([
    ["form_dirty", "form_dirty"],
    ["activation_in_progress", "activation_in_progress"],
  ] as const)("is refused while %s: the selector goes back and an error toast shows", (_label, flag) => {
    state.member = { user_id: "u1", role: "reseller", status: "active", profile: { legal_name: "A" } };
    render_workspace();
    state[flag] = true;
    const select = choose("de");
    expect(current_language()).toBe("en");
    expect(select.value).toBe("en");
    expect(document.documentElement.lang).toBe("en");
    expect(toast_texts()).toEqual([
      { text: "Finish or save the form before changing language.", classes: "toast bad" },
    ]);
    expect(document.querySelector("#crumb")?.textContent).toBe("Overview");
  });

  it("redraws the workspace in the new language and closes the dialog", () => {
    state.member = { user_id: "u1", role: "reseller", status: "active", profile: { legal_name: "A" } };
    state.current_screen = "sales";
    render_workspace();
    const dialog = document.getElementById("modal") as HTMLDialogElement;
    dialog.show();
    sales_state.open_sale_id = "s1";
    choose("fr");
    expect(current_language()).toBe("fr");
    expect(document.documentElement.lang).toBe("fr");
    expect(localStorage.getItem("cv-reseller-language")).toBe("fr");
    expect(document.querySelector("#crumb")?.textContent).toBe("Ventes & factures");
    expect(document.querySelector<HTMLSelectElement>("select[data-language]")?.value).toBe("fr");
    expect(dialog.open).toBe(false);
    expect(sales_state.open_sale_id).toBeNull();
  });

  it.each([
    ["ar", "rtl"],
    ["he", "rtl"],
    ["fa", "rtl"],
    ["pl", "ltr"],
  ])("sets the page direction for %s to %s", (language, dir) => {
    show_auth_screen("login");
    choose(language);
    expect(document.documentElement.getAttribute("dir")).toBe(dir);
  });

  it("asks each feature's keeper before the redraw and runs its restore after it", () => {
    const seen: string[] = [];
    register_language_keeper("probe", () => {
      seen.push(`keep ${document.documentElement.lang}`);
      return () => seen.push(`restore ${document.documentElement.lang} ${document.querySelector(".auth-head h2")?.textContent}`);
    });
    show_auth_screen("login");
    choose("fr");
    register_language_keeper("probe", () => {});
    expect(seen).toEqual(["keep en", "restore fr Connexion revendeur"]);
  });

  it("keeps what was typed on the sign-in screen", () => {
    show_auth_screen("login");
    type_into('#login input[name="email"]', "owner@garage-nord.fr");
    type_into('#login input[name="password"]', "correct horse battery");
    choose("fr");
    expect(document.querySelector(".auth-head h2")?.textContent).toBe("Connexion revendeur");
    expect(document.querySelector<HTMLInputElement>('#login input[name="email"]')?.value).toBe("owner@garage-nord.fr");
    expect(document.querySelector<HTMLInputElement>('#login input[name="password"]')?.value).toBe("correct horse battery");
  });

  it("stays on the auth screen that was shown", () => {
    show_auth_screen("reset");
    choose("de");
    expect(onboarding_state.auth_screen).toBe("reset");
    expect(document.getElementById("back-login")).not.toBeNull();
  });

  it("redraws the offline banner text in the new language", () => {
    show_auth_screen("login");
    choose("fr");
    expect(document.getElementById("offline")?.textContent).toBe(
      "Hors connexion · les activations nécessitent une connexion au serveur Calvora.",
    );
  });

  describe("on the sign-up screen", () => {
    // A sign-up view carrying the ids the rule relies on; the real form registers itself the same way.
    beforeEach(() => {
      register_auth_screen("signup", {
        html: () =>
          `<form id="signup"><input id="company-number"><p id="lookup-status"></p>` +
          `<input name="legal_name"><input type="checkbox" name="authorized"></form>`,
        bind: () => {},
      });
    });

    function inputs_fired(): string[] {
      const fired: string[] = [];
      document.getElementById("app")?.addEventListener("input", (event) => fired.push((event.target as HTMLElement).id));
      return fired;
    }

    it("puts back typed values, the tick and the company found", () => {
      show_auth_screen("signup");
      type_into("#company-number", "123 456 789");
      type_into('#signup input[name="legal_name"]', "Garage Nord SARL");
      document.querySelector<HTMLInputElement>('#signup input[name="authorized"]')!.checked = true;
      onboarding_state.lookup_result = { legal_name: "Garage Nord SARL", source: "INSEE Sirene", country: "FR" };
      const fired = inputs_fired();
      choose("fr");
      expect(document.querySelector<HTMLInputElement>("#company-number")?.value).toBe("123 456 789");
      expect(document.querySelector<HTMLInputElement>('#signup input[name="legal_name"]')?.value).toBe("Garage Nord SARL");
      expect(document.querySelector<HTMLInputElement>('#signup input[name="authorized"]')?.checked).toBe(true);
      expect(onboarding_state.lookup_result).toMatchObject({ source: "INSEE Sirene" });
      expect(document.getElementById("lookup-status")?.textContent).toBe("Entreprise reconnue · INSEE Sirene");
      expect(fired).toEqual([]);
    });

    it("starts the lookup again when it had not answered", () => {
      show_auth_screen("signup");
      type_into("#company-number", "123 456 789");
      const fired = inputs_fired();
      choose("fr");
      expect(onboarding_state.lookup_result).toBeNull();
      expect(fired).toEqual(["company-number"]);
    });

    it("leaves the lookup alone with an empty company number", () => {
      show_auth_screen("signup");
      onboarding_state.lookup_result = { source: "VIES" };
      const fired = inputs_fired();
      choose("fr");
      expect(fired).toEqual([]);
      expect(onboarding_state.lookup_result).toBeNull();
      expect(document.getElementById("lookup-status")?.textContent).toBe("");
    });
  });
});
