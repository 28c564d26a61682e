// The stored (uncompressed) ZIP archive writer.
//   build_zip(entries, timestamp = now)   the archive as one byte array
//   ZipEntry                              a name with folders as "/" and bytes or a text (UTF-8)
//   ZIP_LIMITS                            what the 16- and 32-bit header fields can hold
// Only stored entries with UTF-8 names: no ZIP64, data descriptors, extra fields or comments.
import { crc32 } from "./crc32";
import { dos_date, dos_time } from "./dos_time";

export interface ZipEntry {
  readonly name: string;
  readonly bytes: Uint8Array | string;
}

export const ZIP_LIMITS = {
  entries: 0xffff,
  name_bytes: 0xffff,
  /** Sizes and offsets are unsigned 32-bit fields, so everything stays below 4 GiB. */
  bytes: 0xffffffff,
} as const;

const LOCAL_SIGNATURE = 0x04034b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_SIGNATURE = 0x06054b50;
const LOCAL_HEADER_SIZE = 30;
const CENTRAL_HEADER_SIZE = 46;
const END_RECORD_SIZE = 22;
/** Version 2.0, the first to know stored entries in folders; high byte 0 is MS-DOS attributes. */
const ZIP_VERSION = 20;
/** Bit 11: the name is UTF-8. */
const UTF8_NAME_FLAG = 0x0800;
const METHOD_STORED = 0;

const encoder = new TextEncoder();

function data_of(entry: ZipEntry): Uint8Array {
  // TextEncoder keeps a leading U+FEFF as EF BB BF, which the README relies on.
  return typeof entry.bytes === "string" ? encoder.encode(entry.bytes) : entry.bytes;
}

function check_limit(what: string, value: number, limit: number): void {
  if (value > limit) throw new RangeError(`ZIP archive: ${what} (${value}) exceeds ${limit}`);
}

interface Prepared {
  name: Uint8Array;
  data: Uint8Array;
  crc: number;
  offset: number;
}

function write_local(view: DataView, at: number, item: Prepared, time: number, date: number): void {
  view.setUint32(at, LOCAL_SIGNATURE, true);
  view.setUint16(at + 4, ZIP_VERSION, true);
  view.setUint16(at + 6, UTF8_NAME_FLAG, true);
  view.setUint16(at + 8, METHOD_STORED, true);
  view.setUint16(at + 10, time, true);
  view.setUint16(at + 12, date, true);
  view.setUint32(at + 14, item.crc, true);
  view.setUint32(at + 18, item.data.length, true);
  view.setUint32(at + 22, item.data.length, true);
  view.setUint16(at + 26, item.name.length, true);
  view.setUint16(at + 28, 0, true);
}

function write_central(view: DataView, at: number, item: Prepared, time: number, date: number): void {
  view.setUint32(at, CENTRAL_SIGNATURE, true);
  view.setUint16(at + 4, ZIP_VERSION, true);
  view.setUint16(at + 6, ZIP_VERSION, true);
  view.setUint16(at + 8, UTF8_NAME_FLAG, true);
  view.setUint16(at + 10, METHOD_STORED, true);
  view.setUint16(at + 12, time, true);
  view.setUint16(at + 14, date, true);
  view.setUint32(at + 16, item.crc, true);
  view.setUint32(at + 20, item.data.length, true);
  view.setUint32(at + 24, item.data.length, true);
  view.setUint16(at + 28, item.name.length, true);
  // Extra field, comment, disk number, internal and external attributes are all zero,
  // which the zero-filled buffer already holds.
  view.setUint32(at + 42, item.offset, true);
}

function write_end(view: DataView, at: number, count: number, central_size: number, central_offset: number): void {
  view.setUint32(at, END_SIGNATURE, true);
  view.setUint16(at + 8, count, true);
  view.setUint16(at + 10, count, true);
  view.setUint32(at + 12, central_size, true);
  view.setUint32(at + 16, central_offset, true);
}

export function build_zip(entries: readonly ZipEntry[], timestamp: Date = new Date()): Uint8Array {
  check_limit("entry count", entries.length, ZIP_LIMITS.entries);
  const time = dos_time(timestamp);
  const date = dos_date(timestamp);

  const prepared: Prepared[] = [];
  let offset = 0;
  let central_size = 0;
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const data = data_of(entry);
    check_limit(`name length of ${entry.name}`, name.length, ZIP_LIMITS.name_bytes);
    check_limit(`size of ${entry.name}`, data.length, ZIP_LIMITS.bytes);
    prepared.push({ name, data, crc: crc32(data), offset });
    offset += LOCAL_HEADER_SIZE + name.length + data.length;
    central_size += CENTRAL_HEADER_SIZE + name.length;
    check_limit("local part size", offset, ZIP_LIMITS.bytes);
  }
  check_limit("central directory size", central_size, ZIP_LIMITS.bytes);

  const archive = new Uint8Array(offset + central_size + END_RECORD_SIZE);
  const view = new DataView(archive.buffer);
  for (const item of prepared) {
    write_local(view, item.offset, item, time, date);
    archive.set(item.name, item.offset + LOCAL_HEADER_SIZE);
    archive.set(item.data, item.offset + LOCAL_HEADER_SIZE + item.name.length);
  }
  let at = offset;
  for (const item of prepared) {
    write_central(view, at, item, time, date);
    archive.set(item.name, at + CENTRAL_HEADER_SIZE);
    at += CENTRAL_HEADER_SIZE + item.name.length;
  }
  write_end(view, at, prepared.length, central_size, offset);
  return archive;
}
