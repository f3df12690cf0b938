// The client data layer: one object, one asynchronous operation per use.
// Desktop mode calls the service through the bridge; preview mode answers from memory
// (src/api/preview.ts). Pages never hold this object: they reach it through the query
// and action hooks of src/data/. Only methods the service registers can be called, with
// the argument and result types the method table gives (contract.gen.ts).

import { getBridge, type Bridge } from "../bridge";
import { PreviewStore } from "./preview";
import { previewTimeline, previewWeek } from "./preview-week";
import type { MethodName, Methods } from "./contract";
import type {
  AwaySettings,
  AwaySpan,
  BackupInfo,
  DayTimeline,
  DeletedEntry,
  ChartSeries,
  Entry,
  EntryChange,
  EntryFilter,
  EntryPage,
  ImportPreview,
  TrackerImportPreview,
  Project,
  ProjectInput,
  Reminder,
  ReportEntry,
  ReportPage,
  ReportSummary,
  ReportLogo,
  ReportOptions,
  RestorePreview,
  RoundingRule,
  RoundingRules,
  Settings,
  SyncConflict,
  SyncResult,
  SyncStatus,
  Timer,
  TimerElsewhere,
  WeekTimesheet,
} from "./types";

export interface Api {
  /** True when a real service answers (desktop app or development host). */
  readonly desktop: boolean;

  projects(includeArchived?: boolean): Promise<Project[]>;
  saveProject(project: ProjectInput): Promise<Project>;
  archiveProject(id: string, archived: boolean): Promise<void>;
  deleteProject(id: string): Promise<void>;

  entries(projectId?: string): Promise<Entry[]>;
  entryPage(filter: EntryFilter): Promise<EntryPage>;
  /** Each project's time per local day or week ("day", "week"); empty bounds: all weeks. */
  chartSeries(startAt: string, endAt: string, bucket: string): Promise<ChartSeries>;
  /** The period's entries, each with what it bills under the rounding rules. */
  reportEntries(projectId: string, from: string, to: string): Promise<ReportEntry[]>;
  /** The same report's totals, worked and billed. */
  reportSummary(projectId: string, from: string, to: string): Promise<ReportSummary>;
  /** Up to `limit` of the report's rows after `cursor` ("" for the first); `nextCursor` is
   *  "" after the last. */
  reportPage(projectId: string, from: string, to: string, cursor: string, limit: number): Promise<ReportPage>;
  /** The default rounding rule and the projects' own rules. */
  roundingRules(): Promise<RoundingRules>;
  /** Sets the default ("" project) or a project's rule; null puts a project back on the default. */
  setRoundingRule(projectId: string, rule: RoundingRule | null): Promise<RoundingRules>;
  saveEntry(entry: Entry): Promise<Entry>;
  deleteEntry(id: string): Promise<void>;
  /** An entry's changes, newest first. */
  entryHistory(entryId: string): Promise<EntryChange[]>;
  /** The entries deleted within the last 30 days, newest delete first. */
  deletedEntries(): Promise<DeletedEntry[]>;
  /** Brings a deleted entry back as it was. */
  restoreDeletedEntry(entryId: string): Promise<Entry>;
  /** Each project's time per local day of the week starting at that local midnight. */
  weekTimesheet(weekStart: string): Promise<WeekTimesheet>;
  /** A day's entries, timer and untracked active time (a span of at most 48 hours). */
  dayTimeline(dayStart: string, dayEnd: string): Promise<DayTimeline>;

  timer(): Promise<Timer | null>;
  start(projectId: string, description: string): Promise<Timer>;
  pause(): Promise<Timer>;
  resume(): Promise<Timer>;
  stop(description: string): Promise<Entry | null>;
  /** The timers running or paused on the user's other computers, as sync last brought them. */
  timersElsewhere(): Promise<TimerElsewhere[]>;

  settings(): Promise<Settings>;
  updateSettings(settings: Settings): Promise<void>;

  /** Sync between computers: where and as whom, the others seen, the last run's problem. */
  syncStatus(): Promise<SyncStatus>;
  /** Turns sync on with a folder and this computer's name, or off with an empty folder. */
  setSyncFolder(folder: string, deviceName: string): Promise<void>;
  syncNow(): Promise<SyncResult>;
  /** The conflicts still open, newest first. */
  syncConflicts(): Promise<SyncConflict[]>;
  /** "keep" accepts the kept version; "other" takes the version set aside. */
  resolveSyncConflict(id: string, choice: "keep" | "other"): Promise<void>;
  /** The folder dialog: the chosen folder, empty when cancelled. */
  chooseSyncFolder(): Promise<string>;

  /** The away-time guard: its thresholds, the span waiting for an answer, the three answers. */
  awaySettings(): Promise<AwaySettings>;
  updateAwaySettings(settings: AwaySettings): Promise<AwaySettings>;
  /** The daily "No timer is running" reminder (weekdays: bit 0 Monday … bit 6 Sunday). */
  reminder(): Promise<Reminder>;
  updateReminder(reminder: Reminder): Promise<Reminder>;
  pendingAway(): Promise<AwaySpan | null>;
  keepAway(spanId: string): Promise<void>;
  removeAway(spanId: string): Promise<Timer>;
  stopAtAway(spanId: string): Promise<Entry | null>;

  showFloatingTimer(): Promise<void>;
  hideFloatingTimer(): Promise<void>;
  logTimerSelection(projectId: string, activeProjects: number, startPending: boolean): Promise<void>;

  backup(): Promise<string>;
  backups(): Promise<BackupInfo[]>;
  previewRestore(backupId: string): Promise<RestorePreview>;
  restoreBackup(backupId: string): Promise<string>;

  /** The saved file's confirmation text; empty when the user cancelled the save dialog. */
  exportPortable(): Promise<string>;
  /** Null when no file was chosen (or outside the desktop app). */
  previewPortableImport(): Promise<ImportPreview | null>;
  confirmPortableImport(): Promise<string>;
  cancelPortableImport(): Promise<void>;
  /** Opens the file dialog and reads the chosen file as a dry run; `path` "" when cancelled.
   *  `timeZone` (IANA, "" the computer's) reads local times without an offset. */
  previewTrackerImport(timeZone: string): Promise<TrackerImportPreview>;
  /** Reads the pending file again with the user's zone, date order ("day-first",
   *  "month-first" or "") and a role per column (empty to recognise the header). */
  reviewTrackerImport(timeZone: string, dateOrder: string, mapping: string[]): Promise<TrackerImportPreview>;
  confirmTrackerImport(): Promise<string>;
  cancelTrackerImport(): Promise<void>;
  /** All entries as CSV; empty when the user cancelled the save dialog. */
  exportCSV(): Promise<string>;

  /** The period's entries as CSV: the saved file's path, empty when the user cancelled. */
  exportReportCSV(projectId: string, from: string, to: string): Promise<string>;
  /** A PDF report as base64 text. */
  previewPDF(projectId: string, from: string, to: string): Promise<string>;
  customizedPDF(projectId: string, from: string, to: string, options: ReportOptions): Promise<string>;
  /** The saved file's path; empty when the user cancelled the save dialog. */
  savePDF(base64: string): Promise<string>;
  /** Null when the user cancelled the file dialog. */
  chooseReportLogo(): Promise<ReportLogo | null>;
  /** Hands a web address to the system browser; rejects when the desktop could not. */
  openWebAddress(url: string): Promise<void>;
}

/** Length of the "recent entries" list the main window keeps. */
export const RECENT_ENTRIES_LIMIT = 500;

/** The current time as RFC 3339 UTC text with milliseconds. */
export function nowRFC3339(): string {
  return new Date().toISOString();
}

/** Outside the desktop app a web address opens in a new browsing context of its own. */
export function openInNewContext(url: string): void {
  globalThis.window.open(url, "_blank", "noopener,noreferrer");
}

/** One call of a service method, typed by the method table: its arguments in order, its result. */
export type ServiceCall = <M extends MethodName>(method: M, ...args: Methods[M]["args"]) => Promise<Methods[M]["result"]>;

/** The typed call over a transport. */
export function serviceCaller(bridge: Pick<Bridge, "call">): ServiceCall {
  return (method, ...args) => bridge.call(method, args);
}

/** Desktop mode: every operation is one service call. */
export function createServiceApi(bridge: Pick<Bridge, "call">): Api {
  const call = serviceCaller(bridge);
  const none = async <M extends MethodName>(method: M, ...args: Methods[M]["args"]) => {
    await call(method, ...args);
  };
  return {
    desktop: true,
    projects: async (includeArchived = false) => (await call("ListProjects", includeArchived)) ?? [],
    saveProject: (p) =>
      call("SaveProject", {
        id: p.id ?? "",
        name: p.name,
        description: p.description ?? "",
        rateCents: p.rateCents ?? null,
        archived: false,
        createdAt: p.createdAt || nowRFC3339(),
        hours: 0,
        valueCents: 0,
      }),
    archiveProject: (id, archived) => none("SetProjectArchived", id, archived),
    deleteProject: (id) => none("DeleteProject", id),

    entries: async (projectId = "") =>
      (await call("ListEntries", projectId, RECENT_ENTRIES_LIMIT)) ?? [],
    entryPage: async ({ projectId, search, from, to, page, pageSize }) => {
      const result = await call("ListEntriesPage", projectId, search, from, to, page, pageSize);
      return {
        items: result?.items ?? [],
        total: result?.total ?? 0,
        page: result?.page ?? page,
        pageSize: result?.pageSize ?? pageSize,
      };
    },
    reportEntries: async (projectId, from, to) =>
      (await call("GetReportEntries", projectId, from, to)) ?? [],
    reportSummary: (projectId, from, to) => call("GetReportSummary", projectId, from, to),
    reportPage: async (projectId, from, to, cursor, limit) => {
      const result = await call("GetReportPage", projectId, from, to, cursor, limit);
      return { items: result?.items ?? [], nextCursor: result?.nextCursor ?? "" };
    },
    chartSeries: (startAt, endAt, bucket) => call("GetChartSeries", startAt, endAt, bucket),
    roundingRules: () => call("GetRoundingRules"),
    setRoundingRule: (projectId, rule) => call("SetRoundingRule", projectId, rule),
    saveEntry: (entry) => call("SaveEntry", entry),
    deleteEntry: (id) => none("DeleteEntry", id),
    entryHistory: async (entryId) => (await call("ListEntryHistory", entryId)) ?? [],
    deletedEntries: async () => (await call("ListDeletedEntries")) ?? [],
    restoreDeletedEntry: (entryId) => call("RestoreDeletedEntry", entryId),
    weekTimesheet: (weekStart) => call("GetWeekTimesheet", weekStart),
    dayTimeline: (dayStart, dayEnd) => call("GetDayTimeline", dayStart, dayEnd),

    timer: async () => (await call("GetActiveTimer")) ?? null,
    start: (projectId, description) => call("StartTimer", projectId, description),
    pause: () => call("PauseTimer"),
    resume: () => call("ResumeTimer"),
    stop: (description) => call("StopTimer", description),
    timersElsewhere: async () => (await call("GetTimersElsewhere")) ?? [],

    settings: () => call("GetSettings"),
    updateSettings: (s) => none("UpdateSettings", s.currency, s.globalRateCents),

    syncStatus: () => call("GetSyncStatus"),
    setSyncFolder: (folder, deviceName) => none("SetSyncFolder", folder, deviceName),
    syncNow: () => call("SyncNow"),
    syncConflicts: async () => (await call("ListSyncConflicts")) ?? [],
    resolveSyncConflict: (id, choice) => none("ResolveSyncConflict", id, choice),
    chooseSyncFolder: async () => (await call("ChooseSyncFolder"))?.path ?? "",

    awaySettings: () => call("GetAwaySettings"),
    updateAwaySettings: (s) => call("UpdateAwaySettings", s.awayMinutes, s.longRunHours),
    reminder: () => call("GetReminder"),
    updateReminder: (r) => call("UpdateReminder", r),
    pendingAway: async () => (await call("GetPendingAway")) ?? null,
    keepAway: (spanId) => none("KeepAwayTime", spanId),
    removeAway: (spanId) => call("RemoveAwayTime", spanId),
    stopAtAway: (spanId) => call("StopAtAwayStart", spanId),

    showFloatingTimer: () => none("ShowFloatingTimer"),
    hideFloatingTimer: () => none("HideFloatingTimer"),
    logTimerSelection: (projectId, activeProjects, startPending) =>
      none("LogTimerSelection", projectId, activeProjects, startPending),

    backup: () => call("CreateBackup"),
    backups: async () => (await call("ListBackups")) ?? [],
    previewRestore: (backupId) => call("PreviewBackupRestore", backupId),
    restoreBackup: async (backupId) => (await call("RestoreBackup", backupId)) ?? "",

    exportPortable: async () => (await call("ExportPortable")) ?? "",
    previewPortableImport: async () => (await call("PreviewPortableImport")) ?? null,
    confirmPortableImport: async () => (await call("ConfirmPortableImport")) ?? "",
    cancelPortableImport: () => none("CancelPortableImport"),
    previewTrackerImport: (timeZone) => call("PreviewTrackerImport", timeZone),
    reviewTrackerImport: (timeZone, dateOrder, mapping) =>
      call("ReviewTrackerImport", timeZone, dateOrder, mapping),
    confirmTrackerImport: async () => (await call("ConfirmTrackerImport")) ?? "",
    cancelTrackerImport: () => none("CancelTrackerImport"),
    exportCSV: async () => (await call("ExportCSV")) ?? "",

    exportReportCSV: async (projectId, from, to) =>
      (await call("ExportReportCSV", projectId, from, to)) ?? "",
    previewPDF: async (projectId, from, to) => (await call("PreviewPDF", projectId, from, to)) ?? "",
    customizedPDF: async (projectId, from, to, options) =>
      (await call("PreviewCustomizedPDF", projectId, from, to, options)) ?? "",
    savePDF: async (base64) => (await call("SavePDF", base64)) ?? "",
    chooseReportLogo: async () => (await call("ChooseReportLogo")) ?? null,
    openWebAddress: (url) => none("BrowserOpenURL", url),
  };
}

/** The texts preview mode answers with where only the desktop app can help. */
export const PREVIEW_TEXTS = {
  csv: "Open the desktop app to save a CSV file.",
  previewPDF: "Open the desktop app to preview a PDF.",
  savePDF: "Open the desktop app to save a PDF.",
  logo: "Open the desktop app to choose a logo.",
  exportBackup: "Open the desktop app to export a backup.",
  importBackup: "Open the desktop app to import a backup.",
  fullBackup: "Open the desktop app to save a full backup.",
  restore: "Open the desktop app to restore a backup.",
  trackerImport: "Open the desktop app to import from another tracker.",
  popOut: "Open the desktop app to use the pop-out timer.",
  sync: "Open the desktop app to sync between computers.",
} as const;

/** Sync as preview mode shows it: off, on no computer. */
export const SYNC_OFF: SyncStatus = {
  enabled: false,
  folder: "",
  deviceId: "",
  deviceName: "",
  lastSyncAt: null,
  devices: [],
  conflicts: 0,
  problem: "",
};

/** Preview mode: everything answered from the in-memory store. */
export function createPreviewApi(store: PreviewStore = new PreviewStore()): Api {
  return {
    desktop: false,
    projects: async (includeArchived = false) => store.projects(includeArchived),
    saveProject: async (p) => store.saveProject(p),
    archiveProject: async (id, archived) => store.archiveProject(id, archived),
    deleteProject: async (id) => store.deleteProject(id),

    entries: async (projectId = "") => store.entries(projectId),
    entryPage: async ({ projectId, search, from, to, page, pageSize }) =>
      store.entryPage(projectId, search, from, to, page, pageSize),
    reportEntries: async (projectId, from, to) => store.reportEntries(projectId, from, to),
    reportSummary: async (projectId, from, to) => store.reportSummary(projectId, from, to),
    reportPage: async (projectId, from, to, cursor, limit) => store.reportPage(projectId, from, to, cursor, limit),
    chartSeries: async (startAt, endAt, bucket) => store.chartSeries(startAt, endAt, bucket),
    roundingRules: async () => store.roundingRules(),
    setRoundingRule: async (projectId, rule) => store.setRoundingRule(projectId, rule),
    saveEntry: async (entry) => store.saveEntry(entry),
    deleteEntry: async (id) => store.deleteEntry(id),
    entryHistory: async (entryId) => store.entryHistory(entryId),
    deletedEntries: async () => store.deletedEntries(),
    restoreDeletedEntry: async (entryId) => store.restoreDeletedEntry(entryId),
    weekTimesheet: async (weekStart) => previewWeek((p, f, t) => store.reportEntries(p, f, t), weekStart),
    dayTimeline: async (dayStart, dayEnd) => previewTimeline((p, f, t) => store.reportEntries(p, f, t), dayStart, dayEnd),

    timer: async () => store.timer(),
    start: async (projectId, description) => store.start(projectId, description),
    pause: async () => store.pause(),
    resume: async () => store.resume(),
    stop: async (description) => store.stop(description),
    // The preview is one computer: nothing runs elsewhere.
    timersElsewhere: async () => [],

    settings: async () => store.settings(),
    updateSettings: async (s) => store.updateSettings(s),

    syncStatus: async () => ({ ...SYNC_OFF }),
    setSyncFolder: async () => {
      throw new Error(PREVIEW_TEXTS.sync);
    },
    syncNow: async () => {
      throw new Error(PREVIEW_TEXTS.sync);
    },
    syncConflicts: async () => [],
    resolveSyncConflict: async () => {
      throw new Error(PREVIEW_TEXTS.sync);
    },
    chooseSyncFolder: async () => {
      throw new Error(PREVIEW_TEXTS.sync);
    },

    awaySettings: async () => store.awaySettings(),
    updateAwaySettings: async (s) => store.updateAwaySettings(s),
    reminder: async () => store.reminder(),
    updateReminder: async (r) => store.updateReminder(r),
    pendingAway: async () => store.pendingAway(),
    keepAway: async (spanId) => store.keepAway(spanId),
    removeAway: async (spanId) => store.removeAway(spanId),
    stopAtAway: async (spanId) => store.stopAtAway(spanId),

    showFloatingTimer: async () => {},
    hideFloatingTimer: async () => {},
    logTimerSelection: async () => {},

    backup: async () => PREVIEW_TEXTS.fullBackup,
    backups: async () => [],
    previewRestore: async () => {
      throw new Error(PREVIEW_TEXTS.restore);
    },
    restoreBackup: async () => {
      throw new Error(PREVIEW_TEXTS.restore);
    },

    exportPortable: async () => PREVIEW_TEXTS.exportBackup,
    previewPortableImport: async () => null,
    confirmPortableImport: async () => PREVIEW_TEXTS.importBackup,
    cancelPortableImport: async () => {},
    previewTrackerImport: async () => {
      throw new Error(PREVIEW_TEXTS.trackerImport);
    },
    reviewTrackerImport: async () => {
      throw new Error(PREVIEW_TEXTS.trackerImport);
    },
    confirmTrackerImport: async () => {
      throw new Error(PREVIEW_TEXTS.trackerImport);
    },
    cancelTrackerImport: async () => {},
    exportCSV: async () => PREVIEW_TEXTS.csv,

    exportReportCSV: async () => PREVIEW_TEXTS.csv,
    previewPDF: async () => {
      throw new Error(PREVIEW_TEXTS.previewPDF);
    },
    customizedPDF: async () => {
      throw new Error(PREVIEW_TEXTS.previewPDF);
    },
    savePDF: async () => {
      throw new Error(PREVIEW_TEXTS.savePDF);
    },
    chooseReportLogo: async () => {
      throw new Error(PREVIEW_TEXTS.logo);
    },
    openWebAddress: async (url) => openInNewContext(url),
  };
}

/** Picks the data layer for this page: the service when a host announced itself, else preview. */
export function createApi(bridge: Bridge | null = getBridge()): Api {
  return bridge ? createServiceApi(bridge) : createPreviewApi();
}
