// The reports page's period and the "Customize report" dialog's rules, kept free of React
// so that the boundaries (local midnights handed over as UTC instants) can be checked
// under any time zone.

import type { ReportOptions } from "../api/types";

export type PeriodKind = "month" | "all" | "range";

export interface PeriodState {
  kind: PeriodKind;
  /** YYYY-MM; "" when the user emptied the month picker. */
  month: string;
  /** YYYY-MM-DD, or "" when emptied. */
  startDate: string;
  endDate: string;
}

export interface Boundaries {
  /** RFC 3339 UTC text with milliseconds, or "" for no bound. */
  startAt: string;
  endAt: string;
  /** False while the period cannot be asked for (nothing is fetched or exported then). */
  valid: boolean;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The local calendar month holding `now`, as YYYY-MM. */
export function monthOf(now: Date): string {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
}

/** The local date of `now`, as YYYY-MM-DD. */
export function dateOf(now: Date): string {
  return `${monthOf(now)}-${pad(now.getDate())}`;
}

/** The first day of the local month holding `now`, as YYYY-MM-DD. */
export function monthStartOf(now: Date): string {
  return `${monthOf(now)}-01`;
}

/** The page's period when it opens: this month, and a range from its first day to today. */
export function initialPeriod(now: Date): PeriodState {
  return { kind: "month", month: monthOf(now), startDate: monthStartOf(now), endDate: dateOf(now) };
}

function parseMonth(text: string): { year: number; month: number } | null {
  const m = /^(\d{4})-(\d{2})$/.exec(text);
  if (!m) return null;
  const month = Number(m[2]);
  if (month < 1 || month > 12) return null;
  return { year: Number(m[1]), month };
}

function parseDate(text: string): { year: number; month: number; day: number } | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1 || day > 31) return null;
  return { year, month, day };
}

/** Local midnight starting the given calendar day (day may run past the month's end). */
function localMidnightISO(year: number, month: number, day: number): string {
  // new Date(y, m, d) is local time, so a daylight-saving change moves the UTC hour.
  const d = new Date(year, month - 1, day);
  // Years 0-99 are read as 1900-1999 by the constructor.
  d.setFullYear(year, month - 1, day);
  return d.toISOString();
}

/** True when both dates are filled in and the start is not after the end. */
export function rangeValid(startDate: string, endDate: string): boolean {
  return parseDate(startDate) !== null && parseDate(endDate) !== null && startDate <= endDate;
}

const NO_BOUNDS: Boundaries = { startAt: "", endAt: "", valid: true };

/** What the service is asked for: the period's local midnights as UTC instants. */
export function periodBoundaries(p: PeriodState): Boundaries {
  switch (p.kind) {
    case "month": {
      const m = parseMonth(p.month);
      if (!m) return { startAt: "", endAt: "", valid: false };
      return {
        startAt: localMidnightISO(m.year, m.month, 1),
        endAt: localMidnightISO(m.year, m.month + 1, 1),
        valid: true,
      };
    }
    case "range": {
      if (!rangeValid(p.startDate, p.endDate)) return { startAt: "", endAt: "", valid: false };
      const s = parseDate(p.startDate)!;
      const e = parseDate(p.endDate)!;
      return {
        startAt: localMidnightISO(s.year, s.month, s.day),
        endAt: localMidnightISO(e.year, e.month, e.day + 1),
        valid: true,
      };
    }
    default:
      return NO_BOUNDS;
  }
}

const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

/** A YYYY-MM month as "November 2026"; "" for anything else. */
export function monthName(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month);
  const index = m ? Number(m[2]) - 1 : -1;
  return m && index >= 0 && index < 12 ? `${MONTH_NAMES[index]} ${m[1]}` : "";
}

/**
 * The "PROJECT" card's caption: "This month" for the current month, the month's name for
 * another ("November 2026"), "Selected dates" or "All time". `now` decides the current month.
 */
export function periodCaption(period: Pick<PeriodState, "kind" | "month">, now: Date): string {
  if (period.kind === "range") return "Selected dates";
  if (period.kind === "all") return "All time";
  if (period.month === monthOf(now)) return "This month";
  return monthName(period.month) || "No month chosen";
}

/**
 * The report's project list: the active projects, then the archived ones (a finished client
 * can still be reported on), each group by name without regard to letter case.
 */
export function reportProjects<T extends { name: string; archived: boolean }>(projects: readonly T[]): T[] {
  const byName = (a: T, b: T) => {
    const x = a.name.toLowerCase();
    const y = b.name.toLowerCase();
    return x < y ? -1 : x > y ? 1 : 0;
  };
  return [...projects.filter((p) => !p.archived).sort(byName), ...projects.filter((p) => p.archived).sort(byName)];
}

/** A project's name in the report's list, archived ones marked. */
export function reportProjectLabel(project: { name: string; archived: boolean }): string {
  return project.archived ? `${project.name} (archived)` : project.name;
}

// ---- the "Customize report" dialog ------------------------------------------------

export const OPTION_FIELDS = [
  "title",
  "brandName",
  "preparedBy",
  "logoBase64",
  "paymentDetails",
  "paymentUrl",
  "paymentLabel",
] as const satisfies readonly (keyof ReportOptions)[];

/** Every field empty but the title. */
export function initialOptions(title: string): ReportOptions {
  return { title, brandName: "", preparedBy: "", logoBase64: "", paymentDetails: "", paymentUrl: "", paymentLabel: "" };
}

/** True when the form differs from the options of the PDF shown in any field. */
export function optionsChanged(edited: ReportOptions, applied: ReportOptions): boolean {
  return OPTION_FIELDS.some((field) => edited[field] !== applied[field]);
}

export type Busy = "logo" | "preview" | "save" | null;

export interface DialogControls {
  fieldsDisabled: boolean;
  update: boolean;
  close: boolean;
  save: boolean;
}

/** Which of the dialog's controls can be used: saving only what is shown and drawn, updating
 *  only what has changed, nothing while an action runs. */
export function dialogControls(changed: boolean, rendered: boolean, busy: Busy): DialogControls {
  const idle = busy === null;
  return { fieldsDisabled: !idle, update: idle && changed, close: idle, save: idle && !changed && rendered };
}

/** True for the addresses the viewer hands to the system browser. */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\//i.test(url);
}
