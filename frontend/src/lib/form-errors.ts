// Where a dialog shows a refusal: next to the field it is about, or, for a message
// about no one field, above the dialog's buttons. The page's own field rules come
// first and speak in the service's words where the service has a message for the case.

import { parseRateCents } from "./projects";

export type ProjectField = "name" | "description" | "rate";
export type EntryField = "project" | "description" | "start" | "end";

/** A refusal and the field it belongs to (null: the whole form). */
export interface FormError<F extends string> {
  field: F | null;
  message: string;
}

type Rule<F> = [RegExp, F];

const PROJECT_RULES: Rule<ProjectField>[] = [
  [/^Enter a project name\./, "name"],
  [/^Project name or description is too long\./, "name"],
  // the database's unique-name refusal inside "save project: …"
  [/^save project: .*UNIQUE.*name/i, "name"],
  [/rate/i, "rate"],
];

const ENTRY_RULES: Rule<EntryField>[] = [
  [/^Choose an active project\./, "project"],
  [/^Select a project first/, "project"],
  [/^Enter a valid start time\./, "start"],
  [/^End time must be after start time/, "end"],
  [/^Description must be/, "description"],
];

function place<F extends string>(message: string, rules: Rule<F>[]): FormError<F> {
  const rule = rules.find(([pattern]) => pattern.test(message));
  return { field: rule ? rule[1] : null, message };
}

export const projectServiceError = (message: string) => place(message, PROJECT_RULES);
export const entryServiceError = (message: string) => place(message, ENTRY_RULES);

/** The project dialog's own rules, before anything is sent. `rateUnreadable`: the number
 *  field holds text the browser cannot read as a number (it then reports an empty value). */
export function projectFormError(name: string, rate: string, rateUnreadable = false): FormError<ProjectField> | null {
  if (name === "") return { field: "name", message: "Enter a project name." };
  if (rateUnreadable) return { field: "rate", message: "Enter the rate as a number, such as 85.50." };
  const parsed = parseRateCents(rate);
  if (!parsed.ok) return { field: "rate", message: "Enter a rate of 0 or more." };
  if (/\.\d{3,}/.test(rate.trim())) return { field: "rate", message: "Enter the rate with at most two decimals." };
  return null;
}

/** The entry dialog's own rules: a project and both times. */
export function entryFormError(projectId: string, start: string, end: string): FormError<EntryField> | null {
  if (!projectId) return { field: "project", message: "Choose an active project." };
  if (!start) return { field: "start", message: "Enter a valid start time." };
  if (!end) return { field: "end", message: "Enter an end time." };
  return null;
}
