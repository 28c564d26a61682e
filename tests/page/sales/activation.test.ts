// The activation form against a fake service: the quote's pause and numbering, the receipt's
// local checks, the state of the activate button, the request body and its retry with the same
// id, the result screen's credentials, and resuming a sale.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { navigate } from "../../../page/core/navigation";
import { sign_out } from "../../../page/core/session";
import { state } from "../../../page/core/state";
import { update_offline_banner } from "../../../page/core/offline";
import { resume_activation } from "../../../page/sales/activate";
import { QUOTE_DEBOUNCE_MS } from "../../../page/sales/activation_form";
import { upload_proof } from "../../../page/sales/proof_upload";
import { RECEIPT_MAX_BYTES } from "../../../page/sales/receipt";
import { sales_state } from "../../../page/sales/state";
import { toast_texts } from "../core/support/page";
import { json, settle, type FakeService } from "../onboarding/support/service";
import { deferred, member, online, open_workspace, quote, sale } from "./support/workspace";

const $ = <T extends Element = HTMLInputElement>(selector: string): T => {
  const element = document.querySelector<T>(selector);
  if (!element) throw new Error(`no ${selector}`);
  return element;
};

function type(selector: string, value: string): void {
  const input = $<HTMLInputElement | HTMLSelectElement>(selector);
  input.value = value;
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

function choose_plan(code: string): void {
  const radio = $(`input[name="plan"][value="${code}"]`);
  radio.checked = true;
  radio.dispatchEvent(new Event("input", { bubbles: true }));
}

function tick(checked = true): void {
  const box = $("#attested");
  box.checked = checked;
  box.dispatchEvent(new Event("input", { bubbles: true }));
}

const pdf = (name = "receipt.pdf", size = 2048) => new File([new Uint8Array(size).fill(0x25)], name, { type: "application/pdf" });

async function wait_quote(): Promise<void> {
  vi.advanceTimersByTime(QUOTE_DEBOUNCE_MS);
  await settle(20);
}

/** A form with the customer typed, a quote held and a receipt uploaded. */
async function ready_form(service_routes: Record<string, Parameters<typeof open_workspace>[1][string]> = {}): Promise<FakeService> {
  const service = open_workspace("activate", {
    "POST /quote": json(200, quote()),
    "POST /proof": json(200, { proof: { id: "proof-1" } }),
    ...service_routes,
  });
  type("#first_name", " Marie ");
  type("#last_name", "Curie");
  type("#email", " Marie@Example.com ");
  await wait_quote();
  await upload_proof(pdf());
  await settle();
  return service;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("drawing the form", () => {
  it("draws one card per plan with the first chosen, a fresh id and a disabled button", () => {
    open_workspace("activate");
    const first_id = sales_state.activation_id;
    expect(first_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(Array.from(document.querySelectorAll("label.plan")).map((card) => card.className)).toEqual(["plan selected", "plan", "plan"]);
    expect($<HTMLButtonElement>("#activate-button").disabled).toBe(true);
    expect($("#attested").disabled).toBe(true);
    expect($("#transfer_date").value).toBe($("#transfer_date").max);
    expect(document.querySelector(".declaration-sources")?.textContent).toBe("French Civil Code · Art. 1231-1 · French Criminal Code · Art. 441-1");
    navigate("activate");
    expect(sales_state.activation_id).not.toBe(first_id);
  });
});

describe("the quote", () => {
  it("is asked once, 650 ms after the last change, with the e-mail as typed", async () => {
    const service = open_workspace("activate", { "POST /quote": json(200, quote()) });
    type("#email", "marie@exa");
    vi.advanceTimersByTime(400);
    type("#email", "Marie@Example.com");
    vi.advanceTimersByTime(QUOTE_DEBOUNCE_MS - 1);
    expect(service.calls_to("POST /quote")).toHaveLength(0);
    await wait_quote();
    expect(service.calls_to("POST /quote").map((call) => call.body)).toEqual([{ email: "Marie@Example.com", kind: "new", plan: "start" }]);
    expect($("#transfer_amount").value).toBe("807.84");
    expect(document.querySelector('#quote-output [data-line="margin"]')?.textContent).toContain("€316.80");
    expect(state.form_dirty).toBe(true);
  });

  it.each(["", "marie", "marie@", "marie@example..com"])("is not asked for the address %j", async (address) => {
    const service = open_workspace("activate", { "POST /quote": json(200, quote()) });
    type("#email", address);
    await wait_quote();
    expect(service.calls_to("POST /quote")).toHaveLength(0);
    expect($("#transfer_amount").value).toBe("");
    expect($<HTMLButtonElement>("#activate-button").disabled).toBe(true);
  });

  it("drops the answer for a plan changed while it was on its way", async () => {
    const first = deferred<Response>();
    const answers = [first.promise, Promise.resolve(json(200, quote({}, { total_cents: 160000 })))];
    const service = open_workspace("activate", { "POST /quote": () => answers.shift() as Promise<Response> });
    type("#email", "marie@example.com");
    await wait_quote();
    expect($("#quote-output").textContent).toContain("Calculating amount…");
    choose_plan("pro");
    expect(Array.from(document.querySelectorAll("label.plan.selected")).map((card) => card.getAttribute("data-plan"))).toEqual(["pro"]);
    await wait_quote();
    first.resolve(json(200, quote()));
    await settle(20);
    expect(service.calls_to("POST /quote").map((call) => (call.body as { plan: string }).plan)).toEqual(["start", "pro"]);
    expect(sales_state.current_quote?.pricing.total_cents).toBe(160000);
    expect($("#transfer_amount").value).toBe("1600.00");
  });

  it("shows a refusal in the quote area, translated, and holds no quote", async () => {
    open_workspace("activate", { "POST /quote": json(409, { error: "An existing licence was found. Select renewal or upgrade, or contact Calvora." }) });
    type("#email", "marie@example.com");
    await wait_quote();
    expect($("#quote-output .error").textContent).toBe("An existing licence was found. Select renewal or upgrade, or contact Calvora.");
    expect(sales_state.current_quote).toBeNull();
  });

  it("shows the volume row only above 0 bps, the previous licence and the credit limit notice", async () => {
    open_workspace("activate", {
      "POST /quote": json(200, quote({ previous: "pro", expires_at: "2026-01-01T00:00:00Z", credit: { open_cents: 10000, limit_cents: 300000 } },
        { total_cents: 300000, volume_bonus_bps: 0, volume_cents: 500, tax_mode: "reverse_charge" })),
      "POST /proof": json(200, { proof: { id: "proof-1" } }),
    });
    type("#email", "marie@example.com");
    await wait_quote();
    await upload_proof(pdf());
    const output = $("#quote-output");
    expect(output.querySelector('[data-line="volume"]')).toBeNull();
    expect(output.querySelector('[data-line="vat"]')?.textContent).toContain("VAT · reverse charge");
    expect(output.querySelector('[data-line="previous"]')?.textContent).toContain("Current licence: Pro");
    expect(output.querySelector('[data-line="credit"]')?.textContent).toBe("Unconfirmed transfers€100.00 / €3,000.00");
    expect(output.querySelector('[data-line="credit-limit"]')?.textContent).toContain("Credit limit reached");
    expect($("#attested").disabled).toBe(true);
  });
});

describe("the receipt", () => {
  it.each([
    ["a GIF", new File([new Uint8Array(64)], "receipt.gif", { type: "image/gif" })],
    ["an empty PDF", new File([], "receipt.pdf", { type: "application/pdf" })],
    ["a PDF one byte over 10 MB", new File([new Uint8Array(RECEIPT_MAX_BYTES + 1)], "big.pdf", { type: "application/pdf" })],
  ])("refuses %s before any request and drops the receipt held", async (_, file) => {
    const service = await ready_form();
    expect(sales_state.uploaded_proof).not.toBeNull();
    const status = $("#file-status").textContent;
    await upload_proof(file);
    expect($("#activation-error").textContent).toBe("Choose a PDF, PNG or JPG up to 10 MB.");
    expect(service.calls_to("POST /proof")).toHaveLength(1);
    expect(sales_state.uploaded_proof).toBeNull();
    expect($("#file-status").textContent).toBe(status);
    expect($<HTMLButtonElement>("#activate-button").disabled).toBe(true);
  });

  it("counts only the latest upload and shows its name and size", async () => {
    const first = deferred<Response>();
    const answers = [first.promise, Promise.resolve(json(200, { proof: { id: "proof-2" } }))];
    open_workspace("activate", { "POST /proof": () => answers.shift() as Promise<Response> });
    const one = upload_proof(pdf("one.pdf"));
    const two = upload_proof(pdf("two.pdf", 5000));
    await two;
    first.resolve(json(200, { proof: { id: "proof-1" } }));
    await one;
    expect(sales_state.uploaded_proof).toEqual({ id: "proof-2" });
    expect($("#file-status").textContent).toBe("Receipt uploaded · two.pdf · 5 KB");
  });

  it("shows the service's refusal in the error line", async () => {
    open_workspace("activate", { "POST /proof": json(400, { error: "Only genuine PDF, PNG or JPEG files are accepted." }) });
    await upload_proof(pdf());
    expect($("#activation-error").textContent).toBe("Only genuine PDF, PNG or JPEG files are accepted.");
    expect($("#file-status").textContent).toBe("");
  });
});

describe("the drop zone", () => {
  function drag(type: string, file?: File): void {
    const event = new Event(type, { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", { value: { files: file ? [file] : [] } });
    $<HTMLElement>("#drop-zone").dispatchEvent(event);
  }

  it("highlights while a file is over it, uploads a dropped file, and ignores drops during an activation", async () => {
    const service = open_workspace("activate", { "POST /proof": json(200, { proof: { id: "proof-1" } }) });
    drag("dragover");
    expect($("#drop-zone").classList.contains("drag")).toBe(true);
    drag("dragleave");
    expect($("#drop-zone").classList.contains("drag")).toBe(false);
    state.activation_in_progress = true;
    drag("drop", pdf());
    await settle();
    expect(service.calls_to("POST /proof")).toHaveLength(0);
    state.activation_in_progress = false;
    drag("dragover");
    drag("drop", pdf());
    await settle(20);
    expect($("#drop-zone").classList.contains("drag")).toBe(false);
    expect(service.calls_to("POST /proof")).toHaveLength(1);
    expect(sales_state.uploaded_proof).toEqual({ id: "proof-1" });
  });
});

describe("in French", () => {
  it("draws the form and the quote in French, with the French declaration when the service sends one", async () => {
    const service_routes = { "POST /quote": json(200, quote()) };
    open_workspace("activate", service_routes);
    state.declaration = { en: "I certify that this sale is genuine.", fr: "J’atteste que cette vente est réelle.", version: 3, sources: ["civil"] };
    const { set_current_language } = await import("../../../page/i18n/index");
    set_current_language("fr");
    navigate("activate");
    expect($("#content h1").textContent).toBe("Activer une licence");
    expect($<HTMLButtonElement>("#activate-button").textContent).toBe("Activer la licence");
    expect(document.querySelector(".declaration-text")?.textContent).toContain("J’atteste que cette vente est réelle.");
    expect(document.querySelector(".declaration-sources")?.textContent).toBe("Code civil français · art. 1231-1");
    type("#email", "marie@example.com");
    await wait_quote();
    expect($("#quote-output").textContent).toContain("Montant du virement");
    expect($("#quote-output").textContent).toContain("Votre marge maximale HT");
  });
});

describe("the activate button", () => {
  it("follows the tick, edits, and connectivity", async () => {
    await ready_form();
    const button = $<HTMLButtonElement>("#activate-button");
    expect($("#attested").disabled).toBe(false);
    expect(button.disabled).toBe(true);
    tick();
    expect(button.disabled).toBe(false);
    type("#last_name", "Curie-Sklodowska");
    expect($("#attested").checked).toBe(false);
    expect(button.disabled).toBe(true);
    tick();
    online(false);
    update_offline_banner();
    expect($("#attested").disabled).toBe(true);
    expect($("#attested").checked).toBe(true);
    expect(button.disabled).toBe(true);
    online(true);
    update_offline_banner();
    expect(button.disabled).toBe(false);
  });
});

describe("activating", () => {
  it("sends the request in its field order and shows the result after the sales reload", async () => {
    const answer = deferred<Response>();
    const service = await ready_form({
      "POST /activate": () => answer.promise,
      "GET /sales": json(200, { sales: [sale()], count: 1, summary: {} }),
    });
    tick();
    $<HTMLFormElement>("#activation").requestSubmit();
    await settle();
    expect(state.activation_in_progress).toBe(true);
    expect($<HTMLButtonElement>("#activate-button").textContent).toBe("Activating and generating invoice…");
    expect($("#first_name").disabled).toBe(true);
    navigate("sales");
    expect(state.current_screen).toBe("activate");
    await sign_out();
    expect(toast_texts().map((toast) => toast.text)).toContain("Wait for activation to finish.");

    const [call] = service.calls_to("POST /activate");
    expect(Object.keys(call?.body as object)).toEqual([
      "id", "first_name", "last_name", "email", "kind", "plan", "proof_id", "transfer_date", "transfer_cents", "attested",
      "terms_version", "language",
    ]);
    expect(call?.body).toMatchObject({
      id: sales_state.activation_id, first_name: "Marie", last_name: "Curie", email: "marie@example.com", kind: "new",
      plan: "start", proof_id: "proof-1", transfer_cents: 80784, attested: true, terms_version: "2025-01", language: "en",
    });
    answer.resolve(json(200, { sale: sale({ credential_until: new Date(Date.now() + 900_000).toISOString() }), password: "Tr0ub4dor&3", team_email: "sent" }));
    await settle(30);
    expect(service.calls.map((c) => c.key).slice(-2)).toEqual(["POST /activate", "GET /sales?page=0"]);
    expect(state.activation_in_progress).toBe(false);
    expect($("#content h1").textContent).toBe("The licence is active");
    expect($("#new-password").textContent).toBe("Tr0ub4dor&3");
    expect($("#content").textContent).toContain("The Calvora team has been notified of this activation.");
    expect(state.form_dirty).toBe(false);
  });

  it("keeps everything after a failure, so the retry repeats the same id", async () => {
    const replies = [json(500, { error: "Unable to create the customer account. Retry this activation from Sales." }),
      json(200, { sale: sale(), team_email: "pending" })];
    const service = await ready_form({
      "POST /activate": () => replies.shift() as Response,
      "GET /sales": json(200, { sales: [sale()], count: 1, summary: {} }),
    });
    tick();
    $<HTMLFormElement>("#activation").requestSubmit();
    await settle(30);
    expect($("#activation-error").textContent).toBe("Unable to create the customer account. Retry this activation from Sales.");
    expect(toast_texts().map((toast) => toast.text)).toContain("If the response was interrupted, find this activation in Sales before starting again.");
    expect(state.form_dirty).toBe(true);
    expect($("#attested").checked).toBe(true);
    expect($<HTMLButtonElement>("#activate-button").disabled).toBe(false);
    expect($<HTMLButtonElement>("#activate-button").textContent).toBe("Activate licence");

    $<HTMLFormElement>("#activation").requestSubmit();
    await settle(30);
    const ids = service.calls_to("POST /activate").map((call) => (call.body as { id: string }).id);
    expect(ids).toHaveLength(2);
    expect(ids[0]).toBe(ids[1]);
    expect($("#content").textContent).toContain("Activation recorded. The email notification is pending.");
    expect($("#content").textContent).toContain("The customer keeps their existing account password.");
    expect(document.getElementById("copy-password")).toBeNull();
  });
});

describe("the result's credentials", () => {
  it.each([
    ["a past credential_until", -1000],
    ["no credential_until", null],
  ])("are hidden at once with %s", async (_, offset) => {
    open_workspace("activate", { "GET /sales": json(200, { sales: [], count: 0, summary: {} }), "POST /activate": () =>
      json(200, { sale: sale({ status: "processing", credential_until: offset === null ? null : new Date(Date.now() + offset).toISOString() }), password: "secret-pass" }) });
    await resume_activation("any");
    expect(document.getElementById("new-password")).toBeNull();
    expect(document.getElementById("copy-password")).toBeNull();
    expect($("#content").textContent).toContain("Credentials hidden");
    expect($("#content").innerHTML).not.toContain("secret-pass");
  });

  it("hide the password at credential_until and never store it", async () => {
    open_workspace("activate", { "GET /sales": json(200, { sales: [], count: 0, summary: {} }), "POST /activate": () =>
      json(200, { sale: sale({ credential_until: new Date(Date.now() + 60_000).toISOString() }), password: "secret-pass" }) });
    await resume_activation("any");
    expect($("#new-password").textContent).toBe("secret-pass");
    vi.advanceTimersByTime(59_999);
    expect(document.getElementById("new-password")).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById("new-password")).toBeNull();
    expect(document.getElementById("copy-password")).toBeNull();
    const stored = [...Object.values({ ...localStorage }), ...Object.values({ ...sessionStorage }), JSON.stringify(sales_state)];
    expect(stored.join(" ")).not.toContain("secret-pass");
  });
});

describe("resuming", () => {
  it("is refused to an administrator with the toast only", async () => {
    const service = open_workspace("sales", {}, member("admin"));
    await resume_activation("sale-1");
    expect(service.calls_to("POST /activate")).toHaveLength(0);
    expect(toast_texts()).toEqual([{ text: "The reseller can resume this activation from their account.", classes: "toast bad" }]);
  });

  it("runs one at a time and posts only the id", async () => {
    const answer = deferred<Response>();
    const service = open_workspace("sales", { "POST /activate": () => answer.promise, "GET /sales": json(200, { sales: [], count: 0, summary: {} }) });
    const first = resume_activation("sale-1");
    await settle();
    await resume_activation("sale-1");
    answer.resolve(json(200, { sale: sale() }));
    await first;
    expect(service.calls_to("POST /activate").map((call) => call.body)).toEqual([{ id: "sale-1" }]);
    expect(state.current_screen).toBe("activate");
    expect($("#content h1").textContent).toBe("The licence is active");
  });

  it("shows a failure as an error toast", async () => {
    open_workspace("sales", { "POST /activate": json(404, { error: "Activation not found." }) });
    await resume_activation("sale-1");
    expect(toast_texts()).toEqual([{ text: "Activation not found.", classes: "toast bad" }]);
    expect(state.activation_in_progress).toBe(false);
  });
});
