import { describe, expect, it, vi } from "vitest";
import { createServiceApi, type Api } from "./client";
import { METHODS, type MethodName } from "./contract";
import text from "./methods.json?raw";

const RECORDS = [
  "Settings",
  "Project",
  "Entry",
  "Timer",
  "EntryPage",
  "BackupInfo",
  "ReportOptions",
  "ReportLogo",
  "RestorePreview",
  "ImportPreview",
  "ImportProblem",
  "TrackerImportPreview",
  "AwaySettings",
  "AwaySpan",
  "Reminder",
  "WeekRow",
  "WeekTimesheet",
  "TimelineBlock",
  "DayTimeline",
  "ChartAmount",
  "ChartBucket",
  "ChartProject",
  "ChartSeries",
  "ReportEntry",
  "ReportSummary",
  "ReportPage",
  "RoundingRule",
  "ProjectRoundingRule",
  "RoundingRules",
  "EntryImage",
  "EntryChange",
  "DeletedEntry",
  "SyncDevice",
  "SyncStatus",
  "SyncResult",
  "SyncRecordImage",
  "SyncConflict",
  "ChosenFolder",
  "TimerElsewhere",
];
const SCALARS = ["string", "integer", "boolean"];

const entry = {
  id: "",
  projectId: "p",
  projectName: "",
  description: "",
  startedAt: "2025-01-31T09:00:00Z",
  endedAt: "2025-01-31T10:00:00Z",
  durationSeconds: 0,
  rateCents: 0,
  valueCents: 0,
};

/** Every operation of the data layer with arguments a page could pass. */
const SAMPLES: Record<Exclude<keyof Api, "desktop">, unknown[]> = {
  projects: [true],
  saveProject: [{ name: "P" }],
  archiveProject: ["p", true],
  deleteProject: ["p"],
  entries: ["p"],
  entryPage: [{ projectId: "p", search: "s", from: "", to: "", page: 2, pageSize: 25 }],
  reportEntries: ["p", "", ""],
  reportSummary: ["p", "", ""],
  reportPage: ["p", "", "", "", 200],
  chartSeries: ["2025-03-01T00:00:00.000Z", "2025-03-15T00:00:00.000Z", "day"],
  roundingRules: [],
  setRoundingRule: ["p", { mode: "up", minutes: 15, per: "entry" }],
  saveEntry: [entry],
  deleteEntry: ["e"],
  entryHistory: ["e"],
  deletedEntries: [],
  restoreDeletedEntry: ["e"],
  weekTimesheet: ["2025-06-08T22:00:00.000Z"],
  dayTimeline: ["2025-06-08T22:00:00.000Z", "2025-06-09T22:00:00.000Z"],
  timer: [],
  start: ["p", "note"],
  pause: [],
  resume: [],
  stop: ["note"],
  timersElsewhere: [],
  settings: [],
  updateSettings: [{ currency: "USD", globalRateCents: 7500 }],
  syncStatus: [],
  setSyncFolder: ["/home/me/Sync", "Laptop"],
  syncNow: [],
  syncConflicts: [],
  resolveSyncConflict: ["c", "other"],
  chooseSyncFolder: [],
  awaySettings: [],
  updateAwaySettings: [{ awayMinutes: 10, longRunHours: 10 }],
  reminder: [],
  updateReminder: [{ enabled: true, time: "09:30", weekdays: 31 }],
  pendingAway: [],
  keepAway: ["a"],
  removeAway: ["a"],
  stopAtAway: ["a"],
  showFloatingTimer: [],
  hideFloatingTimer: [],
  logTimerSelection: ["p", 2, false],
  backup: [],
  backups: [],
  previewRestore: ["b"],
  restoreBackup: ["b"],
  exportPortable: [],
  previewPortableImport: [],
  confirmPortableImport: [],
  cancelPortableImport: [],
  previewTrackerImport: ["Europe/Berlin"],
  reviewTrackerImport: ["UTC", "day-first", ["project", "start", "duration"]],
  confirmTrackerImport: [],
  cancelTrackerImport: [],
  exportCSV: [],
  exportReportCSV: ["p", "2025-03-01T00:00:00.000Z", ""],
  previewPDF: ["", "", ""],
  customizedPDF: [
    "p",
    "",
    "",
    { title: "t", brandName: "", preparedBy: "", logoBase64: "", paymentDetails: "", paymentUrl: "", paymentLabel: "" },
  ],
  savePDF: ["JVBERi0="],
  chooseReportLogo: [],
  openWebAddress: ["https://example.com/pay"],
};

function fitsType(value: unknown, type: string): boolean {
  if (type.endsWith("|null")) return value === null || fitsType(value, type.slice(0, -"|null".length));
  if (type.endsWith("[]")) return Array.isArray(value) && value.every((v) => fitsType(v, type.slice(0, -"[]".length)));
  switch (type) {
    case "string":
      return typeof value === "string";
    case "integer":
      return Number.isInteger(value);
    case "boolean":
      return typeof value === "boolean";
    default:
      return value !== null && typeof value === "object" && !Array.isArray(value);
  }
}

function isTypeName(name: string): boolean {
  if (name === "null") return true;
  const base = name.replace(/\|null$/, "").replace(/\[\]$/, "");
  return SCALARS.includes(base) || RECORDS.includes(base);
}

describe("methods.json", () => {
  it("is written in the one form both sides produce: byte-ordered keys, 2-space indent, final newline", () => {
    const names = Object.keys(JSON.parse(text));
    const byteOrder = [...names].sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    expect(names).toEqual(byteOrder);
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2) + "\n");
  });

  it.each(Object.entries(METHODS))("%s names only known types", (_name, signature) => {
    // An argument is a scalar or a record, a record possibly null (no record: the default),
    // or a list of scalars.
    for (const arg of signature.args) {
      const base = arg.replace(/\|null$/, "");
      const item = arg.endsWith("[]") ? arg.slice(0, -"[]".length) : "";
      expect(SCALARS.includes(arg) || RECORDS.includes(base) || SCALARS.includes(item), arg).toBe(true);
    }
    expect(isTypeName(signature.result), signature.result).toBe(true);
  });
});

describe("the desktop data layer against the method table", () => {
  it("has a sample for every operation", () => {
    const api = createServiceApi({ call: vi.fn() });
    const operations = Object.keys(api).filter((k) => k !== "desktop");
    expect(operations.sort()).toEqual(Object.keys(SAMPLES).sort());
  });

  it.each(Object.entries(SAMPLES))("%s calls a registered method with its argument count and types", async (operation, args) => {
    const call = vi.fn().mockResolvedValue(null);
    const api = createServiceApi({ call });
    await (api[operation as keyof typeof SAMPLES] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(call).toHaveBeenCalledTimes(1);
    const [method, sent] = call.mock.calls[0] as [string, unknown[]];
    expect(Object.keys(METHODS)).toContain(method);
    const signature = METHODS[method as MethodName];
    expect(sent).toHaveLength(signature.args.length);
    signature.args.forEach((type, i) => expect(fitsType(sent[i], type), `${method} argument ${i + 1} as ${type}`).toBe(true));
  });
});
