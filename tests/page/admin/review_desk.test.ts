import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { show_notifications } from "../../../page/admin/notifications_screen";
import { CHUNK_ROWS, FIRST_CHUNK_ROWS, show_partners } from "../../../page/admin/partners_screen";
import { PartnerListReader } from "../../../page/admin/partner_list_reader";
import { admin_state } from "../../../page/admin/state";
import type { Partner } from "../../../page/core/records";
import { state } from "../../../page/core/state";
import { render_workspace } from "../../../page/core/workspace";
import { mount_page, toast_texts } from "../core/support/page";
import { fake_auth, fake_service, json, session_of, settle, type FakeService } from "../onboarding/support/service";

const catalog = { start: { name: "Start", price: 999, features: [] }, pro: { name: "Pro", price: 118_800, features: [] } };

function partner(id: string, status: string, extra: Partial<Partner> = {}): Partner {
  return {
    user_id: id, role: "reseller", status, updated_at: `2026-01-0${id.length}T00:00:00Z`,
    discount_bps: 3200, commission_bps: 250,
    profile: { legal_name: `Garage ${id}`, trade_name: "", email: `${id}@garage.fr`, country: "FR", tax_number: "", company_number: "912345675" },
    ...extra,
  };
}

let service: FakeService;

beforeEach(() => {
  mount_page();
  fake_auth({ session: session_of("admin@calvora.com") });
  state.member = { user_id: "a-1", role: "admin", status: "active" };
  state.catalog = catalog;
  state.current_screen = "partners";
});
afterEach(() => vi.unstubAllGlobals());

async function open_desk(partners: Partner[], routes: Record<string, unknown> = {}): Promise<void> {
  service = fake_service({ "GET /partners": json(200, { partners }), ...(routes as Record<string, never>) });
  render_workspace();
  await settle(40);
}

const dialog = (): HTMLDialogElement => document.getElementById("modal") as HTMLDialogElement;
const review = (id: string): void => document.querySelector<HTMLElement>(`[data-review="${id}"]`)!.click();

describe("Resellers screen", () => {
  it("lists the partners, escapes them and counts the pending ones on the badge", async () => {
    await open_desk([
      partner("p1", "pending", { profile: { legal_name: "<img src=x onerror=alert(1)>", email: "a@b.fr", tax_number: "FR123", company_number: "9" } }),
      partner("p2", "pending"),
      partner("p3", "active", { tax_mode: "reverse_charge" }),
    ]);
    const rows = Array.from(document.querySelectorAll(".partners-table tbody tr"));
    expect(rows).toHaveLength(3);
    expect(rows[0]!.querySelector("img")).toBeNull();
    expect(rows[0]!.children[1]!.textContent).toBe("FR123");
    expect(rows[1]!.children[1]!.textContent).toBe("912345675");
    expect(rows[2]!.querySelector(".tax-regime")?.textContent).toBe("Reverse charge (EU VAT number verified)");
    const badge = document.querySelector<HTMLElement>('[data-nav="partners"] .nav-count')!;
    expect([badge.textContent, badge.hidden]).toEqual(["2", false]);
  });

  it("stores the list and draws nothing when the administrator left before it arrived", async () => {
    let answer: (reply: Response) => void = () => {};
    fake_service({ "GET /partners": () => new Promise<Response>((resolve) => { answer = resolve; }) });
    render_workspace();
    state.current_screen = "notifications";
    document.getElementById("content")!.innerHTML = "elsewhere";
    await settle(20);
    answer(json(200, { partners: [partner("p1", "pending")] }));
    await settle(40);
    expect(admin_state.partners).toHaveLength(1);
    expect(document.getElementById("content")!.textContent).toBe("elsewhere");
  });

  function long_list_screen(count: number): { content: HTMLElement; many: Partner[] } {
    const many = Array.from({ length: count }, (_, index) => partner(`p${index}`, "active"));
    fake_service({ "GET /partners": json(200, { partners: many }) });
    const content = document.createElement("div");
    content.id = "content";
    document.getElementById("app")!.replaceChildren(content);
    return { content, many };
  }
  const drawn_rows = (content: HTMLElement): number => content.querySelectorAll("tbody tr").length;

  it("draws a long list frame by frame to its last row without an intersection observer", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const { content, many } = long_list_screen(1500);
    await show_partners(content);
    expect(drawn_rows(content)).toBeLessThan(many.length);
    await vi.waitFor(() => expect(drawn_rows(content)).toBe(many.length), { timeout: 10_000 });
    expect(content.querySelector("tbody tr:last-child [data-review]")?.getAttribute("data-review")).toBe("p1499");
  });

  it("draws the next chunk each time the last drawn row comes near the view, and stops at the end", async () => {
    const observers: { callback: IntersectionObserverCallback; targets: Element[] }[] = [];
    vi.stubGlobal("IntersectionObserver", class {
      targets: Element[] = [];
      constructor(readonly callback: IntersectionObserverCallback) {
        observers.push(this);
      }
      observe(target: Element): void { this.targets.push(target); }
      disconnect(): void { this.targets = []; }
    });
    const { content, many } = long_list_screen(FIRST_CHUNK_ROWS + CHUNK_ROWS + 5);
    await show_partners(content);
    const near = (): void => {
      const observer = observers.at(-1)!;
      observer.callback(observer.targets.map((target) => ({ isIntersecting: true, target }) as IntersectionObserverEntry), observer as never);
    };
    expect(drawn_rows(content)).toBe(FIRST_CHUNK_ROWS);
    expect(observers.at(-1)!.targets).toEqual([content.querySelector("tbody tr:last-child")]);
    near();
    expect(drawn_rows(content)).toBe(FIRST_CHUNK_ROWS + CHUNK_ROWS);
    near();
    expect(drawn_rows(content)).toBe(many.length);
    expect(observers.at(-1)!.targets).toEqual([]);
  });
});

describe("the list read as it arrives", () => {
  const reply = (partners: unknown[]): string => JSON.stringify({ partners });
  const tricky = partner("p}1", "active", { profile: { legal_name: `A "quoted" },{ name \\ with ] brackets [ é€😀` } });
  const ids = (records: readonly Partner[]): string[] => records.map((p) => p.user_id);
  /** The text in pieces cut at every place, one place at a time, and one character at a time. */
  function cuts(text: string): string[][] {
    const ways = [[text], Array.from(text)];
    for (let at = 1; at < text.length; at += 1) ways.push([text.slice(0, at), text.slice(at)]);
    return ways;
  }
  function read(pieces: string[]): PartnerListReader {
    const reader = new PartnerListReader();
    for (const piece of pieces) reader.push(piece);
    return reader;
  }

  it.each([
    ["a list with records holding braces, quotes and escapes", reply([tricky, partner("p2", "pending"), partner("p3", "active")])],
    ["an empty list", reply([])],
    ["a list with white space between its records", '{"partners":[ {"user_id":"p1"} ,\n{"user_id":"p2"}\t] }\n'],
  ])("reads %s record by record, wherever the pieces are cut", (_, text) => {
    const whole = JSON.parse(text) as { partners: Partner[] };
    for (const pieces of cuts(text)) {
      const reader = read(pieces);
      expect(reader.streaming).toBe(true);
      expect(reader.partners).toEqual(whole.partners);
      expect(reader.finish()).toEqual(whole);
    }
  });

  it("has the leading records as soon as they are in, before the list's end", () => {
    const text = reply([tricky, partner("p2", "pending"), partner("p3", "active")]);
    const reader = read([text.slice(0, text.indexOf('{"user_id":"p3"') + 4)]);
    expect(ids(reader.partners)).toEqual(["p}1", "p2"]);
    expect(reader.partners[0]).toEqual(JSON.parse(text).partners[0]);
  });

  it.each([
    ["a reply not written as the service writes it", ` ${reply([partner("p1", "active")])}`, ["p1"]],
    ["records that are not objects", '{"partners":[{"user_id":"p0"},1,{"user_id":"p2"}]}', ["p0", null, "p2"]],
    ["a list followed by other fields", '{"partners":[{"user_id":"p1"}],"partners":[]}', []],
  ])("reads %s whole, as JSON.parse reads it", (_, text, expected) => {
    for (const pieces of cuts(text)) {
      const reader = read(pieces);
      const finished = reader.finish();
      expect(reader.streaming).toBe(false);
      expect((finished.partners ?? []).map((p) => (typeof p === "object" ? p.user_id : null))).toEqual(expected);
    }
  });

  it.each([
    ["cut inside its first records", reply([tricky, partner("p2", "active")]).slice(0, 60)],
    ["cut before its closing brace", reply([partner("p1", "active")]).slice(0, -1)],
    ["broken inside a record", '{"partners":[{"user_id":"p1"},{"user_id":p2}]}'],
    ["two records without a comma", '{"partners":[{"user_id":"p1"}{"user_id":"p2"}]}'],
  ])("refuses a reply %s with JSON.parse's error", (_, text) => {
    const error = (() => { try { JSON.parse(text); } catch (thrown) { return thrown; } return null; })();
    expect(error).toBeInstanceOf(SyntaxError);
    for (const pieces of cuts(text)) expect(() => read(pieces).finish()).toThrow((error as Error).message);
  });

  it("is drawn before the whole list is read and stored", async () => {
    const many = Array.from({ length: FIRST_CHUNK_ROWS + 40 }, (_, index) => partner(`p${index}`, index === 0 ? "active" : "pending"));
    fake_service({ "GET /partners": json(200, { partners: many }) });
    admin_state.partners = [];
    const content = document.createElement("div");
    content.id = "content";
    document.getElementById("app")!.replaceChildren(content);
    // What was stored at the moment the first rows appeared (a poll could miss that moment).
    let stored_when_drawn: number | null = null;
    const observer = new MutationObserver(() => {
      if (stored_when_drawn === null && content.querySelectorAll("tbody tr").length === FIRST_CHUNK_ROWS) {
        stored_when_drawn = admin_state.partners.length;
      }
    });
    observer.observe(content, { childList: true, subtree: true });
    await show_partners(content);
    observer.disconnect();
    expect(stored_when_drawn).toBe(0);
    expect(admin_state.partners).toHaveLength(many.length);
    expect(state.pending_partner_count).toBe(many.length - 1);
    expect(content.querySelector("tbody tr:first-child [data-review]")?.getAttribute("data-review")).toBe("p0");
  });
  it("draws the first rows from the first bytes, while the rest of the reply is on its way, then every row", async () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const many = Array.from({ length: FIRST_CHUNK_ROWS * 3 }, (_, index) => partner(`p${index}`, "pending"));
    const text = JSON.stringify({ partners: many });
    const cut = text.indexOf(`{"user_id":"p${FIRST_CHUNK_ROWS + 3}"`) + 10;
    let rest: () => void = () => {};
    const bytes = new TextEncoder().encode(text);
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.slice(0, cut));
        rest = () => {
          controller.enqueue(bytes.slice(cut));
          controller.close();
        };
      },
    });
    fake_service({ "GET /partners": () => new Response(body, { status: 200 }) });
    const content = document.createElement("div");
    content.id = "content";
    document.getElementById("app")!.replaceChildren(content);
    // The list loaded before, with an older record of the first company.
    const before = partner("p0", "pending", { updated_at: "2025-12-31T00:00:00Z" });
    admin_state.partners = [before];
    const shown = show_partners(content);
    await vi.waitFor(() => expect(content.querySelectorAll("tbody tr")).toHaveLength(FIRST_CHUNK_ROWS));
    expect(admin_state.partners).toEqual([before]);
    // A press on Review meanwhile opens the dialog once the new list is in, with the new record.
    review("p0");
    expect(dialog().open).toBeFalsy();
    rest();
    await shown;
    expect(admin_state.partners).toHaveLength(many.length);
    await vi.waitFor(() => expect(dialog().open).toBe(true));
    expect(admin_state.review_partner?.updated_at).toBe(many[0]!.updated_at);
    await vi.waitFor(() => expect(content.querySelectorAll("tbody tr")).toHaveLength(many.length), { timeout: 10_000 });
    expect(Array.from(content.querySelectorAll("[data-review]"), (button) => button.getAttribute("data-review")))
      .toEqual(many.map((entry) => entry.user_id));
  });
});

describe("review dialog", () => {
  it("shows the details, the registry, the default limit and this partner's purchase prices", async () => {
    await open_desk([partner("p1", "pending", { registry: { source: "", legal_name: "GARAGE P1", city: "Lille", postal_code: "59000" } })]);
    review("p1");
    const box = dialog();
    expect(box.open).toBe(true);
    const labels = Array.from(box.querySelectorAll(".detail-item small")).map((label) => label.textContent);
    expect(labels).toEqual(["Legal company name", "Billing email", "Country", "Business number"]);
    expect(Array.from(box.querySelectorAll(".registry-card .source-data")).map((line) => line.textContent)).toEqual(["—", "GARAGE P1", "59000 Lille", ""]);
    expect(box.querySelector<HTMLInputElement>("#credit-limit")!.value).toBe("3000");
    expect(box.querySelector(".purchase-line")!.textContent).toBe("Purchase price excl. VAT · Start €5.52 · Pro €656.37");
    expect(box.textContent).toContain("On approval, a 30-day Calvora demo account");
  });

  it("suspends without the box, sending confirmed false and the record's stamp", async () => {
    await open_desk([partner("p1", "active", { tax_mode: "france_vat" })], { "PUT /partners": json(200, {}) });
    review("p1");
    dialog().querySelector<HTMLButtonElement>("#suspend")!.click();
    await settle(40);
    expect(service.calls_to("PUT /partners")[0]!.body).toEqual({ id: "p1", status: "suspended", confirmed: false, updated_at: "2026-01-02T00:00:00Z" });
    expect(dialog().open).toBe(false);
    expect(toast_texts().map((toast) => toast.text)).toEqual(["Reseller account updated."]);
  });

  it("keeps the dialog and its input when the service refuses stale details", async () => {
    await open_desk([partner("p1", "pending")], {
      "PUT /partners": json(409, { error: "This reseller changed their details. Reload before approving." }),
    });
    review("p1");
    const box = dialog();
    box.querySelector<HTMLInputElement>('input[name="confirmed"]')!.checked = true;
    box.querySelector<HTMLFormElement>("#partner-approval")!.dispatchEvent(new Event("submit", { cancelable: true }));
    await settle(40);
    expect(box.open).toBe(true);
    expect(box.querySelector("#partner-error")!.textContent).toBe("This reseller changed their details. Reload before approving.");
    expect(box.querySelector<HTMLInputElement>('input[name="confirmed"]')!.checked).toBe(true);
    expect(Array.from(box.querySelectorAll<HTMLButtonElement>("#partner-approval button")).every((button) => !button.disabled)).toBe(true);
  });

  it("saves the limit to the cent and shows it when the dialog opens again; refuses it out of bounds", async () => {
    await open_desk([partner("p1", "pending")], { "PUT /partners/credit": (call: { body: { credit_limit_cents: number } }) => json(200, { credit_limit_cents: call.body.credit_limit_cents }) });
    review("p1");
    const input = dialog().querySelector<HTMLInputElement>("#credit-limit")!;
    input.value = "1000001";
    dialog().querySelector<HTMLButtonElement>("#save-credit")!.click();
    await settle(20);
    expect(dialog().querySelector("#partner-error")!.textContent).toBe("Invalid credit limit.");
    expect(service.calls_to("PUT /partners/credit")).toHaveLength(0);
    input.value = "7.25";
    dialog().querySelector<HTMLButtonElement>("#save-credit")!.click();
    await settle(40);
    expect(service.calls_to("PUT /partners/credit")[0]!.body).toEqual({ id: "p1", credit_limit_cents: 725 });
    expect(toast_texts().map((toast) => toast.text)).toEqual(["Limit updated."]);
    review("p1");
    expect(dialog().querySelector<HTMLInputElement>("#credit-limit")!.value).toBe("7");
  });
});

describe("notifications feed", () => {
  beforeEach(() => {
    state.current_screen = "notifications";
  });

  it("draws each record with its icon, lines and the count of waiting e-mails", async () => {
    await open_desk([], {
      "GET /notifications": json(200, {
        notifications: [
          { kind: "activation", payload: { company: "Nord", email: "c@x.fr", invoice: "CV-1", plan: "pro" }, created_at: "2026-02-01T10:00:00Z" },
          { kind: "registration", payload: { email: "<b>e@x.fr</b>", plan: "gone" }, created_at: "" },
          { kind: "profile_change", created_at: "2026-02-01T10:00:00Z" },
        ],
        pending_emails: [{}, {}],
      }),
    });
    expect(document.getElementById("retry-mails")!.textContent).toBe("Retry pending emails (2)");
    const items = Array.from(document.querySelectorAll(".notification"));
    expect(items.map((item) => item.querySelector("svg")?.getAttribute("data-icon"))).toEqual(["key-round", "building-2", "building-2"]);
    expect(items.map((item) => item.querySelector("strong")!.textContent)).toEqual([
      "Nord · Licence activated", " · New registration", " · Company updated",
    ]);
    expect(items.map((item) => item.querySelector("small")!.textContent)).toEqual(["c@x.fr CV-1 Pro", "<b>e@x.fr</b>  ", "  "]);
    expect(items[1]!.querySelector("time")!.textContent).toBe("—");
  });

  it("shows the empty state, retries with no e-mail waiting and reloads the feed", async () => {
    await open_desk([], { "GET /notifications": json(200, { notifications: [], pending_emails: [] }), "POST /notifications/retry": json(200, {}) });
    expect(document.querySelector(".empty h3")!.textContent).toBe("No notifications yet");
    expect(document.getElementById("retry-mails")!.textContent).toBe("Retry pending emails (0)");
    document.getElementById("retry-mails")!.click();
    await settle(40);
    expect(service.calls.map((call) => call.key)).toEqual(["GET /notifications", "POST /notifications/retry", "GET /notifications"]);
  });

  it("replaces the screen with the error when the feed cannot load", async () => {
    await open_desk([], { "GET /notifications": json(403, { error: "Calvora access required." }) });
    expect(document.getElementById("content")!.textContent).toBe("Calvora access required.");
    expect(document.getElementById("retry-mails")).toBeNull();
  });
});
