// Project rules of the pages: search matching and the rate field of the project dialog.

import type { Project } from "../api/types";

/**
 * Whether a project matches the projects page's search: its name, a space and its
 * description, lower-cased, contain the search text lower-cased. The text is not
 * trimmed; an empty text matches every project.
 */
export function projectMatches(project: Pick<Project, "name" | "description">, search: string): boolean {
  if (search === "") return true;
  return `${project.name} ${project.description ?? ""}`.toLowerCase().includes(search.toLowerCase());
}

/** The projects that match the search, in list order. */
export function matchingProjects<T extends Pick<Project, "name" | "description">>(projects: readonly T[], search: string): T[] {
  return projects.filter((p) => projectMatches(p, search));
}

/** The result of reading the rate field: no own rate (null), a rate in cents, or a refusal. */
export type RateParse = { ok: true; cents: number | null } | { ok: false };

const DECIMAL = /^(\d*)(?:\.(\d*))?$/;

/**
 * Reads the dialog's rate text (dollars): trimmed; empty means no own rate (null);
 * otherwise dollars × 100 rounded to the nearest whole cent, halves up (85.5 → 8550,
 * 12.345 → 1235). The rounding works on the decimal digits, so binary floating point
 * cannot push a half cent down. Negative or unreadable text is refused.
 */
export function parseRateCents(text: string): RateParse {
  const t = text.trim();
  if (t === "") return { ok: true, cents: null };
  const m = DECIMAL.exec(t);
  if (m && (m[1] !== "" || (m[2] ?? "") !== "")) {
    const whole = m[1] === "" ? 0 : Number(m[1]);
    const fraction = (m[2] ?? "").padEnd(3, "0");
    const cents = whole * 100 + Number(fraction.slice(0, 2)) + (Number(fraction[2]) >= 5 ? 1 : 0);
    return Number.isSafeInteger(cents) ? { ok: true, cents } : { ok: false };
  }
  const value = Number(t);
  if (!Number.isFinite(value) || value < 0) return { ok: false };
  return { ok: true, cents: Math.round(value * 100) };
}

/** A rate in cents as the dialog's field text: dollars with two decimals (8550 → "85.50"); "" for none. */
export function rateFieldText(rateCents: number | null | undefined): string {
  return rateCents === null || rateCents === undefined ? "" : (rateCents / 100).toFixed(2);
}
