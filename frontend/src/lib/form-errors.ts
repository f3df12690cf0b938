// Where a dialog shows a refusal: next to the field it is about, or, for a message
// about no one field, above the dialog's buttons. The page's own field rules come
// first and speak in the service's words where the service has a message for the case.

import type { ErrorKind } from "../bridge";
import { readRateField } from "./number-input";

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
  [/rate/i, "rate"],
];

/** Shown under the name when the service refuses a name another project has (in any letter case). */
export const PROJECT_NAME_TAKEN = "A project with this name already exists.";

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

/** Where a refused save goes. The only conflict a project save can meet is its name being
 *  taken (the database's uniqueness rule, "save project: UNIQUE …"): that is told by the
 *  failure's kind, and shown in the page's own words rather than the database's. */
export function projectServiceError(message: string, kind?: ErrorKind): FormError<ProjectField> {
  if (kind === "conflict") return { field: "name", message: PROJECT_NAME_TAKEN };
  return place(message, PROJECT_RULES);
}
export const entryServiceError = (message: string) => place(message, ENTRY_RULES);

/** The project dialog's own rules, before anything is sent. */
export function projectFormError(name: string, rate: string): FormError<ProjectField> | null {
  if (name === "") return { field: "name", message: "Enter a project name." };
  const read = readRateField(rate, { twoDecimals: true });
  if (read.kind === "refused") return { field: "rate", message: read.message };
  return null;
}

/** The entry dialog's own rules: a project and both times. */
export function entryFormError(projectId: string, start: string, end: string): FormError<EntryField> | null {
  if (!projectId) return { field: "project", message: "Choose an active project." };
  if (!start) return { field: "start", message: "Enter a valid start time." };
  if (!end) return { field: "end", message: "Enter an end time." };
  return null;
}
