// The charts' periods and rows, kept free of React so that the bucketing and the numbers of
// the text table can be checked under any time zone.

import type { ChartSeries } from "../api/types";

export type ChartBucketKind = "day" | "week";

/** Periods longer than this many days are charted by week. */
export const DAYS_BY_DAY = 62;
/** The overview's chart: this many days up to and including today. */
export const OVERVIEW_CHART_DAYS = 14;

const DAY_MS = 86_400_000;
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** How a period is charted: by day up to 62 days, by week beyond, and by week for "all time"
 *  (empty bounds) so that its query stays bounded. */
export function chartBucketFor(startAt: string, endAt: string): ChartBucketKind {
  if (startAt === "" || endAt === "") return "week";
  const start = new Date(startAt);
  const end = new Date(endAt);
  // Calendar days, so that a clock change inside the period does not count as a day.
  const days = Math.round(
    (Date.UTC(end.getFullYear(), end.getMonth(), end.getDate()) -
      Date.UTC(start.getFullYear(), start.getMonth(), start.getDate())) /
      DAY_MS,
  );
  return days > DAYS_BY_DAY ? "week" : "day";
}

/** The last `days` local days up to and including the one holding `now`, as UTC instants. */
export function lastDays(now: Date, days: number = OVERVIEW_CHART_DAYS): { startAt: string; endAt: string } {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - (days - 1));
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  return { startAt: start.toISOString(), endAt: end.toISOString() };
}

/** A bucket's label: "Mon 3 Mar" for a day, "Mar 3–9" (its first and last day) for a week. */
export function bucketLabel(startAt: string, endAt: string, kind: ChartBucketKind): string {
  const start = new Date(startAt);
  if (kind === "day") return `${WEEKDAYS[start.getDay()]} ${MONTHS[start.getMonth()]} ${start.getDate()}`;
  const last = new Date(new Date(endAt).getTime() - 1);
  const first = `${MONTHS[start.getMonth()]} ${start.getDate()}`;
  if (last.getMonth() === start.getMonth() && last.getFullYear() === start.getFullYear())
    return last.getDate() === start.getDate() ? first : `${first}–${last.getDate()}`;
  const year = last.getFullYear() !== start.getFullYear() ? `, ${last.getFullYear()}` : "";
  return `${first} – ${MONTHS[last.getMonth()]} ${last.getDate()}${year}`;
}

/** A column's label in two short lines that fit under a narrow column: the weekday (a day)
 *  or the month (a week) over the day of the month. */
export function bucketShortLabel(startAt: string, kind: ChartBucketKind): [string, string] {
  const start = new Date(startAt);
  return [kind === "day" ? WEEKDAYS[start.getDay()] : MONTHS[start.getMonth()], String(start.getDate())];
}

export interface ChartPart {
  projectId: string;
  projectName: string;
  seconds: number;
  valueCents: number;
}

export interface ChartRow {
  startAt: string;
  endAt: string;
  label: string;
  seconds: number;
  valueCents: number;
  /** The projects with time in the bucket, in the order of the period's projects. */
  parts: ChartPart[];
}

export interface ProjectShare extends ChartPart {
  /** Shares of the period's time and earnings, 0–1 (0 when the period has none). */
  timeShare: number;
  valueShare: number;
}

export interface ChartData {
  kind: ChartBucketKind;
  rows: ChartRow[];
  projects: ProjectShare[];
  seconds: number;
  valueCents: number;
  /** The longest bucket's seconds: the scale of the bars. */
  maxSeconds: number;
}

/** The rows of a series, limited to one project when `projectId` is not "". */
export function chartData(series: ChartSeries, projectId = ""): ChartData {
  const kind: ChartBucketKind = series.bucket === "week" ? "week" : "day";
  const keep = (id: string) => projectId === "" || id === projectId;
  const rows = series.buckets.map((b): ChartRow => {
    // Each amount names its project by its place in the period's list.
    const parts = b.projects
      .map((p) => ({ of: series.projects[p.project], p }))
      .filter(({ of }) => of !== undefined && keep(of.projectId))
      .map(({ of, p }) => ({
        projectId: of.projectId,
        projectName: of.projectName,
        seconds: p.seconds,
        valueCents: p.valueCents,
      }));
    return {
      startAt: b.startAt,
      endAt: b.endAt,
      label: bucketLabel(b.startAt, b.endAt, kind),
      seconds: parts.reduce((sum, p) => sum + p.seconds, 0),
      valueCents: parts.reduce((sum, p) => sum + p.valueCents, 0),
      parts,
    };
  });
  const kept = series.projects.filter((p) => keep(p.projectId));
  const seconds = kept.reduce((sum, p) => sum + p.seconds, 0);
  const valueCents = kept.reduce((sum, p) => sum + p.valueCents, 0);
  const projects = kept.map(
    (p): ProjectShare => ({
      projectId: p.projectId,
      projectName: p.projectName,
      seconds: p.seconds,
      valueCents: p.valueCents,
      timeShare: seconds > 0 ? p.seconds / seconds : 0,
      valueShare: valueCents > 0 ? p.valueCents / valueCents : 0,
    }),
  );
  const maxSeconds = rows.reduce((max, r) => Math.max(max, r.seconds), 0);
  return { kind, rows, projects, seconds, valueCents, maxSeconds };
}

/** A share as a whole percentage, "<1%" for a small one above zero. */
export function formatShare(share: number): string {
  if (share <= 0) return "0%";
  if (share < 0.005) return "<1%";
  return `${Math.round(share * 100)}%`;
}

/** The local midnights that cut a period into days or weeks (weeks start on Monday), from
 *  `startAt` to `endAt`, both included. */
export function bucketBounds(startAt: string, endAt: string, kind: ChartBucketKind): string[] {
  const end = new Date(endAt).getTime();
  const out = [new Date(startAt).toISOString()];
  let t = new Date(startAt);
  while (t.getTime() < end) {
    let next = new Date(t.getFullYear(), t.getMonth(), t.getDate() + 1);
    if (kind === "week") while (next.getDay() !== 1) next = new Date(next.getFullYear(), next.getMonth(), next.getDate() + 1);
    t = next;
    out.push(new Date(Math.min(next.getTime(), end)).toISOString());
  }
  return out;
}

/** The Monday local midnight that starts the week holding `at`. */
export function weekStart(at: Date): Date {
  const back = (at.getDay() + 6) % 7;
  return new Date(at.getFullYear(), at.getMonth(), at.getDate() - back);
}
