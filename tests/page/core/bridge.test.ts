import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { in_shell, open_in_browser, save_to_disk } from "../../../page/core/bridge";
import { mount_page, toast_texts } from "./support/page";

function install_bridge(invoke: (command: string, payload?: unknown) => Promise<unknown>) {
  const spy = vi.fn(invoke);
  (globalThis as { shellBridge?: unknown }).shellBridge = { invoke: spy, getVersion: async () => "1.0.10" };
  return spy;
}

beforeEach(() => mount_page());
afterEach(() => {
  delete (globalThis as { shellBridge?: unknown }).shellBridge;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("in_shell", () => {
  it("looks for the bridge at each call", () => {
    expect(in_shell()).toBe(false);
    install_bridge(async () => null);
    expect(in_shell()).toBe(true);
    delete (globalThis as { shellBridge?: unknown }).shellBridge;
    expect(in_shell()).toBe(false);
  });
});

describe("save_to_disk inside the shell", () => {
  it.each([
    ["written", true, ["Document saved."]],
    ["cancelled", false, []],
    ["anything but true", "yes", []],
  ])("shows the saved toast only when the file was %s", async (_label, result, toasts) => {
    install_bridge(async () => result);
    await save_to_disk("Calvora-statement-2024-05.csv", new Uint8Array([1, 2]));
    expect(toast_texts().map((t) => t.text)).toEqual(toasts);
  });

  it("sends the name and the bytes as an array of numbers to save_document", async () => {
    const invoke = install_bridge(async () => false);
    await save_to_disk("Facture n° 12/2024.pdf", new Uint8Array([0, 37, 80, 255]));
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("save_document", { name: "Facture n° 12/2024.pdf", bytes: [0, 37, 80, 255] });
    const payload = invoke.mock.calls[0]?.[1] as { bytes: unknown };
    expect(Array.isArray(payload.bytes)).toBe(true);
  });

  it("passes a rejection on to the caller, without a toast", async () => {
    install_bridge(() => Promise.reject("Document too large"));
    await expect(save_to_disk("big.bin", new Uint8Array(1))).rejects.toBe("Document too large");
    expect(toast_texts()).toEqual([]);
  });

  it("does not fall back to a browser download", async () => {
    const create = vi.spyOn(URL, "createObjectURL");
    install_bridge(async () => true);
    await save_to_disk("a.pdf", new Uint8Array(1));
    expect(create).not.toHaveBeenCalled();
  });
});

describe("save_to_disk in a browser", () => {
  it("downloads through an anchor and revokes the object URL 1000 ms later, without a toast", async () => {
    vi.useFakeTimers();
    const created: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((blob) => {
      created.push(blob as Blob);
      return "blob:calvora/1";
    });
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicked: { href: string; download: string }[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ href: this.getAttribute("href") ?? "", download: this.download });
    });

    await save_to_disk("Calvora-invoice-F2024-0012.pdf", new Uint8Array([37, 80, 68, 70]));

    expect(clicked).toEqual([{ href: "blob:calvora/1", download: "Calvora-invoice-F2024-0012.pdf" }]);
    expect(created).toHaveLength(1);
    expect(new Uint8Array(await created[0]!.arrayBuffer())).toEqual(new Uint8Array([37, 80, 68, 70]));
    vi.advanceTimersByTime(999);
    expect(revoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(revoke).toHaveBeenCalledWith("blob:calvora/1");
    expect(toast_texts()).toEqual([]);
  });
});

describe("open_in_browser", () => {
  it("asks the shell to open the link when inside it", async () => {
    const invoke = install_bridge(async () => null);
    const open = vi.fn();
    Object.defineProperty(window, "open", { value: open, configurable: true, writable: true });
    await open_in_browser("https://backend.example/storage/v1/object/sign/x");
    expect(invoke).toHaveBeenCalledWith("open_external", { url: "https://backend.example/storage/v1/object/sign/x" });
    expect(open).not.toHaveBeenCalled();
  });

  it("opens a new browsing context with noopener without the shell", async () => {
    const open = vi.fn();
    Object.defineProperty(window, "open", { value: open, configurable: true, writable: true });
    await open_in_browser("https://backend.example/file");
    expect(open).toHaveBeenCalledWith("https://backend.example/file", "_blank", "noopener");
  });
});
