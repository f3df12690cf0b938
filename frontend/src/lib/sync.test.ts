import { describe, expect, it } from "vitest";
import type { SyncConflict, SyncRecordImage } from "../api/types";
import { conflictActions, conflictCountText, conflictLine, conflictRows, conflictTitle, syncStateText } from "./sync";
import { SYNC_OFF } from "../api/client";

const entry = (patch: Partial<SyncRecordImage>): SyncRecordImage => ({
  id: "e1",
  projectId: "p1",
  projectName: "Ромашка",
  name: "",
  description: "Notes",
  startedAt: "2025-06-10T07:00:00Z",
  endedAt: "2025-06-10T08:00:00Z",
  rateCents: 7500,
  archived: false,
  ...patch,
});

const conflict = (patch: Partial<SyncConflict>): SyncConflict => ({
  id: "c1",
  kind: "edit",
  entity: "entry",
  recordId: "e1",
  keptFrom: "Desk",
  otherFrom: "Laptop",
  keptAt: "2025-06-10T09:00:00Z",
  otherAt: "2025-06-10T08:00:00Z",
  kept: entry({}),
  other: entry({ description: "Other words", endedAt: "2025-06-10T08:15:00Z" }),
  detectedAt: "2025-06-10T09:01:00Z",
  ...patch,
});

describe("a conflict field by field", () => {
  it("lists an entry's project, start, end, description and rate, marking what differs", () => {
    expect(conflictRows(conflict({}))).toEqual([
      { label: "Project", kept: "Ромашка", other: "Ромашка", differs: false },
      { label: "Start", kept: "Jun 10, 9:00 AM", other: "Jun 10, 9:00 AM", differs: false },
      { label: "End", kept: "Jun 10, 10:00 AM", other: "Jun 10, 10:15 AM", differs: true },
      { label: "Description", kept: "Notes", other: "Other words", differs: true },
      { label: "Rate", kept: "$75.00 / h", other: "$75.00 / h", differs: false },
    ]);
  });

  it("reads a deleted version as deleted in every field", () => {
    const rows = conflictRows(conflict({ other: null }));
    expect(rows.map((r) => r.other)).toEqual(["Deleted", "Deleted", "Deleted", "Deleted", "Deleted"]);
    expect(rows.every((r) => r.differs)).toBe(true);
    expect(conflictLine(conflict({ other: null }))).toBe("Kept the version from Desk (Jun 10, 11:00 AM); Laptop had deleted it (Jun 10, 10:00 AM).");
  });

  it("lists a project's name, description, rate and archived state", () => {
    const project = (patch: Partial<SyncRecordImage>) => entry({ name: "Alpha", description: "", rateCents: null, ...patch });
    const rows = conflictRows(conflict({ entity: "project", kept: project({}), other: project({ archived: true, rateCents: 9000 }) }));
    expect(rows).toEqual([
      { label: "Name", kept: "Alpha", other: "Alpha", differs: false },
      { label: "Description", kept: "—", other: "—", differs: false },
      { label: "Rate", kept: "Default rate", other: "$90.00 / h", differs: true },
      { label: "Archived", kept: "No", other: "Yes", differs: true },
    ]);
  });

  it("says of two timers' overlapping entries that both are kept, and what taking the other does", () => {
    const overlap = conflict({ kind: "overlap" });
    expect(conflictLine(overlap)).toBe("Both entries are kept: Desk's and Laptop's overlap. Using the other one deletes Desk's entry.");
    expect(conflictActions(overlap)).toEqual({ other: "Use the other entry", keep: "Keep both" });
    expect(conflictActions(conflict({}))).toEqual({ other: "Use the other version", keep: "Keep this" });
  });

  it.each([
    [conflict({}), "Entry “Notes” in Ромашка"],
    [conflict({ kept: null }), "Entry “Other words” in Ромашка"],
    [conflict({ kept: entry({ description: "", projectName: "" }) }), "Entry in (deleted project)"],
    [conflict({ entity: "project", kept: entry({ name: "Alpha" }) }), "Project “Alpha”"],
    [conflict({ kind: "overlap" }), "Timers ran at the same time on Desk and Laptop"],
    [conflict({ kept: entry({ description: "д".repeat(1000) }) }), `Entry “${"д".repeat(60)}…” in Ромашка`],
  ])("is headed by what it is about: %#", (c, title) => {
    expect(conflictTitle(c)).toBe(title);
  });
});

describe("the card's lines", () => {
  it.each([
    [{ ...SYNC_OFF }, "Sync is off."],
    [{ ...SYNC_OFF, enabled: true }, "Sync is on. Not synced yet."],
    [{ ...SYNC_OFF, enabled: true, lastSyncAt: "2025-06-10T09:00:00Z" }, "Sync is on. Last synced Jun 10, 11:00 AM."],
  ])("states %j", (status, text) => {
    expect(syncStateText(status)).toBe(text);
  });

  it.each([
    [0, "No conflicts."],
    [1, "1 conflict to look at."],
    [3, "3 conflicts to look at."],
  ])("counts %d conflicts", (n, text) => {
    expect(conflictCountText(n)).toBe(text);
  });
});
