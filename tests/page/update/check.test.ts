// The boot's update check with a fake shell bridge and a fake update folder: which manifests
// lead to a download, what the download checks, and what reaches the shell.
import { createHash } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { run_update_check } from "../../../page/update/check";
import { progress_percent } from "../../../page/update/screen";
import { is_newer } from "../../../page/update/version";
import { mount_page } from "../core/support/page";

const BASE = "http://127.0.0.1:54321/storage/v1/object/public/calvora-downloads/reseller/";
const INSTALLER = new Uint8Array(Array.from({ length: 300 }, (_, i) => (i * 7) % 256));
const DIGEST = createHash("sha256").update(INSTALLER).digest("hex");
const SIGNATURE = "A".repeat(86) + "==";

const good_manifest = (changes: Record<string, unknown> = {}): Record<string, unknown> => ({
  version: "1.0.11", file: "Calvora-Reseller-Setup.exe", sha256: DIGEST, size: INSTALLER.length, signature: SIGNATURE,
  ...changes,
});

interface Call { command: string; payload: unknown; options: { headers?: Record<string, string> } | undefined }

function install_bridge(answer: () => Promise<unknown> = async () => null) {
  const calls: Call[] = [];
  (globalThis as { shellBridge?: unknown }).shellBridge = {
    invoke: vi.fn(async (command: string, payload: unknown, options?: Call["options"]) => {
      calls.push({ command, payload, options });
      return answer();
    }),
    getVersion: async () => "1.0.10",
  };
  return calls;
}

/** A body in chunks of `chunk` bytes; `stall` leaves the stream open after them. */
function stream_of(bytes: Uint8Array, chunk: number, stall = false, signal?: AbortSignal): ReadableStream<Uint8Array> {
  let at = 0;
  return new ReadableStream({
    pull(controller) {
      if (at < bytes.length) {
        controller.enqueue(bytes.slice(at, at + chunk));
        at += chunk;
        return;
      }
      if (!stall) controller.close();
      else return new Promise((_, reject) => signal?.addEventListener("abort", () => reject(signal.reason)));
    },
  });
}

interface Folder { manifest?: unknown; manifest_status?: number; installer?: Uint8Array; installer_status?: number; stall?: boolean }

function serve(folder: Folder) {
  const requested: { url: string; cache: RequestCache | undefined }[] = [];
  vi.stubGlobal("fetch", vi.fn(async (url: string, init?: RequestInit) => {
    requested.push({ url, cache: init?.cache });
    if (url.startsWith(`${BASE}version.json?t=`)) {
      const body = typeof folder.manifest === "string" ? folder.manifest : JSON.stringify(folder.manifest);
      return new Response(body, { status: folder.manifest_status ?? 200 });
    }
    const status = folder.installer_status ?? 200;
    return new Response(status === 200 ? stream_of(folder.installer ?? INSTALLER, 64, folder.stall, init?.signal ?? undefined) : "no",
      { status });
  }));
  return requested;
}

let warnings: unknown[][];
beforeEach(() => {
  mount_page();
  warnings = [];
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warnings.push(args));
});
afterEach(() => {
  delete (globalThis as { shellBridge?: unknown }).shellBridge;
  vi.unstubAllGlobals();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the page's version comparison", () => {
  it.each([
    ["1.0.10", false], ["1.0.11", true], ["1.0.10.5", false], ["1.0.x", false], ["1.1", true], ["2", true],
    ["0.9.99", false], ["", false], ["1.0.9", false], ["1.0.100", true],
  ])("%s against 1.0.10 is newer: %s", (candidate, newer) => {
    expect(is_newer(candidate, "1.0.10")).toBe(newer);
  });
});

describe("the update check", () => {
  it("yields false at once outside the shell, without asking the network", async () => {
    const requested = serve({ manifest: good_manifest() });
    expect(await run_update_check()).toBe(false);
    expect(requested).toEqual([]);
  });

  it.each([
    ["not newer", good_manifest({ version: "1.0.10" })],
    ["a fourth part that is ignored", good_manifest({ version: "1.0.10.5" })],
    ["a non-numeric third part", good_manifest({ version: "1.0.x" })],
    ["a file with a space", good_manifest({ file: "Calvora Setup.exe" })],
    ["a file with a slash", good_manifest({ file: "../Setup.exe" })],
    ["an upper-case extension", good_manifest({ file: "Setup.EXE" })],
    ["another extension", good_manifest({ file: "Setup.msi" })],
    ["no file", good_manifest({ file: undefined })],
    ["an upper-case digest", good_manifest({ sha256: DIGEST.toUpperCase() })],
    ["a short digest", good_manifest({ sha256: DIGEST.slice(1) })],
    ["no signature", good_manifest({ signature: undefined })],
    ["an empty signature", good_manifest({ signature: "" })],
    ["null", null],
    ["a number", 7],
  ])("yields false for a manifest with %s, before any download", async (_, manifest) => {
    const calls = install_bridge();
    const requested = serve({ manifest });
    expect(await run_update_check()).toBe(false);
    expect(requested.map((r) => r.url.split("?")[0])).toEqual([`${BASE}version.json`]);
    expect(document.querySelector(".update-screen")).toBeNull();
    expect(calls).toEqual([]);
    expect(warnings).toEqual([]);
  });

  it.each([
    ["a failed status", { manifest: good_manifest(), manifest_status: 404 }],
    ["a body that is not JSON", { manifest: "<html>" }],
  ])("yields false silently for %s", async (_, folder: Folder) => {
    install_bridge();
    serve(folder);
    expect(await run_update_check()).toBe(false);
    expect(warnings).toEqual([]);
  });

  it("yields false when the manifest does not come within 6 s", async () => {
    vi.useFakeTimers();
    install_bridge();
    vi.stubGlobal("fetch", vi.fn((_url: string, init?: RequestInit) => new Promise((_, reject) => {
      init?.signal?.addEventListener("abort", () => reject(init.signal!.reason));
    })));
    const outcome = run_update_check();
    await vi.advanceTimersByTimeAsync(6_000);
    expect(await outcome).toBe(false);
  });

  it("downloads a newer release under the update screen and hands the raw bytes to the shell", async () => {
    const calls = install_bridge();
    const requested = serve({ manifest: good_manifest({ version: "1.0.11" }) });
    expect(await run_update_check()).toBe(true);
    expect(requested[0]!.cache).toBe("no-store");
    expect(requested[1]).toEqual({ url: `${BASE}Calvora-Reseller-Setup.exe?v=1.0.11`, cache: "no-store" });
    expect(calls).toHaveLength(1);
    const [call] = calls;
    expect(call!.command).toBe("run_update_installer");
    expect(call!.payload).toBeInstanceOf(Uint8Array);
    expect(Array.from(call!.payload as Uint8Array)).toEqual(Array.from(INSTALLER));
    expect(call!.options).toEqual({ headers: { "x-update-version": "1.0.11", "x-update-signature": SIGNATURE } });
    const screen = document.querySelector("#app > .update-screen");
    expect(screen?.querySelector("img")?.getAttribute("src")).toMatch(/^data:image\/svg\+xml/);
    expect(screen?.querySelector("h1")?.textContent).toBe("Updating Calvora Reseller…");
    expect(screen?.querySelector("p")?.textContent).toBe("Version 1.0.11 is being installed. The app will restart by itself.");
    expect((document.getElementById("update-bar") as HTMLElement).style.width).toBe("100%");
    expect(screen?.querySelector("small")?.textContent).toBe("Downloading the update…");
  });

  it("downloads a 1.1 release, which the shell then refuses", async () => {
    const calls = install_bridge(async () => { throw "Invalid update version."; });
    serve({ manifest: good_manifest({ version: "1.1" }) });
    expect(await run_update_check()).toBe("failed");
    expect(calls[0]!.options?.headers?.["x-update-version"]).toBe("1.1");
    expect(warnings).toEqual([["Calvora Reseller update:", "Invalid update version."]]);
  });

  it("escapes the version on the update screen", async () => {
    install_bridge();
    serve({ manifest: good_manifest({ version: "2.0.0<img src=x onerror=alert(1)>" }) });
    await run_update_check();
    expect(document.querySelector(".update-screen p img")).toBeNull();
    expect(document.querySelector(".update-screen p")?.textContent).toContain("Version 2.0.0<img src=x onerror=alert(1)> is being");
  });

  it.each([
    ["an installer status that is not a success", { installer_status: 404 }, "HTTP 404"],
    ["more bytes than the size", { installer: new Uint8Array([...INSTALLER, 1]) }, "size"],
    ["fewer bytes than the size", { installer: INSTALLER.slice(0, 299) }, "size"],
    ["a different digest", { installer: INSTALLER.map((b, i) => (i === 5 ? b ^ 1 : b)) }, "sha256"],
  ])("fails on %s and says why on the console", async (_, folder: Folder, warning) => {
    const calls = install_bridge();
    serve({ manifest: good_manifest(), ...folder });
    expect(await run_update_check()).toBe("failed");
    expect(warnings).toEqual([["Calvora Reseller update:", warning]]);
    expect(calls).toEqual([]);
    expect(document.querySelector(".update-screen")).not.toBeNull();
  });

  it("keeps the bar at 3% for a manifest without size, then fails with size", async () => {
    install_bridge();
    const widths: string[] = [];
    const observer = new MutationObserver(() => widths.push((document.getElementById("update-bar") as HTMLElement)?.style.width));
    observer.observe(document.getElementById("app")!, { subtree: true, attributes: true, childList: true });
    serve({ manifest: good_manifest({ size: undefined }) });
    expect(await run_update_check()).toBe("failed");
    observer.disconnect();
    expect(new Set(widths)).toEqual(new Set(["3%"]));
    expect(warnings).toEqual([["Calvora Reseller update:", "size"]]);
  });

  it("stops an oversized download as soon as it passes the size", async () => {
    install_bridge();
    let pulls = 0;
    const endless = new ReadableStream<Uint8Array>({ pull(controller) { pulls++; controller.enqueue(new Uint8Array(100)); } });
    vi.stubGlobal("fetch", vi.fn(async (url: string) =>
      url.includes("version.json") ? new Response(JSON.stringify(good_manifest())) : new Response(endless)));
    expect(await run_update_check()).toBe("failed");
    expect(pulls).toBeLessThan(10);
  });

  it("fails a download that stalls past 300 s", async () => {
    vi.useFakeTimers();
    install_bridge();
    serve({ manifest: good_manifest(), stall: true, installer: INSTALLER.slice(0, 128) });
    const outcome = run_update_check();
    await vi.advanceTimersByTimeAsync(299_000);
    expect(document.querySelector(".update-screen")).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await outcome).toBe("failed");
    expect(warnings).toHaveLength(1);
    expect(warnings[0]![0]).toBe("Calvora Reseller update:");
  });

  it("reads the update folder from a global __CV_UPDATE_BASE__ text", async () => {
    install_bridge();
    vi.stubGlobal("__CV_UPDATE_BASE__", "https://updates.example.test/reseller/");
    const requested = serve({ manifest: null });
    await run_update_check();
    expect(requested[0]!.url).toMatch(/^https:\/\/updates\.example\.test\/reseller\/version\.json\?t=\d+$/);
  });
});

describe("the progress bar", () => {
  it.each([[0, 300, 3], [6, 300, 3], [150, 300, 50], [299, 300, 100], [300, 300, 100], [400, 300, 100], [50, 0, 3]])(
    "%i of %i bytes shows %i percent", (received, size, percent) => {
      expect(progress_percent(received, size)).toBe(percent);
    });
});
