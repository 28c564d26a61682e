// The update check of the boot: true when an installer went to the shell (the update screen
// stays), false when there is nothing to install, "failed" when a newer release was announced
// but downloading, checking or handing it over failed. It runs only inside the shell.
import type { UpdateOutcome } from "../core/boot";
import { shell_bridge } from "../core/bridge";
import { BACKEND_URL, UPDATE_BASE } from "../core/settings";
import { start_deadline } from "./deadline";
import { download_installer, installer_url } from "./download";
import { newer_release } from "./manifest";
import { show_update_progress, show_update_screen } from "./screen";

export type { UpdateOutcome } from "../core/boot";

export const MANIFEST_TIMEOUT_MS = 6_000;
export const UPDATE_FOLDER_PATH = "/storage/v1/object/public/calvora-downloads/reseller/";
export const CONSOLE_PREFIX = "Calvora Reseller update:";

/** The global text __CV_UPDATE_BASE__ when defined, else the build's override, else the backend's folder. */
export function update_base_url(): string {
  const global = (globalThis as { __CV_UPDATE_BASE__?: unknown }).__CV_UPDATE_BASE__;
  if (typeof global === "string" && global !== "") return global;
  if (UPDATE_BASE !== "") return UPDATE_BASE;
  return BACKEND_URL + UPDATE_FOLDER_PATH;
}

async function fetch_manifest(base: string): Promise<unknown> {
  const deadline = start_deadline(MANIFEST_TIMEOUT_MS);
  try {
    const response = await deadline.within(
      fetch(`${base}version.json?t=${Date.now()}`, { cache: "no-store", signal: deadline.signal }),
    );
    if (!response.ok) return null;
    return await deadline.within(response.json() as Promise<unknown>);
  } finally {
    deadline.clear();
  }
}

function error_text(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

export async function run_update_check(): Promise<UpdateOutcome> {
  const bridge = shell_bridge();
  if (!bridge || typeof bridge.getVersion !== "function") return false;
  let manifest;
  const base = update_base_url();
  try {
    const app_version = String(await bridge.getVersion());
    manifest = newer_release(await fetch_manifest(base), app_version);
  } catch {
    return false;
  }
  if (!manifest) return false;

  show_update_screen(manifest.version);
  try {
    const installer = await download_installer(installer_url(base, manifest), manifest,
      (received) => show_update_progress(received, manifest.size));
    // The bytes travel raw: the bridge sends a Uint8Array as the call's body, never as JSON.
    await bridge.invoke("run_update_installer", installer, {
      headers: { "x-update-version": manifest.version, "x-update-signature": manifest.signature },
    });
    return true;
  } catch (error) {
    console.warn(CONSOLE_PREFIX, error_text(error));
    return "failed";
  }
}
