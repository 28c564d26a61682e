// @vitest-environment node
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { build_zip, type ZipEntry } from "../../../page/zip/build_zip";
import { crc32 } from "../../../page/zip/crc32";
import { dos_date, dos_time } from "../../../page/zip/dos_time";

// 2 January 2025 03:04:06 in the local time zone of the machine running the test.
const STAMP = new Date(2025, 0, 2, 3, 4, 6);
const u16 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer, bytes.byteOffset).getUint16(at, true);
const u32 = (bytes: Uint8Array, at: number) => new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true);

describe("dos_time and dos_date", () => {
  it.each([
    ["the reference stamp", STAMP, 0x1883, 0x5a22],
    ["odd seconds round down", new Date(2025, 0, 2, 3, 4, 59), 3 * 2048 + 4 * 32 + 29, 0x5a22],
    ["midnight at the DOS epoch", new Date(1980, 0, 1, 0, 0, 0), 0, 1 * 32 + 1],
    ["the last second of a year", new Date(2030, 11, 31, 23, 59, 59), 23 * 2048 + 59 * 32 + 29, 50 * 512 + 12 * 32 + 31],
  ])("%s", (_label, date, time, day) => {
    expect(dos_time(date)).toBe(time);
    expect(dos_date(date)).toBe(day);
  });
});

describe("build_zip, byte layout", () => {
  it("lays out one README.txt holding abc exactly", () => {
    const zip = build_zip([{ name: "README.txt", bytes: "abc" }], STAMP);
    expect(zip.length).toBe(121);
    // Local record: 30 + 10 name + 3 data = 43 bytes.
    expect([u32(zip, 0), u16(zip, 4), u16(zip, 6), u16(zip, 8)]).toEqual([0x04034b50, 20, 0x0800, 0]);
    expect([u16(zip, 10), u16(zip, 12), u32(zip, 14)]).toEqual([0x1883, 0x5a22, 0x352441c2]);
    expect([u32(zip, 18), u32(zip, 22), u16(zip, 26), u16(zip, 28)]).toEqual([3, 3, 10, 0]);
    expect(new TextDecoder().decode(zip.subarray(30, 43))).toBe("README.txtabc");
    // Central record at 43, 46 + 10 = 56 bytes.
    expect([u32(zip, 43), u16(zip, 47), u16(zip, 49), u16(zip, 51), u16(zip, 53)]).toEqual([0x02014b50, 20, 20, 0x0800, 0]);
    expect([u16(zip, 55), u16(zip, 57), u32(zip, 59), u32(zip, 63), u32(zip, 67)]).toEqual([0x1883, 0x5a22, 0x352441c2, 3, 3]);
    expect([u16(zip, 71), u16(zip, 73), u16(zip, 75), u16(zip, 77), u16(zip, 79), u32(zip, 81), u32(zip, 85)])
      .toEqual([10, 0, 0, 0, 0, 0, 0]);
    expect(new TextDecoder().decode(zip.subarray(89, 99))).toBe("README.txt");
    // End record at 99.
    expect([u32(zip, 99), u16(zip, 103), u16(zip, 105), u16(zip, 107), u16(zip, 109)]).toEqual([0x06054b50, 0, 0, 1, 1]);
    expect([u32(zip, 111), u32(zip, 115), u16(zip, 119)]).toEqual([56, 43, 0]);
  });

  it("gives the bare 22-byte end record for no entries", () => {
    const zip = build_zip([], STAMP);
    expect(Array.from(zip)).toEqual([0x50, 0x4b, 0x05, 0x06, ...new Array<number>(18).fill(0)]);
  });

  it.each([
    ["a text with a leading BOM", "\uFEFFline 1\r\nline 2", [0xef, 0xbb, 0xbf, ...new TextEncoder().encode("line 1\r\nline 2")]],
    ["a byte array, unchanged", new Uint8Array([0, 255, 10, 13]), [0, 255, 10, 13]],
    ["empty data", "", []],
  ])("stores %s with its CRC and sizes over the stored bytes", (_label, bytes, stored) => {
    const zip = build_zip([{ name: "a", bytes }], STAMP);
    expect(Array.from(zip.subarray(31, 31 + stored.length))).toEqual(stored);
    expect(u32(zip, 14)).toBe(crc32(Uint8Array.from(stored)));
    expect([u32(zip, 18), u32(zip, 22)]).toEqual([stored.length, stored.length]);
  });

  it("counts a UTF-8 name in bytes and flags it in both headers", () => {
    const name = "logos/Société/été.svg";
    const name_bytes = new TextEncoder().encode(name);
    const zip = build_zip([{ name, bytes: "x" }], STAMP);
    expect(name_bytes.length).toBeGreaterThan(name.length);
    expect(u16(zip, 26)).toBe(name_bytes.length);
    const central = 30 + name_bytes.length + 1;
    expect(u16(zip, central + 28)).toBe(name_bytes.length);
    expect([u16(zip, 6), u16(zip, central + 8)]).toEqual([0x0800, 0x0800]);
    expect(Array.from(zip.subarray(central + 46, central + 46 + name_bytes.length))).toEqual(Array.from(name_bytes));
  });

  it("points every central record at its own local record", () => {
    const entries: ZipEntry[] = [
      { name: "one", bytes: "1" },
      { name: "folder/two", bytes: new Uint8Array(300) },
      { name: "three", bytes: "" },
    ];
    const zip = build_zip(entries, STAMP);
    const expected_offsets = [0, 30 + 3 + 1, 30 + 3 + 1 + 30 + 10 + 300];
    const central_offset = u32(zip, zip.length - 6);
    let at = central_offset;
    for (const [i, entry] of entries.entries()) {
      expect(u32(zip, at + 42)).toBe(expected_offsets[i]);
      expect(u32(zip, expected_offsets[i]!)).toBe(0x04034b50);
      at += 46 + entry.name.length;
    }
    expect(at).toBe(zip.length - 22);
    expect(u32(zip, zip.length - 10)).toBe(at - central_offset);
  });

  it("rejects more entries than the 16-bit counts can hold, with a clear error", () => {
    const entries = Array.from({ length: 65536 }, () => ({ name: "x", bytes: "" }));
    expect(() => build_zip(entries, STAMP)).toThrow(/entry count \(65536\) exceeds 65535/);
  });

  it("uses the current time when no timestamp is given", () => {
    const before = new Date();
    const zip = build_zip([{ name: "a", bytes: "" }]);
    const after = new Date();
    expect([dos_date(before), dos_date(after)]).toContain(u16(zip, 12));
    expect([dos_time(before), dos_time(after)]).toContain(u16(zip, 10));
  });
});

// Read back by Python's zipfile: names, sizes, CRCs, method, timestamps and contents.
const scratch = mkdtempSync(join(tmpdir(), "cv-zip-test-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const READER = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    out = [{"name": i.filename, "size": i.file_size, "csize": i.compress_size, "crc": i.CRC,
             "method": i.compress_type, "utf8": bool(i.flag_bits & 0x800), "date": list(i.date_time),
             "data": list(z.read(i))} for i in z.infolist()]
print(json.dumps({"bad": bad, "entries": out}))
`;

function python_read(zip: Uint8Array): { bad: string | null; entries: Record<string, unknown>[] } {
  const path = join(scratch, `read-${Math.random().toString(36).slice(2)}.zip`);
  writeFileSync(path, zip);
  const result = spawnSync("python3", ["-c", READER, path], { encoding: "utf8" });
  expect(result.stderr).toBe("");
  return JSON.parse(result.stdout) as { bad: string | null; entries: Record<string, unknown>[] };
}

describe("build_zip, read back by Python's zipfile", () => {
  it.each([
    ["the README vector", [{ name: "README.txt", bytes: "abc" }]],
    ["no entries", []],
    ["a BOM text, a UTF-8 name, binary and empty data", [
      { name: "README.txt", bytes: "\uFEFFCalvora — Kit\r\n©" },
      { name: "bannières/été.png", bytes: Uint8Array.from({ length: 1000 }, (_, i) => (i * 7) & 0xff) },
      { name: "empty", bytes: "" },
    ]],
  ] as [string, ZipEntry[]][])("%s", (_label, entries) => {
    const read = python_read(build_zip(entries, STAMP));
    expect(read.bad).toBeNull();
    expect(read.entries).toEqual(entries.map((entry) => {
      const data = typeof entry.bytes === "string" ? new TextEncoder().encode(entry.bytes) : entry.bytes;
      return {
        name: entry.name, size: data.length, csize: data.length, crc: crc32(data), method: 0, utf8: true,
        date: [2025, 1, 2, 3, 4, 6], data: Array.from(data),
      };
    }));
  });
});
