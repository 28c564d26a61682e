// The backend's mail outbox (one .eml file per message under <data>/outbox/), read as a
// person reads their mail: who it is for, and the links it carries.
//   outbox_messages(data)                        → [{ file, to, subject, text, links }], oldest first
//   wait_for_link(data, { to, pattern, after })  → the first link of a new message for `to`
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "../../shell/lib/processes.mjs";

const MAIL_TIMEOUT_MS = 15_000;

function split_head(raw) {
  const at = raw.search(/\r?\n\r?\n/);
  const head = at < 0 ? raw : raw.slice(0, at);
  const body = at < 0 ? "" : raw.slice(at).replace(/^\r?\n\r?\n/, "");
  const headers = {};
  for (const line of head.replace(/\r?\n[ \t]+/g, " ").split(/\r?\n/)) {
    const colon = line.indexOf(":");
    if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { headers, body };
}

function decode_words(text) {
  return text.replace(/=\?([^?]+)\?([BbQq])\?([^?]*)\?=/g, (_, _charset, kind, data) =>
    kind.toUpperCase() === "B"
      ? Buffer.from(data, "base64").toString("utf8")
      : Buffer.from(data.replace(/_/g, " ").replace(/=([0-9A-Fa-f]{2})/g, (__, hex) => String.fromCharCode(parseInt(hex, 16))), "latin1").toString("utf8"));
}

function decode_body(body, encoding = "") {
  switch (encoding.toLowerCase()) {
    case "base64":
      return Buffer.from(body.replace(/\s+/g, ""), "base64").toString("utf8");
    case "quoted-printable": {
      const bytes = body.replace(/=\r?\n/g, "").replace(/=([0-9A-Fa-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
      return Buffer.from(bytes, "latin1").toString("utf8");
    }
    default:
      return body;
  }
}

/** Every text part of a message, decoded, multipart parts included. */
function texts_of(raw) {
  const { headers, body } = split_head(raw);
  const type = headers["content-type"] ?? "text/plain";
  const boundary = /boundary="?([^";]+)"?/i.exec(type)?.[1];
  if (/^multipart\//i.test(type) && boundary) {
    return body.split(`--${boundary}`).slice(1).filter((part) => !part.startsWith("--")).flatMap(texts_of);
  }
  return /^text\//i.test(type) ? [decode_body(body, headers["content-transfer-encoding"])] : [];
}

function links_in(text) {
  const found = text.match(/https?:\/\/[^\s"'<>)\]]+/g) ?? [];
  return [...new Set(found.map((link) => link.replace(/&amp;/g, "&").replace(/[.,;]+$/, "")))];
}

export function outbox_messages(data) {
  const folder = join(data, "outbox");
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((name) => name.endsWith(".eml"))
    .map((name) => ({ file: join(folder, name), time: statSync(join(folder, name)).mtimeMs }))
    .sort((a, b) => a.time - b.time || a.file.localeCompare(b.file))
    .map(({ file }) => {
      const raw = readFileSync(file, "utf8");
      const { headers } = split_head(raw);
      const text = texts_of(raw).join("\n");
      return { file, to: decode_words(headers.to ?? ""), subject: decode_words(headers.subject ?? ""), text, links: links_in(text) };
    });
}

/** Waits for a message to `to` not among `after` (files seen before) with a link matching `pattern`. */
export async function wait_for_link(data, { to, pattern, after = [] }) {
  return waitFor(`a message to ${to} with a link matching ${pattern}`, () => {
    for (const message of outbox_messages(data)) {
      if (after.includes(message.file) || !message.to.toLowerCase().includes(to.toLowerCase())) continue;
      const link = message.links.find((candidate) => pattern.test(candidate));
      if (link) return link;
    }
    return null;
  }, MAIL_TIMEOUT_MS);
}

export function outbox_files(data) {
  return outbox_messages(data).map((message) => message.file);
}
