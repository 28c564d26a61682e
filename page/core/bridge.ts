// The page's access to the shell: in_shell, save_to_disk and open_in_browser, each with
// its browser fallback for a page opened outside the shell.
import { localize } from "../i18n/index";
import { show_toast } from "./toasts";

export interface ShellBridge {
  invoke(command: string, payload?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  getVersion?: () => Promise<string>;
}

/** The object URL of a browser download must outlive the click that starts the download. */
export const OBJECT_URL_REVOKE_DELAY_MS = 1000;

export function shell_bridge(): ShellBridge | null {
  const bridge = (globalThis as { shellBridge?: unknown }).shellBridge;
  if (bridge && typeof (bridge as ShellBridge).invoke === "function") return bridge as ShellBridge;
  return null;
}

/** Looked up at every call: the shell installs the bridge before the page runs, a browser never does. */
export function in_shell(): boolean {
  return shell_bridge() !== null;
}

export async function save_to_disk(name: string, bytes: Uint8Array | ArrayLike<number>): Promise<void> {
  const bridge = shell_bridge();
  if (bridge) {
    const saved = await bridge.invoke("save_document", { name, bytes: Array.from(bytes) });
    if (saved === true) show_toast(localize("Document enregistré.", "Document saved."));
    return;
  }
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  const url = URL.createObjectURL(new Blob([data as BlobPart]));
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = name;
  anchor.click();
  setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_REVOKE_DELAY_MS);
}

export async function open_in_browser(url: string): Promise<void> {
  const bridge = shell_bridge();
  if (bridge) {
    await bridge.invoke("open_external", { url });
    return;
  }
  window.open(url, "_blank", "noopener");
}
