// Money and dates in the locale of the current language.
//   format_money(cents)        euros, the locale's own currency layout (isolated as one unit
//                              inside a right-to-left text)
//   format_date_time(value)    medium date and time, "—" when there is no value
//   format_date(value)         the locale's default date
//   format_long_date(date)     long date style (the top bar)
// A value that does not read as a date is shown as it came.
import { keep_own_direction } from "./fill";
import { current_language, locale_of } from "./languages";

const CURRENCY = "EUR";
const CENTS_PER_EURO = 100;
const NO_VALUE = "—";
// A bare calendar date ("2025-03-31") is that day where the user is, not midnight UTC,
// which west of Greenwich would show as the day before.
const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

const formatters = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();

function cached<T extends Intl.NumberFormat | Intl.DateTimeFormat>(kind: string, make: (locale: string) => T): T {
  const locale = locale_of(current_language());
  const id = `${kind} ${locale}`;
  let formatter = formatters.get(id);
  if (!formatter) {
    formatter = make(locale);
    formatters.set(id, formatter);
  }
  return formatter as T;
}

const money = () => cached("money", (l) => new Intl.NumberFormat(l, { style: "currency", currency: CURRENCY }));
const date_time = () => cached("date-time", (l) => new Intl.DateTimeFormat(l, { dateStyle: "medium", timeStyle: "medium" }));
const date_only = () => cached("date", (l) => new Intl.DateTimeFormat(l));
const long_date = () => cached("long-date", (l) => new Intl.DateTimeFormat(l, { dateStyle: "long" }));

export function format_money(cents: unknown): string {
  const value = cents === null || cents === undefined || cents === "" ? 0 : Number(cents);
  return keep_own_direction(money().format(Number.isFinite(value) ? value / CENTS_PER_EURO : 0));
}

const is_empty = (value: unknown): boolean => value === null || value === undefined || value === "";

function read_date(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value !== "string" && typeof value !== "number") return null;
  const calendar = typeof value === "string" ? CALENDAR_DATE.exec(value) : null;
  if (calendar) return calendar_date(Number(calendar[1]), Number(calendar[2]), Number(calendar[3]));
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

// The Date constructor rolls "2025-02-30" over into March; such a day does not exist.
function calendar_date(year: number, month: number, day: number): Date | null {
  const date = new Date(year, month - 1, day);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date : null;
}

export function format_date_time(value: unknown): string {
  if (is_empty(value)) return NO_VALUE;
  const date = read_date(value);
  return date ? date_time().format(date) : String(value);
}

export function format_date(value: unknown): string {
  if (is_empty(value)) return "";
  const date = read_date(value);
  return date ? date_only().format(date) : String(value);
}

export function format_long_date(date: Date): string {
  return Number.isNaN(date.getTime()) ? "" : long_date().format(date);
}
