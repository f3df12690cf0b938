// Reading the number fields of the pages (the global rate, a project's rate, the away-time
// thresholds). They are text fields: a browser's number field silently drops a decimal comma
// ("85,5" became 855), so the page reads the text itself, accepts a point or a comma as the
// decimal mark and refuses everything else with a message next to the field.

import { LIMITS, MESSAGES } from "../api/messages";
import { formatMoney } from "./format";

/** A typed decimal number: its whole digits and its fraction digits (either may be empty). */
export interface TypedDecimal {
  whole: string;
  fraction: string;
}

/** Digits with at most one decimal mark, a point or a comma, and at least one digit. */
const DECIMAL = /^(\d*)(?:[.,](\d*))?$/;

/**
 * Reads a decimal number as typed: surrounding white space is ignored; "85.5", "85,5", ",5"
 * and "85." are numbers; a sign, a second mark ("1,234.50"), grouping spaces or letters are
 * not. Null for anything that is not such a number, including the empty text.
 */
export function readDecimal(text: string): TypedDecimal | null {
  const m = DECIMAL.exec(text.trim());
  if (!m) return null;
  const whole = m[1];
  const fraction = m[2] ?? "";
  return whole === "" && fraction === "" ? null : { whole, fraction };
}

/**
 * Dollars as whole cents, halves up on the third decimal (85.5 → 8550, 12.345 → 1235). The
 * rounding works on the digits, so binary floating point cannot push a half cent down. Null
 * when the amount is too large to be counted exactly.
 */
export function decimalToCents({ whole, fraction }: TypedDecimal): number | null {
  const digits = fraction.padEnd(3, "0");
  const cents = Number(whole || "0") * 100 + Number(digits.slice(0, 2)) + (Number(digits[2]) >= 5 ? 1 : 0);
  return Number.isSafeInteger(cents) ? cents : null;
}

export const RATE_NOT_A_NUMBER = "Enter the rate as a number, such as 85.50 or 85,50.";
export const RATE_NEGATIVE = MESSAGES.rateNegative;
export const RATE_TOO_HIGH = MESSAGES.rateTooHigh;
export const RATE_TOO_PRECISE = "Enter the rate with at most two decimals.";

/** What a rate field holds: nothing, an amount in cents, or a refusal to show next to it. */
export type RateField = { kind: "empty" } | { kind: "cents"; cents: number } | { kind: "refused"; message: string };

/**
 * Reads a rate field (dollars per hour). `twoDecimals`: refuse a third decimal instead of
 * rounding it (the project dialog); the global rate rounds 12.345 to 1235 cents.
 */
export function readRateField(text: string, { twoDecimals = false } = {}): RateField {
  const t = text.trim();
  if (t === "") return { kind: "empty" };
  if (/^-\s*[\d.,]/.test(t)) return { kind: "refused", message: RATE_NEGATIVE };
  const typed = readDecimal(t);
  if (!typed) return { kind: "refused", message: RATE_NOT_A_NUMBER };
  if (twoDecimals && typed.fraction.length > 2) return { kind: "refused", message: RATE_TOO_PRECISE };
  const cents = decimalToCents(typed);
  if (cents === null) return { kind: "refused", message: RATE_NOT_A_NUMBER };
  return cents > LIMITS.rateCents ? { kind: "refused", message: RATE_TOO_HIGH } : { kind: "cents", cents };
}

/** The line under a rate field saying what saving stores: "Saves $85.50/hr". */
export function rateSavesText(cents: number): string {
  return `Saves ${formatMoney(cents)}/hr`;
}

/**
 * The question asked before saving a rate far from the current one: more than twice or less
 * than half of it. Null when no question is needed (also when there is no current rate, or it
 * is 0, from which any rate is a normal first setting).
 */
export function rateChangeQuestion(newCents: number, currentCents: number | null): string | null {
  if (currentCents === null || currentCents <= 0) return null;
  const from = `${formatMoney(currentCents)}/hr`;
  const to = `${formatMoney(newCents)}/hr`;
  if (newCents > currentCents * 2) return `${to} is more than twice the current rate of ${from}.`;
  if (newCents * 2 < currentCents) return `${to} is less than half the current rate of ${from}.`;
  return null;
}

/** What a whole-number field holds: a number within its bounds, or a refusal. */
export type WholeField = { kind: "number"; value: number } | { kind: "refused"; message: string };

/**
 * Reads a whole number between 0 and `max` ("10", "10.0" and "10,0" are 10; "1,5" is refused
 * rather than read as 15). `refusal` is the field's own sentence.
 */
export function readWholeField(text: string, max: number, refusal: string): WholeField {
  const typed = readDecimal(text);
  if (!typed || /[^0]/.test(typed.fraction)) return { kind: "refused", message: refusal };
  const value = Number(typed.whole || "0");
  return value <= max ? { kind: "number", value } : { kind: "refused", message: refusal };
}
