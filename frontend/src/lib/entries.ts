// Rules of the entries page and the entry dialog: the pagination line, the date
// filter's boundaries, and the dialog's local date-and-time values.

import { valueCents } from "./money";
import { localDateStartISO } from "./time";

export const PAGE_SIZES = [10, 25, 50, 100] as const;
export const DEFAULT_PAGE_SIZE = 25;

/** Number of pages: the total divided by the page size rounded up, at least 1. */
export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** The pagination line's range: "0 entries", else "26–50 of 112". */
export function pageRangeText(total: number, page: number, pageSize: number): string {
  if (total <= 0) return "0 entries";
  const first = (page - 1) * pageSize + 1;
  const last = Math.min(page * pageSize, total);
  return `${first}\u2013${last} of ${total}`;
}

/** What the pagination line shows and allows. */
export function pagination(total: number, page: number, pageSize: number) {
  const pages = pageCount(total, pageSize);
  return {
    range: pageRangeText(total, page, pageSize),
    pageText: `Page ${page} of ${pages}`,
    previousDisabled: page <= 1,
    nextDisabled: page >= pages,
  };
}

/** Splits a date field's "YYYY-MM-DD" value; null for anything else. */
function dateParts(value: string): [number, number, number] | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** The from boundary: local midnight at the start of the date, as RFC 3339 UTC text; "" for none. */
export function fromBoundary(date: string): string {
  const p = dateParts(date);
  return p ? localDateStartISO(p[0], p[1], p[2]) : "";
}

/** The to boundary: local midnight at the start of the following date (the date counts whole); "" for none. */
export function toBoundary(date: string): string {
  const p = dateParts(date);
  return p ? localDateStartISO(p[0], p[1], p[2] + 1) : "";
}

/** Whether a date may become the from date: never after the to date. */
export function fromDateAllowed(from: string, to: string): boolean {
  return from === "" || to === "" || from <= to;
}

/** Whether a date may become the to date: never before the from date. */
export function toDateAllowed(to: string, from: string): boolean {
  return to === "" || from === "" || to >= from;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** An instant as a local date-and-time field value to the minute ("2025-01-31T10:00"); "" when unreadable. */
export function toLocalMinute(instant: string): string {
  const d = new Date(instant);
  if (Number.isNaN(d.getTime())) return "";
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A local date-and-time field value as milliseconds since the epoch; NaN when it is not one. */
export function localMinuteMs(value: string): number {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(value);
  if (!m) return NaN;
  return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], m[6] ? +m[6] : 0).getTime();
}

/** A local date-and-time field value as RFC 3339 UTC text with milliseconds; "" when it is not one. */
export function localMinuteToISO(value: string): string {
  const ms = localMinuteMs(value);
  return Number.isNaN(ms) ? "" : new Date(ms).toISOString();
}

/**
 * The instant the dialog saves for one of its time fields: the stored instant, exactly as
 * stored (seconds and fraction kept), while the field still shows the minute it opened with;
 * otherwise the field's minute as RFC 3339 UTC text ("" when it is not one). Only a time the
 * user changed is cut to the minute.
 */
export function editedInstant(field: string, shownAtOpen: string, stored: string | undefined): string {
  if (stored !== undefined && field === shownAtOpen && field !== "") return stored;
  return localMinuteToISO(field);
}

/** The dialog's live line for two local date-and-time field values; null unless end is after start. */
export function liveCalculation(start: string, end: string, rateCents: number): { seconds: number; cents: number } | null {
  return liveCalculationBetween(localMinuteToISO(start), localMinuteToISO(end), rateCents);
}

/** The dialog's live line for two instants: whole seconds and earnings in cents as the service
 *  computes them (lib/money.ts); null unless end is after start. */
export function liveCalculationBetween(startedAt: string, endedAt: string, rateCents: number): { seconds: number; cents: number } | null {
  const s = startedAt ? Date.parse(startedAt) : NaN;
  const e = endedAt ? Date.parse(endedAt) : NaN;
  if (Number.isNaN(s) || Number.isNaN(e) || e <= s) return null;
  const seconds = Math.floor((e - s) / 1000);
  return { seconds, cents: valueCents(seconds, rateCents) };
}

/** How many local calendar days after its start an entry ends (0 on the same day). */
export function daysLater(startedAt: string, endedAt: string): number {
  const s = new Date(startedAt);
  const e = new Date(endedAt);
  if (Number.isNaN(s.getTime()) || Number.isNaN(e.getTime())) return 0;
  // Calendar dates at noon UTC, so a daylight-saving change cannot shift the count.
  const day = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.max(0, Math.round((day(e) - day(s)) / 86_400_000));
}

/** The hint after an entry's end time when it ends on a later day: "+1 day", "+3 days"; "" otherwise. */
export function laterDayHint(startedAt: string, endedAt: string): string {
  const days = daysLater(startedAt, endedAt);
  return days === 0 ? "" : `+${days} ${days === 1 ? "day" : "days"}`;
}
