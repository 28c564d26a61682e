// CRC-32 as ZIP stores it (reflected polynomial 0xEDB88320, register and result inverted).
//   crc32(bytes)   the checksum of a byte array, as an unsigned 32-bit integer
// The byte-at-a-time table is extended to eight tables so that the main loop takes eight bytes
// per step ("slicing by 8"): the same checksum, about four times the throughput on the
// several megabytes of PNG data a brand-kit archive carries.
const POLYNOMIAL = 0xedb88320;
const TABLE_SIZE = 256;
const BITS_PER_BYTE = 8;
const SLICES = 8;

function make_tables(): Uint32Array {
  const tables = new Uint32Array(TABLE_SIZE * SLICES);
  for (let i = 0; i < TABLE_SIZE; i++) {
    let value = i;
    for (let bit = 0; bit < BITS_PER_BYTE; bit++) {
      value = value & 1 ? (value >>> 1) ^ POLYNOMIAL : value >>> 1;
    }
    tables[i] = value >>> 0;
  }
  // Table k gives the effect of a byte followed by k zero bytes.
  for (let k = 1; k < SLICES; k++) {
    for (let i = 0; i < TABLE_SIZE; i++) {
      const previous = tables[(k - 1) * TABLE_SIZE + i]!;
      tables[k * TABLE_SIZE + i] = (tables[previous & 0xff]! ^ (previous >>> 8)) >>> 0;
    }
  }
  return tables;
}

// Built on the first checksum, then kept for the life of the page: every archive entry reuses
// it, and the page's start does not pay for it.
let tables: Uint32Array | null = null;

/** Words are read in the platform's byte order, which the word loop needs to be little-endian. */
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const WORD = 4;

function update_bytes(T: Uint32Array, register: number, bytes: Uint8Array, from: number, to: number): number {
  for (let i = from; i < to; i++) register = T[(register ^ bytes[i]!) & 0xff]! ^ (register >>> 8);
  return register;
}

export function crc32(bytes: Uint8Array): number {
  const T = (tables ??= make_tables());
  let register = 0xffffffff;
  // Up to the first 4-byte boundary byte by byte, then two aligned words per step.
  const head = LITTLE_ENDIAN ? Math.min(bytes.length, (WORD - (bytes.byteOffset % WORD)) % WORD) : bytes.length;
  register = update_bytes(T, register, bytes, 0, head);
  const pairs = Math.floor((bytes.length - head) / SLICES);
  if (pairs > 0) {
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset + head, pairs * 2);
    for (let w = 0; w < words.length; w += 2) {
      const low = register ^ words[w]!;
      const high = words[w + 1]!;
      register =
        T[7 * 256 + (low & 0xff)]! ^ T[6 * 256 + ((low >>> 8) & 0xff)]! ^
        T[5 * 256 + ((low >>> 16) & 0xff)]! ^ T[4 * 256 + (low >>> 24)]! ^
        T[3 * 256 + (high & 0xff)]! ^ T[2 * 256 + ((high >>> 8) & 0xff)]! ^
        T[256 + ((high >>> 16) & 0xff)]! ^ T[high >>> 24]!;
    }
  }
  register = update_bytes(T, register, bytes, head + pairs * SLICES, bytes.length);
  return (register ^ 0xffffffff) >>> 0;
}
