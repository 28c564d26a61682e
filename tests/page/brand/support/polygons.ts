// Reading the artwork's path data back as polygons (it only uses M, L and Z with absolute numbers).
export type Point = [number, number];

export function polygons_of(d: string): Point[][] {
  const polygons: Point[][] = [];
  for (const part of d.split("Z").map((p) => p.trim()).filter((p) => p !== "")) {
    if (!part.startsWith("M")) throw new Error(`path part does not start with M: ${part.slice(0, 20)}`);
    polygons.push(part.slice(1).split("L").map((pair) => {
      const [x, y, extra] = pair.trim().split(/\s+/).map(Number);
      if (x === undefined || y === undefined || extra !== undefined || Number.isNaN(x) || Number.isNaN(y)) {
        throw new Error(`bad point "${pair}"`);
      }
      return [x, y] as Point;
    }));
  }
  return polygons;
}

export function bounds(points: Point[]): { x0: number; y0: number; x1: number; y1: number } {
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) };
}

const cross = (o: Point, a: Point, b: Point) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);

function segments_cross(a: Point, b: Point, c: Point, d: Point): boolean {
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

/** Whether any two edges that do not share a corner cross each other. */
export function self_intersects(polygon: Point[]): boolean {
  const n = polygon.length;
  for (let i = 0; i < n; i++) {
    for (let j = i + 2; j < n; j++) {
      if (i === 0 && j === n - 1) continue;
      if (segments_cross(polygon[i]!, polygon[(i + 1) % n]!, polygon[j]!, polygon[(j + 1) % n]!)) return true;
    }
  }
  return false;
}

export function signed_area(polygon: Point[]): number {
  let sum = 0;
  for (let i = 0; i < polygon.length; i++) {
    const [x0, y0] = polygon[i]!;
    const [x1, y1] = polygon[(i + 1) % polygon.length]!;
    sum += x0 * y1 - x1 * y0;
  }
  return sum / 2;
}

/** Even-odd point test. */
export function inside(point: Point, polygon: Point[]): boolean {
  let result = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const [xi, yi] = polygon[i]!;
    const [xj, yj] = polygon[j]!;
    if (yi > point[1] !== yj > point[1] && point[0] < ((xj - xi) * (point[1] - yi)) / (yj - yi) + xi) result = !result;
  }
  return result;
}
