// The first records of a "/partners" reply read from the head of its text alone, so that the
// Resellers screen can show its first screenful before the whole list (megabytes for thousands of
// companies) is parsed. Only the end of each leading record is located here; the records
// themselves are read by JSON.parse, and the whole reply, parsed afterwards, stays what counts.
import type { Partner } from "../core/records";

const LIST_START = '{"partners":[';
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

/** Where the leading `count` records of the array starting at `from` end, or -1 when the text stops first. */
function end_of_records(text: string, from: number, count: number): number {
  let depth = 0;
  let records = 0;
  let in_string = false;
  for (let index = from; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (in_string) {
      if (code === BACKSLASH) index += 1;
      else if (code === QUOTE) in_string = false;
    } else if (code === QUOTE) {
      in_string = true;
    } else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      depth += 1;
    } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      if (depth === 0) return index; // the list's own end: it holds fewer records
      depth -= 1;
      if (depth === 0 && (records += 1) === count) return index + 1;
    }
  }
  return -1;
}

/**
 * Up to `count` leading partner records of the reply's text, or null when its head does not read
 * as the service writes the list (the caller then waits for the whole reply).
 */
export function leading_partners(text: string, count: number): Partner[] | null {
  if (count <= 0 || !text.startsWith(LIST_START)) return null;
  const end = end_of_records(text, LIST_START.length, count);
  if (end < 0) return null;
  try {
    const head: unknown = JSON.parse(`[${text.slice(LIST_START.length, end)}]`);
    if (!Array.isArray(head) || !head.every((record) => record !== null && typeof record === "object" && !Array.isArray(record))) return null;
    return head as Partner[];
  } catch {
    return null;
  }
}
