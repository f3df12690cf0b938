// Local-calendar arithmetic for the pages.

import type { Entry } from "../api/types";

/** Local midnight at the start of the day holding `at`, and the next local midnight. */
export function localDayBounds(at: number | Date): { start: number; end: number } {
  const d = new Date(at);
  const start = new Date(d.getFullYear(), d.getMonth(), d.getDate());
  const end = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1);
  return { start: start.getTime(), end: end.getTime() };
}

/**
 * Today's tracked time: over the given entries, the sum of each entry's
 * overlap with the current local day, each overlap counted as floor(ms / 1000)
 * seconds and never negative. The running timer is not included.
 */
export function todayTrackedSeconds(entries: readonly Entry[], now: number | Date = Date.now()): number {
  const { start, end } = localDayBounds(now);
  let total = 0;
  for (const e of entries) {
    const s = Date.parse(e.startedAt);
    const f = Date.parse(e.endedAt);
    if (Number.isNaN(s) || Number.isNaN(f)) continue;
    const overlap = Math.min(f, end) - Math.max(s, start);
    if (overlap > 0) total += Math.floor(overlap / 1000);
  }
  return total;
}

/** Local midnight at the start of a calendar date, as RFC 3339 UTC text with milliseconds. */
export function localDateStartISO(year: number, month: number, day: number): string {
  return new Date(year, month - 1, day).toISOString();
}
