// The entry history in words: what kind of change each one was, and which fields it changed.

import type { EntryChange, EntryImage } from "../api/types";
import { formatDate, formatMoney, formatTime } from "./format";

/** The change in words, by its kind and who made it. */
export function changeKindText(kind: string, cause: string): string {
  switch (kind) {
    case "created":
      return cause === "timer" ? "Created by the timer" : "Created by hand";
    case "edited":
      return "Edited";
    case "deleted":
      if (cause === "import") return "Deleted by an import";
      if (cause === "restore") return "Deleted by a backup restore";
      return "Deleted";
    case "restored":
      return cause === "restore" ? "Restored from a backup" : "Restored";
    case "imported":
      return "Imported";
    case "away-removed":
      return "Stopped when you left (away time removed)";
    default:
      return kind;
  }
}

export interface FieldChange {
  label: string;
  before: string;
  after: string;
}

const instantText = (value: string) => `${formatDate(value)} ${formatTime(value)}`;

const FIELDS: { label: string; text: (e: EntryImage) => string }[] = [
  { label: "Project", text: (e) => e.projectName || "(deleted project)" },
  { label: "Description", text: (e) => e.description || "(none)" },
  { label: "Start", text: (e) => instantText(e.startedAt) },
  { label: "End", text: (e) => instantText(e.endedAt) },
  { label: "Rate", text: (e) => `${formatMoney(e.rateCents)}/h` },
];

/**
 * The fields a change altered, each before → after. A change with only one side (a creation,
 * a delete) lists that side's fields, the other side empty.
 */
export function fieldChanges(change: Pick<EntryChange, "before" | "after">): FieldChange[] {
  const { before, after } = change;
  const out: FieldChange[] = [];
  for (const field of FIELDS) {
    const was = before ? field.text(before) : "";
    const is = after ? field.text(after) : "";
    // The project is the same when its id is, whatever its name became.
    const same = field.label === "Project" && before && after ? before.projectId === after.projectId : was === is;
    if (!same || !before || !after) out.push({ label: field.label, before: was, after: is });
  }
  return out;
}
