// The page's reading of a version text: the first three dot-separated parts, each converted
// with Number(); a part that is missing or not a number counts as 0. The shell's rule is
// stricter and applies afterwards.
const COMPARED_PARTS = 3;

function parts_of(version: unknown): number[] {
  const pieces = String(version ?? "").split(".");
  const parts: number[] = [];
  for (let i = 0; i < COMPARED_PARTS; i++) {
    const value = Number(pieces[i]);
    parts.push(Number.isNaN(value) ? 0 : value);
  }
  return parts;
}

export function is_newer(candidate: unknown, current: unknown): boolean {
  const a = parts_of(candidate);
  const b = parts_of(current);
  for (let i = 0; i < COMPARED_PARTS; i++) {
    if (a[i]! !== b[i]!) return a[i]! > b[i]!;
  }
  return false;
}
