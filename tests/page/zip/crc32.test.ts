// @vitest-environment node
import { crc32 as zlib_crc32 } from "node:zlib";
import { describe, expect, it } from "vitest";
import { crc32, LANE_THRESHOLD } from "../../../page/zip/crc32";

const ascii = (text: string) => new TextEncoder().encode(text);

describe("crc32", () => {
  it.each([
    ["the check value of 123456789", ascii("123456789"), 0xcbf43926],
    ["empty data", new Uint8Array(0), 0],
    ["abc", ascii("abc"), 0x352441c2],
    ["one zero byte", new Uint8Array([0]), 0xd202ef8d],
    ["a byte with the top bit set (unsigned result)", new Uint8Array([0xff]), 0xff000000],
  ])("gives %s", (_label, bytes, expected) => {
    expect(crc32(bytes)).toBe(expected);
  });

  it("agrees with zlib on every byte value, long pseudo-random runs and views at every alignment", () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    const noise = new Uint8Array(100_003);
    let seed = 12345;
    for (let i = 0; i < noise.length; i++) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      noise[i] = seed >>> 24;
    }
    const views = [all, noise, noise.subarray(1, 7)];
    for (let start = 0; start < 8; start++) for (const length of [0, 7, 8, 9, 15, 16, 17, 63, 1001]) views.push(noise.subarray(start, start + length));
    // Long views go through the interleaved lanes: every alignment, both sides of the threshold,
    // and lengths that end a block exactly, a word short of one and a byte into the next.
    for (let start = 0; start < 4; start++) {
      for (const length of [LANE_THRESHOLD - 1, LANE_THRESHOLD, LANE_THRESHOLD + 31, LANE_THRESHOLD + 32, LANE_THRESHOLD + 33, 99_990]) {
        views.push(noise.subarray(start, start + length));
      }
    }
    for (const bytes of views) expect(crc32(bytes)).toBe(zlib_crc32(bytes));
  });
});
