// CRC-32 as ZIP stores it (reflected polynomial 0xEDB88320, register and result inverted).
//   crc32(bytes)   the checksum of a byte array, as an unsigned 32-bit integer
//
// Long inputs (the several megabytes of PNG data a brand-kit archive carries) are read as
// 32-bit words in eight interleaved lanes, each lane with a checksum register of its own: word
// k belongs to lane k mod 8. A lane's register takes its next word after the seven words of the
// other lanes, so one step of a lane is a table lookup of its register xor its word, advanced
// over 32 bytes. The register is split in two 16-bit halves, two reads of two 65,536-entry
// tables per word: half the reads of the byte-wise tables, and eight independent chains that the
// processor runs side by side. At the end the lanes are folded into one register byte by byte.
// The same checksum, about six times the throughput of a byte at a time.
const POLYNOMIAL = 0xedb88320;
const BYTE_VALUES = 256;
const BITS_PER_BYTE = 8;
const WORD = 4;
const LANES = 8;
const BLOCK_BYTES = LANES * WORD;
const HALF_VALUES = 1 << 16;
const HALF_MASK = HALF_VALUES - 1;
const HALF_BITS = 16;
/** Below this many bytes, the byte-wise loop: the lane tables are not worth building for it. */
export const LANE_THRESHOLD = 4096;

// Signed 32-bit entries keep every value a small integer for the JIT (unsigned ones above 2^31
// are not).
const BYTE_TABLE = (() => {
  const table = new Int32Array(BYTE_VALUES);
  for (let i = 0; i < BYTE_VALUES; i++) {
    let value = i;
    for (let bit = 0; bit < BITS_PER_BYTE; bit++) value = value & 1 ? (value >>> 1) ^ POLYNOMIAL : value >>> 1;
    table[i] = value;
  }
  return table;
})();

/** The register after `count` zero bytes went through it. */
function advance(register: number, count: number): number {
  for (let i = 0; i < count; i++) register = BYTE_TABLE[register & 0xff]! ^ (register >>> 8);
  return register;
}

// The lane tables: entry v of the first half is a register holding v in its low 16 bits,
// advanced over one block; entry v of the second, the same for the high 16 bits. One array of
// both (512 KiB), built on the first long input and kept.
let lane_table: Int32Array | undefined;

function make_lane_table(): Int32Array {
  // A register is linear in its bytes: each half's entry is the xor of its two bytes' entries.
  const per_byte = Array.from({ length: WORD }, (_, position) =>
    Int32Array.from({ length: BYTE_VALUES }, (_, value) => advance(value << (position * BITS_PER_BYTE), BLOCK_BYTES)));
  const table = new Int32Array(2 * HALF_VALUES);
  for (let v = 0; v < HALF_VALUES; v++) {
    table[v] = per_byte[0]![v & 0xff]! ^ per_byte[1]![v >>> 8]!;
    table[HALF_VALUES + v] = per_byte[2]![v & 0xff]! ^ per_byte[3]![v >>> 8]!;
  }
  return table;
}

/** Words are read in the platform's byte order, which the lanes need to be little-endian. */
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function update_bytes(register: number, bytes: Uint8Array, from: number, to: number): number {
  for (let i = from; i < to; i++) register = BYTE_TABLE[(register ^ bytes[i]!) & 0xff]! ^ (register >>> 8);
  return register;
}

/** The register after the whole blocks of `words`; the last block folds the lanes together. */
function update_lanes(register: number, words: Int32Array): number {
  const t = (lane_table ??= make_lane_table());
  const last = words.length - LANES;
  let c0 = register, c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0;
  let w = 0;
  for (; w < last; w += LANES) {
    const x0 = c0 ^ words[w]!, x1 = c1 ^ words[w + 1]!, x2 = c2 ^ words[w + 2]!, x3 = c3 ^ words[w + 3]!;
    const x4 = c4 ^ words[w + 4]!, x5 = c5 ^ words[w + 5]!, x6 = c6 ^ words[w + 6]!, x7 = c7 ^ words[w + 7]!;
    c0 = t[x0 & HALF_MASK]! ^ t[HALF_VALUES | (x0 >>> HALF_BITS)]!;
    c1 = t[x1 & HALF_MASK]! ^ t[HALF_VALUES | (x1 >>> HALF_BITS)]!;
    c2 = t[x2 & HALF_MASK]! ^ t[HALF_VALUES | (x2 >>> HALF_BITS)]!;
    c3 = t[x3 & HALF_MASK]! ^ t[HALF_VALUES | (x3 >>> HALF_BITS)]!;
    c4 = t[x4 & HALF_MASK]! ^ t[HALF_VALUES | (x4 >>> HALF_BITS)]!;
    c5 = t[x5 & HALF_MASK]! ^ t[HALF_VALUES | (x5 >>> HALF_BITS)]!;
    c6 = t[x6 & HALF_MASK]! ^ t[HALF_VALUES | (x6 >>> HALF_BITS)]!;
    c7 = t[x7 & HALF_MASK]! ^ t[HALF_VALUES | (x7 >>> HALF_BITS)]!;
  }
  // Each lane's register stands where its word of the last block goes in; in order, each word
  // meets the register of everything before it.
  let folded = 0;
  for (const [lane, c] of [c0, c1, c2, c3, c4, c5, c6, c7].entries()) folded = advance(folded ^ c ^ words[w + lane]!, WORD);
  return folded;
}

export function crc32(bytes: Uint8Array): number {
  let register = -1;
  if (!LITTLE_ENDIAN || bytes.length < LANE_THRESHOLD) return (update_bytes(register, bytes, 0, bytes.length) ^ -1) >>> 0;
  // Up to the first 4-byte boundary byte by byte, then whole blocks of aligned words, then the rest.
  const head = (WORD - (bytes.byteOffset % WORD)) % WORD;
  register = update_bytes(register, bytes, 0, head);
  const blocks = Math.floor((bytes.length - head) / BLOCK_BYTES);
  register = update_lanes(register, new Int32Array(bytes.buffer, bytes.byteOffset + head, blocks * LANES));
  register = update_bytes(register, bytes, head + blocks * BLOCK_BYTES, bytes.length);
  return (register ^ -1) >>> 0;
}
