import { describe, expect, it } from "vitest";
import type { EntryImage } from "../api/types";
import { changeKindText, fieldChanges } from "./history";

const base: EntryImage = {
  id: "e",
  projectId: "p-1",
  projectName: "Alpha",
  description: "Draft",
  startedAt: "2025-01-31T08:00:00Z",
  endedAt: "2025-01-31T09:00:00Z",
  rateCents: 6000,
};

describe("the history in words", () => {
  it.each([
    ["created", "timer", "Created by the timer"],
    ["created", "hand", "Created by hand"],
    ["edited", "hand", "Edited"],
    ["deleted", "hand", "Deleted"],
    ["deleted", "import", "Deleted by an import"],
    ["deleted", "restore", "Deleted by a backup restore"],
    ["restored", "hand", "Restored"],
    ["restored", "restore", "Restored from a backup"],
    ["imported", "import", "Imported"],
    ["away-removed", "away", "Stopped when you left (away time removed)"],
  ])("%s by %s reads %s", (kind, cause, text) => {
    expect(changeKindText(kind, cause)).toBe(text);
  });

  it.each([
    ["description", { description: "Final" }, [["Description", "Draft", "Final"]]],
    ["rate", { rateCents: 9000 }, [["Rate", "$60.00/h", "$90.00/h"]]],
    ["end", { endedAt: "2025-01-31T09:30:00Z" }, [["End", "Jan 31, 2025 10:00 AM", "Jan 31, 2025 10:30 AM"]]],
    ["project", { projectId: "p-2", projectName: "Beta" }, [["Project", "Alpha", "Beta"]]],
    ["only the project's name", { projectName: "Renamed" }, []],
    ["nothing", {}, []],
  ])("an edit of the %s lists exactly that field", (_what, change, want) => {
    const got = fieldChanges({ before: base, after: { ...base, ...change } });
    expect(got.map((f) => [f.label, f.before, f.after])).toEqual(want);
  });

  it("a creation lists every field on its after side", () => {
    const got = fieldChanges({ before: null, after: base });
    expect(got.map((f) => f.label)).toEqual(["Project", "Description", "Start", "End", "Rate"]);
    expect(got.every((f) => f.before === "" && f.after !== "")).toBe(true);
  });
});
