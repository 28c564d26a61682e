// The path data of the Calvora artwork, in artwork units (see geometry.ts for the boxes).
//   MARK_PATH         the symbol: one polygon, a faceted "C" whose arms taper as they run forward
//   WORD_MARK_PATH    "CALVORA" in the brand letterforms: nine polygons; the counters of O and R
//                     are holes under the even-odd rule, and the two A are open, crossbar-free
//   mark_path2d(), word_mark_path2d()   the same as Path2D, parsed once and then reused
// The mark keeps to 60° facets and the letters to 45° chamfers so that both still read at
// the 24 px of the sidebar.
export const MARK_PATH =
  "M302.1 564.27L476.18 262.75L975.83 262.75L903.66 387.75L568.56 422.75L486.85 564.27" +
  "L568.56 705.79L833.66 740.79L905.83 865.79L476.18 865.79Z";

export const WORD_MARK_PATH = [
  // C
  "M284.93 921.68L346.93 921.68L346.93 945.68L294.87 945.68L282.93 957.62L282.93 1018.33L294.87 1030.27" +
    "L346.93 1030.27L346.93 1054.27L284.93 1054.27L258.93 1028.27L258.93 947.68Z",
  // A
  "M356.6 1054.27L397.6 921.68L419.6 921.68L460.6 1054.27L435.48 1054.27L408.6 967.35L381.72 1054.27Z",
  // L
  "M478 921.68L502 921.68L502 1030.27L548 1030.27L548 1054.27L478 1054.27Z",
  // V
  "M576.99 921.68L603.87 1008.6L630.75 921.68L655.87 921.68L614.87 1054.27L592.87 1054.27L551.87 921.68Z",
  // O, then its counter
  "M697.34 921.68L745.34 921.68L771.34 947.68L771.34 1028.27L745.34 1054.27L697.34 1054.27L671.34 1028.27" +
    "L671.34 947.68Z",
  "M695.34 957.62L695.34 1018.33L707.28 1030.27L735.4 1030.27L747.34 1018.33L747.34 957.62L735.4 945.68" +
    "L707.28 945.68Z",
  // R, then its counter
  "M790.67 921.68L852.67 921.68L878.67 947.68L878.67 975.68L863.07 1001.68L878.67 1054.27L851.79 1054.27" +
    "L836.19 1001.68L814.67 1001.68L814.67 1054.27L790.67 1054.27Z",
  "M814.67 977.68L842.73 977.68L854.67 965.74L854.67 957.62L842.73 945.68L814.67 945.68Z",
  // A
  "M892.21 1054.27L933.21 921.68L955.21 921.68L996.21 1054.27L971.09 1054.27L944.21 967.35L917.33 1054.27Z",
].join("");

let mark_cache: Path2D | null = null;
let word_cache: Path2D | null = null;

export function mark_path2d(): Path2D {
  mark_cache ??= new Path2D(MARK_PATH);
  return mark_cache;
}

export function word_mark_path2d(): Path2D {
  word_cache ??= new Path2D(WORD_MARK_PATH);
  return word_cache;
}
