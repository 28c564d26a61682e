// A "/partners" reply read piece by piece as its text arrives, so that the Resellers screen can
// draw its first rows from the first bytes and the parsing of thousands of companies (megabytes)
// is spread over short tasks. Only the bounds of each record are located here; the records
// themselves are read by JSON.parse, a batch at a time. A text that does not read the way the
// service writes the list is kept whole and parsed at the end, so what JSON.parse says of the
// whole reply stays what counts.
import type { Partner } from "../core/records";
import type { PartnersReply } from "./partner_badge";

const LIST_START = '{"partners":[';
const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

const enum Phase {
  /** Matching the text before the first record. */
  Start,
  /** Between or inside the records. */
  Records,
  /** After the list's "]": only "}" is left. */
  Close,
  /** After the final "}": only white space is left. */
  Done,
  /** Not written as the service writes it: the whole text is parsed at the end. */
  Whole,
}

/** What may come next between two records. */
const enum Expect {
  RecordOrEnd,
  Record,
  CommaOrEnd,
}

function is_space(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

export class PartnerListReader {
  /** The records read so far, in list order. */
  readonly partners: Partner[] = [];
  private readonly pieces: string[] = [];
  private phase = Phase.Start;
  private head = "";
  private expect = Expect.RecordOrEnd;
  private depth = 0;
  private in_string = false;
  private escaped = false;
  /** The text of the record still open at the end of the last piece, from its "{". */
  private carry = "";

  /** True while every record so far came from the pieces as written (none is read otherwise). */
  get streaming(): boolean {
    return this.phase !== Phase.Whole;
  }

  /** Reads the next piece of the reply's text. */
  push(piece: string): void {
    this.pieces.push(piece);
    if (this.phase === Phase.Start) {
      this.head += piece;
      if (this.head.length < LIST_START.length) {
        if (!LIST_START.startsWith(this.head)) this.phase = Phase.Whole;
        return;
      }
      if (!this.head.startsWith(LIST_START)) {
        this.phase = Phase.Whole;
        return;
      }
      piece = this.head.slice(LIST_START.length);
      this.head = "";
      this.phase = Phase.Records;
    }
    if (this.phase === Phase.Records) this.read_records(piece);
    else if (this.phase === Phase.Close || this.phase === Phase.Done) this.read_close(piece, 0);
  }

  /** The whole reply once its last piece is in; throws what JSON.parse throws for a malformed one. */
  finish(): PartnersReply {
    if (this.phase === Phase.Done) return { partners: this.partners };
    this.give_up();
    const parsed: unknown = JSON.parse(this.pieces.join(""));
    return (parsed !== null && typeof parsed === "object" ? parsed : {}) as PartnersReply;
  }

  private give_up(): void {
    this.phase = Phase.Whole;
    this.carry = "";
  }

  private read_records(piece: string): void {
    // Where the first record ending in this piece begins, and where the last one ends.
    let first_start = this.carry === "" ? -1 : 0;
    let open_start = 0;
    let last_end = -1;
    let { depth, in_string, escaped, expect } = this;
    let next_backslash = -1;
    let index = 0;
    while (index < piece.length) {
      if (in_string) {
        // Most of the text is inside strings: jump to their end instead of reading every character.
        if (escaped) {
          escaped = false;
          index += 1;
          continue;
        }
        let quote = piece.indexOf('"', index);
        if (quote < 0) quote = piece.length;
        if (next_backslash < index) {
          next_backslash = piece.indexOf("\\", index);
          if (next_backslash < 0) next_backslash = piece.length;
        }
        if (next_backslash < quote) {
          escaped = true;
          index = next_backslash + 1;
        } else {
          in_string = quote === piece.length;
          index = quote + 1;
        }
        continue;
      }
      const code = piece.charCodeAt(index);
      if (depth > 0) {
        if (code === QUOTE) {
          in_string = true;
        } else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
          depth += 1;
        } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
          depth -= 1;
          if (depth === 0) {
            last_end = index + 1;
            expect = Expect.CommaOrEnd;
          }
        }
      } else if (is_space(code)) {
        // between records
      } else if (code === OPEN_BRACE && expect !== Expect.CommaOrEnd) {
        depth = 1;
        open_start = index;
        if (first_start < 0) first_start = index;
      } else if (code === COMMA && expect === Expect.CommaOrEnd) {
        expect = Expect.Record;
      } else if (code === CLOSE_BRACKET && expect !== Expect.Record) {
        this.phase = Phase.Close;
        break;
      } else {
        this.give_up();
        return;
      }
      index += 1;
    }
    this.depth = depth;
    this.in_string = in_string;
    this.escaped = escaped;
    this.expect = expect;
    if (last_end >= 0) {
      if (!this.read_batch(this.carry + piece.slice(first_start, last_end))) return;
      this.carry = "";
    }
    if (depth > 0) this.carry += piece.slice(this.carry === "" ? open_start : 0);
    if (this.phase === Phase.Close) this.read_close(piece, index + 1);
  }

  /** Parses complete records written one after another with commas between them. */
  private read_batch(text: string): boolean {
    let records: unknown;
    try {
      records = JSON.parse(`[${text}]`);
    } catch {
      this.give_up();
      return false;
    }
    for (const record of records as Partner[]) this.partners.push(record);
    return true;
  }

  private read_close(piece: string, from: number): void {
    for (let index = from; index < piece.length; index += 1) {
      const code = piece.charCodeAt(index);
      if (is_space(code)) continue;
      if (this.phase === Phase.Close && code === CLOSE_BRACE) {
        this.phase = Phase.Done;
        continue;
      }
      this.give_up();
      return;
    }
  }
}
