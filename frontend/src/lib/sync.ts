// What the sync card and its conflict list show, worked out apart from the components.

import type { SyncConflict, SyncRecordImage, SyncStatus } from "../api/types";
import { LIMITS } from "../api/messages";
import { formatDateTime, formatMoney } from "./format";
import { shortLabel } from "./text-limits";

/** The longest computer name the service keeps, in bytes of UTF-8. */
export const DEVICE_NAME_MAX = LIMITS.deviceNameBytes;

/** One field of a conflict's two versions, as the list compares them. */
export interface ConflictRow {
  label: string;
  kept: string;
  other: string;
  /** True when the two versions differ in this field. */
  differs: boolean;
}

const DELETED = "Deleted";

function rate(cents: number | null): string {
  return cents === null ? "Default rate" : `${formatMoney(cents)} / h`;
}

function entryFields(image: SyncRecordImage): string[] {
  return [
    image.projectName || "(deleted project)",
    formatDateTime(image.startedAt),
    formatDateTime(image.endedAt),
    image.description || "—",
    rate(image.rateCents),
  ];
}

function projectFields(image: SyncRecordImage): string[] {
  return [image.name, image.description || "—", rate(image.rateCents), image.archived ? "Yes" : "No"];
}

const ENTRY_LABELS = ["Project", "Start", "End", "Description", "Rate"];
const PROJECT_LABELS = ["Name", "Description", "Rate", "Archived"];

/** The two versions field by field; a deleted version reads "Deleted" in every field. */
export function conflictRows(conflict: SyncConflict): ConflictRow[] {
  const project = conflict.entity === "project";
  const labels = project ? PROJECT_LABELS : ENTRY_LABELS;
  const fields = (image: SyncRecordImage | null) =>
    image ? (project ? projectFields(image) : entryFields(image)) : labels.map(() => DELETED);
  const kept = fields(conflict.kept);
  const other = fields(conflict.other);
  return labels.map((label, i) => ({ label, kept: kept[i], other: other[i], differs: kept[i] !== other[i] }));
}

/** Headings show 60 characters of a description and an ellipsis (the table shows it whole). */
const TITLE_DESCRIPTION_MAX = 61;

/** The conflict's heading: what record, named as the user knows it. */
export function conflictTitle(conflict: SyncConflict): string {
  const image = conflict.kept ?? conflict.other;
  if (conflict.kind === "overlap") return `Timers ran at the same time on ${conflict.keptFrom} and ${conflict.otherFrom}`;
  if (conflict.entity === "project") return `Project “${image?.name ?? ""}”`;
  const description = image?.description ? ` “${shortLabel(image.description, TITLE_DESCRIPTION_MAX)}”` : "";
  return `Entry${description} in ${image?.projectName || "(deleted project)"}`;
}

/** The line under a conflict's heading: which version is in force and where each came from. */
export function conflictLine(conflict: SyncConflict): string {
  if (conflict.kind === "overlap")
    return `Both entries are kept: ${conflict.keptFrom}'s and ${conflict.otherFrom}'s overlap. Using the other one deletes ${conflict.keptFrom}'s entry.`;
  const kept = conflict.kept ? `the version from ${conflict.keptFrom}` : `the delete on ${conflict.keptFrom}`;
  const other = conflict.other ? `${conflict.otherFrom} had another version` : `${conflict.otherFrom} had deleted it`;
  return `Kept ${kept} (${formatDateTime(conflict.keptAt)}); ${other} (${formatDateTime(conflict.otherAt)}).`;
}

/** The card's summary line: off, or on with the last run. */
export function syncStateText(status: SyncStatus): string {
  if (!status.enabled) return "Sync is off.";
  return status.lastSyncAt ? `Sync is on. Last synced ${formatDateTime(status.lastSyncAt)}.` : "Sync is on. Not synced yet.";
}

/** The two ways out of a conflict: taking the other version, and keeping what is in force. */
export function conflictActions(conflict: SyncConflict): { other: string; keep: string } {
  if (conflict.kind === "overlap") return { other: "Use the other entry", keep: "Keep both" };
  return { other: "Use the other version", keep: "Keep this" };
}

/** "1 conflict to look at", "3 conflicts to look at", "No conflicts". */
export function conflictCountText(count: number): string {
  if (count === 0) return "No conflicts.";
  return `${count} ${count === 1 ? "conflict" : "conflicts"} to look at.`;
}
