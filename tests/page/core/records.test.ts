import { beforeEach, describe, expect, it } from "vitest";
import { status_badge, status_label } from "../../../page/core/records";
import { mount_page } from "./support/page";

function badge(value: unknown): { classes: string; text: string } {
  const holder = document.createElement("div");
  holder.innerHTML = status_badge(value);
  const span = holder.firstElementChild as HTMLElement;
  return { classes: span.className, text: span.textContent ?? "" };
}

describe("status labels and badges", () => {
  beforeEach(() => mount_page());

  it.each([
    ["active", "badge active", "Active", "Actif"],
    ["pending", "badge pending", "Under review", "En validation"],
    ["suspended", "badge suspended", "Suspended", "Suspendu"],
    ["processing", "badge pending", "In progress", "À terminer"],
    ["proof_received", "badge pending", "Proof received", "Justificatif reçu"],
    ["received", "badge received", "Payment received", "Virement reçu"],
    ["disputed", "badge disputed", "Payment disputed", "À régulariser"],
    ["refunded", "badge refunded", "refunded", "refunded"],
  ])("%s gives classes %j and label %j / %j", (value, classes, english, french) => {
    expect(badge(value)).toEqual({ classes, text: english });
    mount_page("fr");
    expect(badge(value)).toEqual({ classes, text: french });
  });

  it.each([null, undefined])("%s gives an empty label", (value) => {
    expect(status_label(value)).toBe("");
  });

  it("escapes an unknown value in both its class and its text", () => {
    const holder = document.createElement("div");
    holder.innerHTML = status_badge(`x" onclick="alert(1)`);
    const span = holder.querySelector("span")!;
    expect(span.hasAttribute("onclick")).toBe(false);
    expect(span.textContent).toBe(`x" onclick="alert(1)`);
  });
});
