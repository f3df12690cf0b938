// The week grid's arithmetic: the first day of the week, the days' local midnights, the
// durations typed into a cell and where a typed duration's entry goes on its day.

/** JavaScript's day numbers: 0 = Sunday … 6 = Saturday. */
export type WeekDay = 0 | 1 | 2 | 3 | 4 | 5 | 6;

interface WeekInfo {
  firstDay?: number; // 1 = Monday … 7 = Sunday
}

/** The first day of the week of the locale when the engine tells it, else Monday. */
export function localeFirstDay(language: string = globalThis.navigator?.language ?? "en-US"): WeekDay {
  try {
    const locale = new Intl.Locale(language) as Intl.Locale & { getWeekInfo?: () => WeekInfo; weekInfo?: WeekInfo };
    const info = locale.getWeekInfo?.() ?? locale.weekInfo;
    if (info?.firstDay && info.firstDay >= 1 && info.firstDay <= 7) return (info.firstDay % 7) as WeekDay;
  } catch {
    // An engine without week data or a tag it cannot read: Monday.
  }
  return 1;
}

/** Local midnight of the first day of the week holding `at`. */
export function weekStartOf(at: number | Date, firstDay: WeekDay = 1): Date {
  const d = new Date(at);
  const back = (d.getDay() - firstDay + 7) % 7;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - back);
}

/** The week `weeks` weeks after (or before) the one starting at `start`. */
export function shiftWeek(start: Date, weeks: number): Date {
  return new Date(start.getFullYear(), start.getMonth(), start.getDate() + 7 * weeks);
}

/** The seven days' local midnights and the week's end: eight instants, 23 to 25 hours apart. */
export function weekDays(start: Date): Date[] {
  return Array.from({ length: 8 }, (_, i) => new Date(start.getFullYear(), start.getMonth(), start.getDate() + i));
}

/** Hours and minutes of a cell, seconds dropped: 5400 → "1:30", 0 → "". */
export function cellText(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "";
  const minutes = Math.floor(seconds / 60);
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, "0")}`;
}

export const DURATION_MESSAGES = {
  unreadable: "Enter a duration such as 1:30, 1.5 or 90m.",
  negative: "A duration can’t be negative.",
  zero: "Enter a duration longer than zero.",
  tooLong: (hours: number) => `This day has only ${hours} hours.`,
} as const;

export type DurationReading = { seconds: number } | { error: string };

/**
 * A duration typed into a cell: "1:30" (hours:minutes), "1.5" or "1,5" (hours), "90m",
 * "2h", "1h30m" or "1h 30m". Refused when it cannot be read, is negative or zero, or is
 * longer than the day (`dayHours`: 23, 24 or 25).
 */
export function readDuration(text: string, dayHours = 24): DurationReading {
  const t = text.trim().toLowerCase();
  if (t.startsWith("-")) return { error: DURATION_MESSAGES.negative };
  let seconds: number | null = null;
  let m: RegExpMatchArray | null;
  if ((m = t.match(/^(\d{1,3}):([0-5]\d)$/))) seconds = Number(m[1]) * 3600 + Number(m[2]) * 60;
  else if ((m = t.match(/^(\d{1,3})(?:[.,](\d{1,4}))?$/)) || (m = t.match(/^(\d{1,3})?[.,](\d{1,4})$/)))
    seconds = Math.round(Number(`${m[1] ?? "0"}.${m[2] ?? "0"}`) * 3600);
  else if ((m = t.match(/^(\d{1,5})\s*m(?:in)?$/))) seconds = Number(m[1]) * 60;
  else if ((m = t.match(/^(\d{1,3})\s*h(?:\s*(\d{1,4})\s*m(?:in)?)?$/))) seconds = Number(m[1]) * 3600 + Number(m[2] ?? 0) * 60;
  if (seconds === null) return { error: DURATION_MESSAGES.unreadable };
  if (seconds === 0) return { error: DURATION_MESSAGES.zero };
  if (seconds > dayHours * 3600) return { error: DURATION_MESSAGES.tooLong(dayHours) };
  return { seconds };
}

/**
 * Where a typed duration's entry goes: right after the day's last entry ends (`lastEnd`, ms,
 * or null), else at 9:00 local time; moved earlier when it would run past the day's end, so
 * that the whole entry stays on its day.
 */
export function placeEntry(dayStart: Date, dayEnd: Date, lastEnd: number | null, seconds: number): { start: number; end: number } {
  const nine = new Date(dayStart.getFullYear(), dayStart.getMonth(), dayStart.getDate(), 9).getTime();
  let start = lastEnd !== null && lastEnd > dayStart.getTime() ? lastEnd : nine;
  start = Math.max(dayStart.getTime(), Math.min(start, dayEnd.getTime() - seconds * 1000));
  return { start, end: start + seconds * 1000 };
}

/** The grid's next cell for an arrow key, Home or End, kept inside the grid. */
export function moveCell(
  at: { row: number; col: number },
  key: string,
  rows: number,
  cols: number,
): { row: number; col: number } | null {
  const clamp = (v: number, max: number) => Math.max(0, Math.min(max - 1, v));
  switch (key) {
    case "ArrowUp":
      return { row: clamp(at.row - 1, rows), col: at.col };
    case "ArrowDown":
      return { row: clamp(at.row + 1, rows), col: at.col };
    case "ArrowLeft":
      return { row: at.row, col: clamp(at.col - 1, cols) };
    case "ArrowRight":
      return { row: at.row, col: clamp(at.col + 1, cols) };
    case "Home":
      return { row: at.row, col: 0 };
    case "End":
      return { row: at.row, col: cols - 1 };
    default:
      return null;
  }
}
