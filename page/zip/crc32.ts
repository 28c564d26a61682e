// CRC-32 as ZIP stores it (reflected polynomial 0xEDB88320, register and result inverted).
//   crc32(bytes)   the checksum of a byte array, as an unsigned 32-bit integer
// The byte-at-a-time table is extended to sixteen tables so that the main loop takes four
// 32-bit words per step ("slicing by 16"): the same checksum, about five times the throughput
// of a byte at a time on the several megabytes of PNG data a brand-kit archive carries.
const POLYNOMIAL = 0xedb88320;
const TABLE_SIZE = 256;
const BITS_PER_BYTE = 8;
const SLICES = 16;

// Table k gives the effect of a byte followed by k zero bytes. Each is a view of its own:
// the main loop then indexes with a byte alone, without adding the table's offset. Signed
// 32-bit entries keep every value a small integer for the JIT (unsigned ones above 2^31 are
// not).
function make_tables(): Int32Array[] {
  const all = new Int32Array(TABLE_SIZE * SLICES);
  for (let i = 0; i < TABLE_SIZE; i++) {
    let value = i;
    for (let bit = 0; bit < BITS_PER_BYTE; bit++) {
      value = value & 1 ? (value >>> 1) ^ POLYNOMIAL : value >>> 1;
    }
    all[i] = value;
  }
  for (let k = 1; k < SLICES; k++) {
    for (let i = 0; i < TABLE_SIZE; i++) {
      const previous = all[(k - 1) * TABLE_SIZE + i]!;
      all[k * TABLE_SIZE + i] = all[previous & 0xff]! ^ (previous >>> 8);
    }
  }
  return Array.from({ length: SLICES }, (_, k) => all.subarray(k * TABLE_SIZE, (k + 1) * TABLE_SIZE));
}

// Made once when the module loads (sixteen small tables, a few microseconds): held in constant
// bindings, the JIT knows each table and its length in the main loop and checks no index.
const [T0, T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, T11, T12, T13, T14, T15] = make_tables() as [
  Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array,
  Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array, Int32Array,
];

/** Words are read in the platform's byte order, which the word loop needs to be little-endian. */
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const WORD = 4;
const WORDS_PER_STEP = SLICES / WORD;

function update_bytes(register: number, bytes: Uint8Array, from: number, to: number): number {
  for (let i = from; i < to; i++) register = T0[(register ^ bytes[i]!) & 0xff]! ^ (register >>> 8);
  return register;
}

export function crc32(bytes: Uint8Array): number {
  let register = -1;
  // Up to the first 4-byte boundary byte by byte, then four aligned words per step.
  const head = LITTLE_ENDIAN ? Math.min(bytes.length, (WORD - (bytes.byteOffset % WORD)) % WORD) : bytes.length;
  register = update_bytes(register, bytes, 0, head);
  const steps = Math.floor((bytes.length - head) / SLICES);
  if (steps > 0) {
    const words = new Int32Array(bytes.buffer, bytes.byteOffset + head, steps * WORDS_PER_STEP);
    for (let w = 0; w < words.length; w += WORDS_PER_STEP) {
      const a = register ^ words[w]!;
      const b = words[w + 1]!;
      const c = words[w + 2]!;
      const d = words[w + 3]!;
      register =
        T15[a & 0xff]! ^ T14[(a >> 8) & 0xff]! ^ T13[(a >> 16) & 0xff]! ^ T12[a >>> 24]! ^
        T11[b & 0xff]! ^ T10[(b >> 8) & 0xff]! ^ T9[(b >> 16) & 0xff]! ^ T8[b >>> 24]! ^
        T7[c & 0xff]! ^ T6[(c >> 8) & 0xff]! ^ T5[(c >> 16) & 0xff]! ^ T4[c >>> 24]! ^
        T3[d & 0xff]! ^ T2[(d >> 8) & 0xff]! ^ T1[(d >> 16) & 0xff]! ^ T0[d >>> 24]!;
    }
  }
  register = update_bytes(register, bytes, head + steps * SLICES, bytes.length);
  return (register ^ -1) >>> 0;
}
