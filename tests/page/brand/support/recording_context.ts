// A 2D context that records what is drawn, with a fixed-width text measure, so that the
// renderers can be checked without a real canvas.
//   RecordingContext          the fake; `calls` holds every drawing call with the state it ran in
//   measure(text, font)       the fake measure: each character is half the font size wide
//   install_path2d()          a Path2D stand-in that keeps its path data
//   install_canvas(contexts)  makes every canvas of the page hand out a RecordingContext
import { vi } from "vitest";

export const CHAR_WIDTH_SHARE = 0.5;

export function font_size(font: string): number {
  const match = /(\d+(?:\.\d+)?)px/.exec(font);
  return match ? Number(match[1]) : 10;
}

export function font_weight(font: string): number {
  const match = /^(\d{3}) /.exec(font);
  return match ? Number(match[1]) : 400;
}

export function measure(text: string, font: string): number {
  return Array.from(text).length * font_size(font) * CHAR_WIDTH_SHARE;
}

export class FakePath2D {
  constructor(readonly d: string = "") {}
}

export function install_path2d(): void {
  (globalThis as { Path2D?: unknown }).Path2D = FakePath2D;
}

export interface FakeGradient {
  kind: "linear" | "radial";
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, colour: string): void;
}

function gradient(kind: "linear" | "radial", args: number[]): FakeGradient {
  const stops: [number, string][] = [];
  return { kind, args, stops, addColorStop: (offset, colour) => void stops.push([offset, colour]) };
}

interface DrawState {
  font: string;
  fillStyle: unknown;
  strokeStyle: unknown;
  lineWidth: number;
  globalAlpha: number;
  textAlign: string;
  textBaseline: string;
  letterSpacing: string;
  /** Only scale and translate are used: x' = sx·x + tx, y' = sy·y + ty. */
  transform: { sx: number; sy: number; tx: number; ty: number };
}

export interface DrawCall {
  op: string;
  args: unknown[];
  state: DrawState;
}

const initial_state = (): DrawState => ({
  font: "10px sans-serif", fillStyle: "#000000", strokeStyle: "#000000", lineWidth: 1, globalAlpha: 1,
  textAlign: "start", textBaseline: "alphabetic", letterSpacing: "0px", transform: { sx: 1, sy: 1, tx: 0, ty: 0 },
});

export class RecordingContext {
  calls: DrawCall[] = [];
  private current: DrawState = initial_state();
  private stack: DrawState[] = [];
  canvas: { width: number; height: number } = { width: 300, height: 150 };

  /** Present only on contexts that support it, as in real web views. */
  declare letterSpacing: string;

  constructor(readonly with_letter_spacing = true) {
    if (with_letter_spacing) {
      Object.defineProperty(this, "letterSpacing", {
        get: () => this.current.letterSpacing,
        set: (v: string) => void (this.current.letterSpacing = v),
        enumerable: true,
      });
    }
  }

  get font() { return this.current.font; }
  set font(v: string) { this.current.font = v; }
  get fillStyle() { return this.current.fillStyle; }
  set fillStyle(v: unknown) { this.current.fillStyle = v; }
  get strokeStyle() { return this.current.strokeStyle; }
  set strokeStyle(v: unknown) { this.current.strokeStyle = v; }
  get lineWidth() { return this.current.lineWidth; }
  set lineWidth(v: number) { this.current.lineWidth = v; }
  get globalAlpha() { return this.current.globalAlpha; }
  set globalAlpha(v: number) { this.current.globalAlpha = v; }
  get textAlign() { return this.current.textAlign; }
  set textAlign(v: string) { this.current.textAlign = v; }
  get textBaseline() { return this.current.textBaseline; }
  set textBaseline(v: string) { this.current.textBaseline = v; }

  private record(op: string, args: unknown[]): void {
    this.calls.push({ op, args, state: { ...this.current, transform: { ...this.current.transform } } });
  }

  save() { this.stack.push({ ...this.current, transform: { ...this.current.transform } }); }
  restore() { this.current = this.stack.pop() ?? initial_state(); }
  translate(x: number, y: number) {
    const t = this.current.transform;
    t.tx += t.sx * x;
    t.ty += t.sy * y;
  }
  scale(x: number, y: number) {
    this.current.transform.sx *= x;
    this.current.transform.sy *= y;
  }
  measureText(text: string) {
    // A real context measures with its letter spacing too; the renderers reset it to 0 before measuring.
    return { width: measure(text, this.current.font) };
  }
  createLinearGradient(...args: number[]) { return gradient("linear", args); }
  createRadialGradient(...args: number[]) { return gradient("radial", args); }
  beginPath() { this.record("beginPath", []); }
  moveTo(...args: number[]) { this.record("moveTo", args); }
  lineTo(...args: number[]) { this.record("lineTo", args); }
  roundRect(...args: number[]) { this.record("roundRect", args); }
  fillRect(...args: number[]) { this.record("fillRect", args); }
  fill(...args: unknown[]) { this.record("fill", args); }
  stroke() { this.record("stroke", []); }
  fillText(text: string, x: number, y: number) { this.record("fillText", [text, x, y]); }
  drawImage(...args: unknown[]) { this.record("drawImage", args); }

  /** The texts drawn, in order, with where and how. */
  texts() {
    return this.calls.filter((c) => c.op === "fillText").map((c) => ({
      text: c.args[0] as string, x: c.args[1] as number, y: c.args[2] as number, font: c.state.font,
      colour: c.state.fillStyle, spacing: c.state.letterSpacing, baseline: c.state.textBaseline, align: c.state.textAlign,
    }));
  }

  /** Path fills (the artwork), with the transform they ran under. */
  path_fills() {
    return this.calls.filter((c) => c.op === "fill" && c.args[0] instanceof FakePath2D).map((c) => ({
      d: (c.args[0] as FakePath2D).d, rule: c.args[1], transform: c.state.transform, alpha: c.state.globalAlpha,
      style: c.state.fillStyle,
    }));
  }
}

export const as_context = (ctx: RecordingContext) => ctx as unknown as CanvasRenderingContext2D;

/** Every canvas of the page draws into a RecordingContext (kept in `contexts`) and encodes to a tiny PNG. */
export function install_canvas(contexts: RecordingContext[] = []): RecordingContext[] {
  install_path2d();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    const ctx = new RecordingContext();
    ctx.canvas = this;
    contexts.push(ctx);
    return ctx as never;
  });
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (this: HTMLCanvasElement, callback) {
    const header = [0x89, 0x50, 0x4e, 0x47, this.width >> 8, this.width & 0xff, this.height >> 8, this.height & 0xff];
    queueMicrotask(() => callback(new Blob([new Uint8Array(header)], { type: "image/png" })));
  });
  return contexts;
}
