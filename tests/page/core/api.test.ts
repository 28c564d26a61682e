import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api_request, ApiError } from "../../../page/core/api";
import { PUBLISHABLE_KEY } from "../../../page/core/settings";
import { state } from "../../../page/core/state";
import { mount_page } from "./support/page";
import {
  fake_auth, fake_service, hanging, json, session_of, type FakeService,
} from "../onboarding/support/service";

let service: FakeService;

beforeEach(() => {
  mount_page();
  service = fake_service({
    "GET /me": json(200, { email: "owner@garage-nord.fr" }),
    "POST /quote": json(200, { pricing: {} }),
    "POST /proof": json(200, { proof: { id: "p1" } }),
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function only_call() {
  expect(service.calls).toHaveLength(1);
  return service.calls[0]!;
}

describe("api_request headers", () => {
  it.each([
    ["signed in, authenticated call", "token-a", false, "Bearer token-a"],
    ["signed in, public call", "token-a", true, undefined],
    ["signed out, authenticated call", null, false, undefined],
    ["signed out, public call", null, true, undefined],
  ])("%s: Authorization %j", async (_case, token, publicCall, authorization) => {
    fake_auth({ session: token ? session_of("owner@garage-nord.fr", {}, token) : null });
    await api_request("/me", { publicCall });
    const call = only_call();
    expect(call.headers["apikey"]).toBe(PUBLISHABLE_KEY);
    expect(call.headers["Authorization"]).toBe(authorization);
  });

  it("stores the auth service's current session with every authenticated call", async () => {
    const auth = fake_auth({ session: session_of("a@b.fr", {}, "token-1") });
    await api_request("/me");
    expect(state.session?.access_token).toBe("token-1");
    auth.current.session = session_of("a@b.fr", {}, "token-2");
    await api_request("/me");
    expect(state.session?.access_token).toBe("token-2");
    auth.current.session = null;
    await api_request("/me");
    expect(state.session).toBeNull();
  });

  it("leaves the stored session alone on a public call", async () => {
    const auth = fake_auth({ session: null });
    const kept = session_of("a@b.fr", {}, "kept");
    state.session = kept;
    await api_request("/me", { publicCall: true });
    expect(auth.get_session).not.toHaveBeenCalled();
    expect(state.session).toBe(kept);
  });
});

describe("api_request bodies", () => {
  beforeEach(() => fake_auth());

  it("sends a JSON body with its content type", async () => {
    await api_request("/quote", { method: "POST", body: { email: "c@d.fr", kind: "new", plan: "pro" } });
    const call = only_call();
    expect(call.method).toBe("POST");
    expect(call.headers["Content-Type"]).toBe("application/json");
    expect(call.body).toEqual({ email: "c@d.fr", kind: "new", plan: "pro" });
  });

  it("sends form data unchanged and lets the platform write its content type", async () => {
    const data = new FormData();
    data.append("file", new Blob(["%PDF-1.7"]), "receipt.pdf");
    await api_request("/proof", { method: "POST", body: data });
    const call = only_call();
    expect(call.body).toBe(data);
    expect(call.headers["Content-Type"]).toBeUndefined();
  });

  it("sends nothing without a body, with GET by default", async () => {
    await api_request("/me");
    const call = only_call();
    expect(call.method).toBe("GET");
    expect(call.body).toBeUndefined();
    expect(call.headers["Content-Type"]).toBeUndefined();
  });

  it("addresses the service base followed by the path and its query", async () => {
    service.routes.set("GET /sales?page=3", json(200, { sales: [] }));
    await api_request("/sales?page=3");
    expect(only_call().key).toBe("GET /sales?page=3");
  });
});

describe("api_request replies", () => {
  beforeEach(() => fake_auth());

  it("returns the parsed JSON", async () => {
    await expect(api_request("/me")).resolves.toEqual({ email: "owner@garage-nord.fr" });
  });

  it("returns the exact bytes when binary is set, whatever the content type", async () => {
    const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x0a, 0x80]);
    service.routes.set("GET /invoice/s1", new Response(pdf, { status: 200, headers: { "Content-Type": "text/html" } }));
    const bytes = await api_request("/invoice/s1", { binary: true });
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual(Array.from(pdf));
  });

  it("throws the parse error of a success that is not JSON", async () => {
    service.routes.set("GET /me", new Response("<html>ok</html>", { status: 200 }));
    await expect(api_request("/me")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("hands the text over as it arrives, a character cut between two chunks kept whole", async () => {
    const bytes = new TextEncoder().encode('{"name":"Société Générale 😀"}');
    const cut = [bytes.indexOf(0xc3) + 1, bytes.indexOf(0xf0) + 2];
    service.routes.set("GET /partners", () => new Response(new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, cut[0]));
        controller.enqueue(bytes.slice(cut[0], cut[1]));
        controller.enqueue(bytes.slice(cut[1]));
        controller.close();
      },
    }), { status: 200 }));
    const pieces: string[] = [];
    await expect(api_request("/partners", { on_text: (piece) => void pieces.push(piece) })).resolves.toBeUndefined();
    expect(pieces.join("")).toBe('{"name":"Société Générale 😀"}');
    expect(pieces.length).toBeGreaterThan(1);
  });

  it("fails with the error of a piece its reader refused, without waiting for the rest", async () => {
    // A reply that never ends: only the refusal can settle the call.
    service.routes.set("GET /partners", () => new Response(new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.enqueue(new TextEncoder().encode("[1,"));
      },
    }), { status: 200 }));
    const refusal = new Error("not a list");
    await expect(api_request("/partners", { on_text: () => { throw refusal; } })).rejects.toBe(refusal);
  });

  it("passes a network failure through unchanged", async () => {
    const failure = new TypeError("Failed to fetch");
    service.routes.set("GET /me", () => Promise.reject(failure));
    await expect(api_request("/me")).rejects.toBe(failure);
  });
});

describe("api_request failures", () => {
  beforeEach(() => fake_auth());

  it.each([
    ["en", 404, json(404, { error: "Route not found." }), "Route not found."],
    ["fr", 404, json(404, { error: "Route not found." }), "Route introuvable."],
    ["en", 401, json(401, { error: "Sign in to your reseller account." }), "Sign in to your reseller account."],
    ["en", 400, json(400, { error: "Something the catalogue never heard of" }), "Unable to complete this operation. Please try again."],
    ["fr", 400, json(400, { error: "Missing company field: city" }), "Complétez les champs obligatoires de votre entreprise."],
    ["en", 503, new Response("<html><body>Bad gateway</body></html>", { status: 503 }), "Server unavailable (503)"],
    ["fr", 502, new Response("", { status: 502 }), "Serveur indisponible (502)"],
    ["en", 500, json(500, { error: "" }), "Server unavailable (500)"],
    ["en", 500, json(500, { message: "no error field" }), "Server unavailable (500)"],
    ["en", 409, json(409, ["not", "an", "object"]), "Server unavailable (409)"],
  ])("%s: a %i reply throws %j", async (language, status, reply, message) => {
    mount_page(language);
    fake_auth();
    service.routes.set("GET /me", reply);
    const error = await api_request("/me").catch((thrown: unknown) => thrown);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as ApiError).message).toBe(message);
    expect((error as ApiError).status).toBe(status);
  });

  it("a signed-out call without publicCall shows the service's refusal", async () => {
    service.routes.set("GET /me", (call) =>
      call.headers["Authorization"] ? json(200, {}) : json(401, { error: "Sign in to your reseller account." }));
    await expect(api_request("/me")).rejects.toThrow("Sign in to your reseller account.");
  });
});

describe("api_request time limits", () => {
  beforeEach(() => {
    fake_auth();
    vi.useFakeTimers();
  });

  it.each([
    ["/activate", 120_000],
    ["/quote", 45_000],
    ["/invoice/8c1f", 45_000],
    ["/me", 45_000],
    ["/activate/extra", 45_000],
  ])("%s is aborted after %i ms, not before", async (path, limit) => {
    service.routes.set(`POST ${path}`, hanging);
    let outcome: unknown = "pending";
    const request = api_request(path, { method: "POST", body: { id: "x" } }).catch((error: unknown) => {
      outcome = error;
    });
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(outcome).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    await request;
    expect((outcome as Error).name).toBe("TimeoutError");
    expect((outcome as Error).message).toBe("The operation was aborted due to timeout");
  });

  it("leaves no timer behind once the reply has arrived", async () => {
    await api_request("/me");
    expect(vi.getTimerCount()).toBe(0);
  });
});
