// The update manifest, version.json: what the page requires before it downloads anything.
import { is_newer } from "./version";

export interface UpdateManifest {
  version: string;
  file: string;
  sha256: string;
  /** Exact length in bytes; 0 when missing or not a number, which no download can satisfy. */
  size: number;
  signature: string;
}

const FILE_RULE = /^[\w.-]+\.exe$/;
const SHA256_RULE = /^[a-f0-9]{64}$/;

const text_of = (value: unknown): string => (typeof value === "string" ? value : "");

/** The manifest when it announces a newer, well-formed release; null otherwise. */
export function newer_release(value: unknown, app_version: string): UpdateManifest | null {
  if (value === null || typeof value !== "object") return null;
  const manifest = value as Record<string, unknown>;
  if (!is_newer(manifest.version, app_version)) return null;
  const file = text_of(manifest.file);
  const sha256 = text_of(manifest.sha256);
  const signature = text_of(manifest.signature);
  if (!FILE_RULE.test(file) || !SHA256_RULE.test(sha256) || signature === "") return null;
  return { version: String(manifest.version), file, sha256, size: Number(manifest.size) || 0, signature };
}
