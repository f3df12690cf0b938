// Texts of the away-time guard's question, shared by both windows.

import type { AwaySpan } from "../api/types";
import { formatTime } from "./format";

/** Whole minutes as "42 min" or "1 h 5 min" (at least "0 min"). */
export function awayLength(ms: number): string {
  const minutes = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 60_000) : 0;
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
}

/** The span's end: its own end when the user came back, else now (a long-running timer). */
function spanEnd(span: AwaySpan, now: number): number {
  return span.kind === "away" ? Date.parse(span.endedAt) : now;
}

/**
 * The question's sentence: "You were away from 12:03 PM to 12:45 PM (42 min)." for an
 * absence, "The timer passed 10 hours at 8:00 PM (42 min ago)." for a long-running one
 * ("just now" within its first minute).
 */
export function awayQuestion(span: AwaySpan, now: number, longRunHours: number): string {
  const from = Date.parse(span.startedAt);
  const length = awayLength(spanEnd(span, now) - from);
  if (span.kind === "away")
    return `You were away from ${formatTime(span.startedAt)} to ${formatTime(span.endedAt)} (${length}).`;
  const hours = longRunHours === 1 ? "1 hour" : `${longRunHours} hours`;
  const ago = spanEnd(span, now) - from < 60_000 ? "just now" : `${length} ago`;
  return `The timer passed ${hours} at ${formatTime(span.startedAt)} (${ago}).`;
}

/** The floating window's short form: "Away 12:03 PM–12:45 PM (42 min)". */
export function awayShort(span: AwaySpan, now: number): string {
  const length = awayLength(spanEnd(span, now) - Date.parse(span.startedAt));
  if (span.kind === "away") return `Away ${formatTime(span.startedAt)}–${formatTime(span.endedAt)} (${length})`;
  return `Long run since ${formatTime(span.startedAt)} (${length})`;
}

/** The three answers' button labels. */
export function awayChoiceLabels(span: AwaySpan): { keep: string; remove: string; stop: string } {
  return {
    keep: "Keep the time",
    remove: "Remove the time",
    stop: `Stop at ${formatTime(span.startedAt)}`,
  };
}
