import { describe, expect, it } from "vitest";
import { lazy_table } from "../../../page/i18n/lazy_table";

describe("lazy_table", () => {
  const source = { "Sign in": "Connexion", constructor: "Constructeur", "": "vide" };

  it("parses nothing until read, then once", () => {
    let parses = 0;
    const table = lazy_table(() => {
      parses += 1;
      return JSON.parse(JSON.stringify(source));
    });
    expect(parses).toBe(0);
    expect(table["Sign in"]).toBe("Connexion");
    expect(Object.keys(table)).toHaveLength(3);
    expect(parses).toBe(1);
  });

  it("reads as the parsed table in every way the page reads one", () => {
    const plain: Record<string, string> = JSON.parse(JSON.stringify(source));
    const table = lazy_table(() => JSON.parse(JSON.stringify(source)));
    const reads: [string, (t: Readonly<Record<string, string>>) => unknown][] = [
      ["entries", (t) => Object.entries(t)],
      ["keys", (t) => Object.keys(t)],
      ["a text", (t) => t["Sign in"]],
      ["a missing text", (t) => t["Sign out"]],
      ["an own key named like an inherited one", (t) => t.constructor],
      ["an inherited name", (t) => t.toString === Object.prototype.toString],
      ["in", (t) => ["Sign in" in t, "Sign out" in t, "hasOwnProperty" in t]],
      ["own property", (t) => [Object.hasOwn(t, "Sign in"), Object.hasOwn(t, "toString")]],
      ["spread", (t) => ({ ...t })],
    ];
    for (const [label, read] of reads) expect(read(table), label).toEqual(read(plain));
  });
});
