import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { show_error, show_toast } from "../../../page/core/toasts";
import { mount_page, toast_texts } from "./support/page";

const GENERIC_FR = "Cette opération n’a pas pu aboutir. Réessayez.";
const NETWORK_FR = "Connexion à Calvora impossible. Vérifiez votre connexion Internet.";

describe("show_toast", () => {
  beforeEach(() => mount_page("fr"));
  afterEach(() => vi.useRealTimers());

  it.each([
    // text, is_error, raw, expected text, expected classes
    ["Document saved.", false, false, "Document enregistré.", "toast"],
    ["Texte inconnu du catalogue", false, false, "Texte inconnu du catalogue", "toast"],
    ["Texte inconnu du catalogue", true, false, GENERIC_FR, "toast bad"],
    ["Failed to fetch", true, false, NETWORK_FR, "toast bad"],
    ["Failed to fetch", false, true, "Failed to fetch", "toast"],
    ["Texte inconnu du catalogue", true, true, "Texte inconnu du catalogue", "toast bad"],
    [null, true, false, GENERIC_FR, "toast bad"],
  ])("show_toast(%j, %s, %s) shows %j", (text, is_error, raw, expected, classes) => {
    show_toast(text, is_error, raw);
    expect(toast_texts()).toEqual([{ text: expected, classes }]);
  });

  it("stacks toasts without de-duplication and removes each after its lifetime", () => {
    vi.useFakeTimers();
    show_toast("Same", false, true);
    vi.advanceTimersByTime(1000);
    show_toast("Same", false, true);
    expect(toast_texts()).toHaveLength(2);
    vi.advanceTimersByTime(6500 - 1001);
    expect(toast_texts()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(toast_texts()).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(toast_texts()).toHaveLength(0);
  });

});

describe("show_error", () => {
  beforeEach(() => {
    mount_page("fr");
    document.body.insertAdjacentHTML("beforeend", `<div class="error" id="form-error"></div>`);
  });

  it.each([
    ["an Error", new Error("Failed to fetch"), NETWORK_FR],
    ["a shell rejection text", "Document too large", GENERIC_FR],
    ["an object with a message", { message: "Failed to fetch" }, NETWORK_FR],
    ["null", null, GENERIC_FR],
  ])("writes %s into the matching error line, translated", (_label, error, expected) => {
    show_error("#form-error", error);
    expect(document.getElementById("form-error")?.textContent).toBe(expected);
    expect(toast_texts()).toEqual([]);
  });

  it("falls back to an error toast when no element matches", () => {
    show_error("#missing", new Error("Failed to fetch"));
    expect(toast_texts()).toEqual([{ text: NETWORK_FR, classes: "toast bad" }]);
    expect(document.getElementById("form-error")?.textContent).toBe("");
  });
});
