// Releases as the maker makes them: an installer-shaped file, calvora-release sign (with the
// build's development key unless told otherwise), and calvora-backend storage put into the
// public update folder.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export const RELEASE_BIN = process.env.CALVORA_RELEASE_BIN;
export const DEV_KEY = process.env.CALVORA_UPDATE_DEV_KEY;
const FOLDER = "reseller";
const BUCKET = "calvora-downloads";

/** `size` bytes that pass the shell's Windows executable check, with `seed` making them unique. */
export function installer_bytes(size, seed) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + seed) % 251;
  bytes.write("MZ", 0, "latin1");
  bytes.writeUInt32LE(0x80, 0x3c);
  bytes.write("PE\0\0", 0x80, "latin1");
  return bytes;
}

/** Writes the installer into `folder` and signs it; returns the manifest object and the paths. */
export function sign_release(folder, { file, version, bytes, key = DEV_KEY }) {
  const installer = join(folder, file);
  writeFileSync(installer, bytes);
  execFileSync(RELEASE_BIN, ["sign", "--key", key, "--version", version, "--out", folder, installer],
    { stdio: ["ignore", "ignore", "pipe"] });
  const manifest_path = join(folder, "version.json");
  return { installer, manifest_path, manifest: JSON.parse(readFileSync(manifest_path, "utf8")) };
}

export function new_key(folder) {
  const out = execFileSync(RELEASE_BIN, ["keygen", "--out", folder], { encoding: "utf8" });
  return { pem: join(folder, "update-signing.pem"), public_hex: /public key: ([0-9a-f]{130})/.exec(out)?.[1] };
}

/** Publishes a file as reseller/<name> of the public update bucket. */
export function publish(backend, name, file) {
  execFileSync(backend.bin, ["storage", "put", BUCKET, `${FOLDER}/${name}`, file, "--data", backend.data],
    { stdio: ["ignore", "ignore", "pipe"] });
}

/** Publishes `text` as the manifest. */
export function publish_manifest(backend, folder, text) {
  const path = join(folder, "published-version.json");
  writeFileSync(path, typeof text === "string" ? text : JSON.stringify(text));
  publish(backend, "version.json", path);
}
