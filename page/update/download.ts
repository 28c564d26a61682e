// The installer download: streamed, so that the bar moves and an oversized download stops as
// soon as it passes the announced size; then joined and checked against the digest.
import { start_deadline } from "./deadline";
import type { UpdateManifest } from "./manifest";

export const DOWNLOAD_TIMEOUT_MS = 300_000;

export function installer_url(base: string, manifest: UpdateManifest): string {
  return `${base}${encodeURIComponent(manifest.file)}?v=${encodeURIComponent(manifest.version)}`;
}

function join_chunks(chunks: Uint8Array[], length: number): Uint8Array {
  const joined = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    joined.set(chunk, at);
    at += chunk.length;
  }
  return joined;
}

export async function sha256_hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as BufferSource));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** The installer's bytes, checked for size and digest; throws "HTTP <status>", "size" or "sha256". */
export async function download_installer(
  url: string,
  manifest: UpdateManifest,
  on_progress: (received: number) => void,
): Promise<Uint8Array> {
  const deadline = start_deadline(DOWNLOAD_TIMEOUT_MS);
  try {
    const response = await deadline.within(fetch(url, { cache: "no-store", signal: deadline.signal }));
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    if (!response.body) throw new Error("size");
    const reader = response.body.getReader();
    const chunks: Uint8Array[] = [];
    let received = 0;
    try {
      for (;;) {
        const { done, value } = await deadline.within(reader.read());
        if (done) break;
        chunks.push(value);
        received += value.length;
        if (manifest.size !== 0 && received > manifest.size) throw new Error("size");
        on_progress(received);
      }
    } catch (error) {
      void reader.cancel().catch(() => {});
      throw error;
    }
    if (received !== manifest.size) throw new Error("size");
    const installer = join_chunks(chunks, received);
    chunks.length = 0;
    if ((await sha256_hex(installer)) !== manifest.sha256) throw new Error("sha256");
    return installer;
  } finally {
    deadline.clear();
  }
}
