import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { boot } from "../../../page/core/boot";
import { state } from "../../../page/core/state";
import { run_update_check } from "../../../page/update/check";
import { install_update } from "../../../page/update/install";
import { install_fake_backend, mount_page, toast_texts } from "../core/support/page";
import { onboarding_state } from "../../../page/onboarding/state";

vi.mock("../../../page/update/check", () => ({ run_update_check: vi.fn(async () => false) }));
const update_check = vi.mocked(run_update_check);

beforeEach(() => {
  mount_page();
  install_update();
  install_fake_backend();
  update_check.mockReset();
});
afterEach(() => vi.restoreAllMocks());

describe("boot", () => {
  it("applies the language, then draws the sign-in screen with its form", async () => {
    update_check.mockResolvedValue(false);
    mount_page("de");
    await boot();
    expect(document.documentElement.lang).toBe("de");
    expect(document.documentElement.dir).toBe("ltr");
    expect(localStorage.getItem("cv-reseller-language")).toBe("de");
    expect(document.querySelector(".initial-loading")).toBeNull();
    expect(onboarding_state.auth_screen).toBe("login");
    const form = document.querySelector("form#login");
    expect(form?.querySelector('input[name="email"]')).not.toBeNull();
    expect(form?.querySelector('input[name="password"]')).not.toBeNull();
    expect(form?.querySelector('button[type="submit"]')).not.toBeNull();
    expect(toast_texts()).toEqual([]);
  });

  it("sets the offline banner before the update check", async () => {
    Object.defineProperty(navigator, "onLine", { value: false, configurable: true });
    let hidden_during_check: boolean | undefined;
    update_check.mockImplementation(async () => {
      hidden_during_check = document.getElementById("offline")?.hidden;
      return false;
    });
    await boot();
    expect(hidden_during_check).toBe(false);
    Object.defineProperty(navigator, "onLine", { value: true, configurable: true });
  });

  it.each([
    ["failed", "en", "Update failed: you can continue with this version."],
    ["failed", "fr", "La mise à jour a échoué : vous pouvez continuer avec cette version."],
  ] as const)("shows the sign-in screen and a raw error toast when the check yields %s (%s)", async (outcome, language, text) => {
    mount_page(language);
    update_check.mockResolvedValue(outcome);
    await boot();
    expect(document.querySelector("form#login")).not.toBeNull();
    expect(toast_texts()).toEqual([{ text, classes: "toast bad" }]);
  });

  it("treats a check that throws as a failed update", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    update_check.mockRejectedValue(new Error("boom"));
    await boot();
    expect(document.querySelector("form#login")).not.toBeNull();
    expect(toast_texts()).toEqual([{ text: "Update failed: you can continue with this version.", classes: "toast bad" }]);
  });

  it("stops when an installer went to the shell, leaving the update screen", async () => {
    update_check.mockImplementation(async () => {
      document.getElementById("app")!.innerHTML = `<div class="update-screen"></div>`;
      return true;
    });
    await boot();
    expect(document.querySelector(".update-screen")).not.toBeNull();
    expect(document.querySelector("form#login")).toBeNull();
    expect(toast_texts()).toEqual([]);
  });
});
