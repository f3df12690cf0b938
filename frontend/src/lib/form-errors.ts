// Where a dialog shows a refusal: next to the field it is about, or, for a refusal about no
// one field, above the dialog's buttons. A service refusal is placed by its kind and the
// field it names (the record's JSON key), never by its text. The page's own field rules come
// first and speak in the service's words where the service has a message for the case.

import { MESSAGES } from "../api/messages";
import type { ErrorKind } from "../bridge";
import { readRateField } from "./number-input";

export type ProjectField = "name" | "description" | "rate";
export type EntryField = "project" | "description" | "start" | "end";
export type RoundingField = "mode" | "minutes" | "per";

/** A refusal and the field it belongs to (null: the whole form). */
export interface FormError<F extends string> {
  field: F | null;
  message: string;
}

/** A failed call as the dialogs receive it. */
export interface Refusal {
  message: string;
  kind?: ErrorKind;
  /** The JSON key of the record field the service refused, if it refused one. */
  field?: string;
}

/** The dialog field showing each record key; a key without one goes above the buttons. */
const PROJECT_FIELDS: Readonly<Record<string, ProjectField>> = { name: "name", description: "description", rateCents: "rate" };
const ENTRY_FIELDS: Readonly<Record<string, EntryField>> = {
  projectId: "project",
  description: "description",
  startedAt: "start",
  endedAt: "end",
};

function place<F extends string>({ message, field }: Refusal, fields: Readonly<Record<string, F>>): FormError<F> {
  return { field: field !== undefined && Object.hasOwn(fields, field) ? fields[field] : null, message };
}

/** Shown under the name when the service refuses a name another project has (in any letter case). */
export const PROJECT_NAME_TAKEN = "A project with this name already exists.";

/** Where a refused project save goes. A name another project has is a conflict about the
 *  name; it is shown in the page's own words rather than the database's. */
export function projectServiceError(refusal: Refusal): FormError<ProjectField> {
  if (refusal.kind === "conflict" && refusal.field === "name") return { field: "name", message: PROJECT_NAME_TAKEN };
  return place(refusal, PROJECT_FIELDS);
}

/** Where a refused entry save goes. */
export const entryServiceError = (refusal: Refusal) => place(refusal, ENTRY_FIELDS);

/** The project dialog's own rules, before anything is sent. */
export function projectFormError(name: string, rate: string): FormError<ProjectField> | null {
  if (name === "") return { field: "name", message: MESSAGES.enterProjectName };
  const read = readRateField(rate, { twoDecimals: true });
  if (read.kind === "refused") return { field: "rate", message: read.message };
  return null;
}

/** The entry dialog's own rules: a project and both times. */
export function entryFormError(projectId: string, start: string, end: string): FormError<EntryField> | null {
  if (!projectId) return { field: "project", message: MESSAGES.chooseActiveProject };
  if (!start) return { field: "start", message: MESSAGES.enterValidStart };
  if (!end) return { field: "end", message: "Enter an end time." };
  return null;
}

const ROUNDING_FIELDS: Readonly<Record<string, RoundingField>> = { mode: "mode", minutes: "minutes", per: "per" };

/** Where a refused rounding rule goes: beside the choice it names, else under the group. */
export const roundingServiceError = (refusal: Refusal) => place(refusal, ROUNDING_FIELDS);
