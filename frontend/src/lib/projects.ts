// Project rules of the pages: search matching and the rate field of the project dialog
// (read by lib/number-input.ts).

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

/** A rate in cents as the dialog's field text: dollars with two decimals (8550 → "85.50"); "" for none. */
export function rateFieldText(rateCents: number | null | undefined): string {
  return rateCents === null || rateCents === undefined ? "" : (rateCents / 100).toFixed(2);
}
