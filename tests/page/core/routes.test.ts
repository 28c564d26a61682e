import { describe, expect, it } from "vitest";
import { BACKEND_URL } from "../../../page/core/settings";
import { ROUTES, SERVICE_BASE, request_timeout_ms } from "../../../page/core/routes";

describe("service routes", () => {
  it("addresses the reseller service under the backend project", () => {
    expect(SERVICE_BASE).toBe(`${BACKEND_URL}/functions/v1/calvora-reseller`);
  });

  it("indexes the 17 routes with their methods", () => {
    const index = Object.values(ROUTES).map((route) => `${route.methods.join("+")} ${route.path}`);
    expect(index.sort()).toEqual([
      "GET /calvora-download", "GET /invoice/", "GET /me", "GET /notifications", "GET /proof/", "GET /sales",
      "GET /statement", "GET+PUT /partners", "POST /activate", "POST /company", "POST /notifications/retry",
      "POST /proof", "POST /quote", "POST /register", "PUT /partners/credit", "PUT /payment", "PUT /profile",
    ]);
  });

  it.each([
    ["/activate", 120000],
    ["/activate/", 45000],
    ["/quote", 45000],
    ["/invoice/9b2f", 45000],
    ["/sales?page=2", 45000],
  ])("%s is aborted after %i ms", (path, limit) => {
    expect(request_timeout_ms(path)).toBe(limit);
  });
});
