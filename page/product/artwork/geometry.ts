// The measures of the Calvora artwork that layouts build on, in artwork units.
//   MARK_BOX, WORD_MARK_BOX      bounding boxes of the symbol and of the word mark
//   MARK_ASPECT, WORD_ASPECT     their width ÷ height, which every layout scales by
//   BRAND_GRADIENT_STOPS         the twelve-stop red → violet → blue gradient across the mark
//   ACCENT_GRADIENT_STOPS        the three-stop gradient of pill and badge borders
//   INK_ON_DARK, INK_ON_LIGHT    the word mark's solid colours
export interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

export type GradientStop = readonly [offset: number, colour: string];

export const MARK_BOX: Box = { x: 302.1, y: 262.75, width: 673.73, height: 603.04 };
export const WORD_MARK_BOX: Box = { x: 258.93, y: 921.68, width: 737.28, height: 132.59 };

export const MARK_ASPECT = MARK_BOX.width / MARK_BOX.height;
export const WORD_ASPECT = WORD_MARK_BOX.width / WORD_MARK_BOX.height;

/** Runs along x over the mark's own width, so the mark always goes red to blue whatever its size. */
export const BRAND_GRADIENT_X1 = MARK_BOX.x;
export const BRAND_GRADIENT_X2 = MARK_BOX.x + MARK_BOX.width;

export const BRAND_GRADIENT_STOPS: readonly GradientStop[] = [
  [0.004, "#DF2228"],
  [0.095, "#EC2225"],
  [0.185, "#E42329"],
  [0.274, "#CE2233"],
  [0.365, "#9C2147"],
  [0.456, "#572562"],
  [0.545, "#1E2F88"],
  [0.635, "#0340AD"],
  [0.726, "#014BC1"],
  [0.815, "#0053CE"],
  [0.905, "#0159D8"],
  [0.996, "#035DDB"],
];

export const ACCENT_GRADIENT_STOPS: readonly GradientStop[] = [
  [0, "#EC2225"],
  [0.5, "#572562"],
  [1, "#0159D8"],
];

export const INK_ON_DARK = "#FFFFFF";
export const INK_ON_LIGHT = "#0B1220";
