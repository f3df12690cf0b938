// The service's records and methods as the pages see them. Generated from the method
// table and the records' field lists (src/bridge/contract_ts.cpp); do not edit. The
// bridge's contract test fails when this file differs from what the table gives;
// HOURBEACON_WRITE_CONTRACT=1 ctest --preset dev -R Contract. rewrites it.

export interface Settings {
  currency: string;
  globalRateCents: number;
}

export interface Project {
  id: string;
  name: string;
  description: string;
  rateCents: number | null;
  archived: boolean;
  createdAt: string;
  hours: number;
  valueCents: number;
}

export interface Entry {
  id: string;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
  endedAt: string;
  durationSeconds: number;
  rateCents: number;
  valueCents: number;
}

export interface Timer {
  paused: boolean;
  segmentStartedAt: string;
  elapsedSeconds: number;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
  rateCents: number;
}

export interface EntryPage {
  items: Entry[];
  total: number;
  page: number;
  pageSize: number;
}

export interface BackupInfo {
  id: string;
  createdAt: string;
  sizeBytes: number;
  kind: string;
}

export interface ReportOptions {
  paymentDetails: string;
  paymentUrl: string;
  paymentLabel: string;
  title: string;
  brandName: string;
  preparedBy: string;
  logoBase64: string;
}

export interface ReportLogo {
  name: string;
  base64: string;
  mimeType: string;
}

export interface RestorePreview {
  backupId: string;
  projectCount: number;
  entryCount: number;
  restoresActiveTimer: boolean;
  currentTimerRunning: boolean;
}

export interface ImportPreview {
  hasBackup: boolean;
  projectCount: number;
  entryCount: number;
  globalRateCents: number;
}

export interface ImportProblem {
  line: number;
  reason: string;
}

export interface TrackerImportPreview {
  path: string;
  layout: string;
  timeZone: string;
  entries: number;
  newProjects: number;
  newProjectNames: string[];
  duplicates: number;
  problems: ImportProblem[];
  problemCount: number;
  columns: string[];
  mapping: string[];
  dateOrderAmbiguous: boolean;
  dateOrder: string;
}

export interface AwaySettings {
  awayMinutes: number;
  longRunHours: number;
}

export interface AwaySpan {
  id: string;
  kind: string;
  startedAt: string;
  endedAt: string;
  timerStartedAt: string;
}

export interface Reminder {
  enabled: boolean;
  time: string;
  weekdays: number;
}

export interface WeekRow {
  projectId: string;
  projectName: string;
  daySeconds: number[];
  dayValueCents: number[];
  dayEntries: number[];
  seconds: number;
  valueCents: number;
}

export interface WeekTimesheet {
  weekStart: string;
  dayStarts: string[];
  rows: WeekRow[];
  daySeconds: number[];
  dayValueCents: number[];
  seconds: number;
  valueCents: number;
}

export interface TimelineBlock {
  kind: string;
  entryId: string;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
  endedAt: string;
  durationSeconds: number;
  overlaps: boolean;
}

export interface DayTimeline {
  dayStart: string;
  dayEnd: string;
  blocks: TimelineBlock[];
  trackedSeconds: number;
  untrackedSeconds: number;
}

export interface ChartAmount {
  project: number;
  seconds: number;
  valueCents: number;
}

export interface ChartBucket {
  startAt: string;
  endAt: string;
  projects: ChartAmount[];
}

export interface ChartProject {
  projectId: string;
  projectName: string;
  seconds: number;
  valueCents: number;
}

export interface ChartSeries {
  bucket: string;
  startAt: string;
  endAt: string;
  buckets: ChartBucket[];
  projects: ChartProject[];
}

export interface ReportEntry {
  id: string;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
  endedAt: string;
  durationSeconds: number;
  rateCents: number;
  valueCents: number;
  billedDurationSeconds: number;
  billedValueCents: number;
}

export interface ReportSummary {
  entries: number;
  durationSeconds: number;
  valueCents: number;
  billedDurationSeconds: number;
  billedValueCents: number;
  rounded: boolean;
}

export interface ReportPage {
  items: ReportEntry[];
  nextCursor: string;
}

export interface RoundingRule {
  mode: string;
  minutes: number;
  per: string;
}

export interface ProjectRoundingRule {
  projectId: string;
  rule: RoundingRule;
}

export interface RoundingRules {
  default: RoundingRule;
  projects: ProjectRoundingRule[];
}

export interface EntryImage {
  id: string;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
  endedAt: string;
  rateCents: number;
}

export interface EntryChange {
  at: string;
  kind: string;
  cause: string;
  before: EntryImage | null;
  after: EntryImage | null;
}

export interface DeletedEntry {
  deletedAt: string;
  cause: string;
  entry: EntryImage;
}

export interface SyncDevice {
  deviceId: string;
  deviceName: string;
  lastSeenAt: string | null;
}

export interface SyncStatus {
  enabled: boolean;
  folder: string;
  deviceId: string;
  deviceName: string;
  lastSyncAt: string | null;
  devices: SyncDevice[];
  conflicts: number;
  problem: string;
}

export interface SyncResult {
  written: number;
  applied: number;
  conflicts: number;
}

export interface SyncRecordImage {
  id: string;
  projectId: string;
  projectName: string;
  name: string;
  description: string;
  startedAt: string;
  endedAt: string;
  rateCents: number | null;
  archived: boolean;
}

export interface SyncConflict {
  id: string;
  kind: string;
  entity: string;
  recordId: string;
  keptFrom: string;
  otherFrom: string;
  keptAt: string;
  otherAt: string;
  kept: SyncRecordImage | null;
  other: SyncRecordImage | null;
  detectedAt: string;
}

export interface ChosenFolder {
  path: string;
}

export interface TimerElsewhere {
  deviceId: string;
  deviceName: string;
  paused: boolean;
  segmentStartedAt: string;
  elapsedSeconds: number;
  projectId: string;
  projectName: string;
  description: string;
  startedAt: string;
}

/** Every method the service answers: its positional arguments and its result. */
export interface Methods {
  BrowserOpenURL: { args: [string]; result: null };
  CancelPortableImport: { args: []; result: null };
  CancelTrackerImport: { args: []; result: null };
  ChooseReportLogo: { args: []; result: ReportLogo | null };
  ChooseSyncFolder: { args: []; result: ChosenFolder };
  ConfirmPortableImport: { args: []; result: string };
  ConfirmTrackerImport: { args: []; result: string };
  CreateBackup: { args: []; result: string };
  DeleteEntry: { args: [string]; result: null };
  DeleteProject: { args: [string]; result: null };
  ExportCSV: { args: []; result: string };
  ExportPortable: { args: []; result: string };
  ExportReportCSV: { args: [string, string, string]; result: string };
  GetActiveTimer: { args: []; result: Timer | null };
  GetAwaySettings: { args: []; result: AwaySettings };
  GetChartSeries: { args: [string, string, string]; result: ChartSeries };
  GetDayTimeline: { args: [string, string]; result: DayTimeline };
  GetPendingAway: { args: []; result: AwaySpan | null };
  GetReminder: { args: []; result: Reminder };
  GetReportEntries: { args: [string, string, string]; result: ReportEntry[] };
  GetReportPage: { args: [string, string, string, string, number]; result: ReportPage };
  GetReportSummary: { args: [string, string, string]; result: ReportSummary };
  GetRoundingRules: { args: []; result: RoundingRules };
  GetSettings: { args: []; result: Settings };
  GetSyncStatus: { args: []; result: SyncStatus };
  GetTimersElsewhere: { args: []; result: TimerElsewhere[] };
  GetWeekTimesheet: { args: [string]; result: WeekTimesheet };
  HideFloatingTimer: { args: []; result: null };
  KeepAwayTime: { args: [string]; result: null };
  ListBackups: { args: []; result: BackupInfo[] };
  ListDeletedEntries: { args: []; result: DeletedEntry[] };
  ListEntries: { args: [string, number]; result: Entry[] };
  ListEntriesPage: { args: [string, string, string, string, number, number]; result: EntryPage };
  ListEntryHistory: { args: [string]; result: EntryChange[] };
  ListProjects: { args: [boolean]; result: Project[] };
  ListSyncConflicts: { args: []; result: SyncConflict[] };
  LogTimerSelection: { args: [string, number, boolean]; result: null };
  PauseTimer: { args: []; result: Timer };
  PreviewBackupRestore: { args: [string]; result: RestorePreview };
  PreviewCustomizedPDF: { args: [string, string, string, ReportOptions]; result: string };
  PreviewPDF: { args: [string, string, string]; result: string };
  PreviewPortableImport: { args: []; result: ImportPreview };
  PreviewTrackerImport: { args: [string]; result: TrackerImportPreview };
  RemoveAwayTime: { args: [string]; result: Timer };
  ResolveSyncConflict: { args: [string, string]; result: null };
  RestoreBackup: { args: [string]; result: string };
  RestoreDeletedEntry: { args: [string]; result: Entry };
  ResumeTimer: { args: []; result: Timer };
  ReviewTrackerImport: { args: [string, string, string[]]; result: TrackerImportPreview };
  SaveEntry: { args: [Entry]; result: Entry };
  SavePDF: { args: [string]; result: string };
  SaveProject: { args: [Project]; result: Project };
  SetProjectArchived: { args: [string, boolean]; result: null };
  SetRoundingRule: { args: [string, RoundingRule | null]; result: RoundingRules };
  SetSyncFolder: { args: [string, string]; result: null };
  ShowFloatingTimer: { args: []; result: null };
  StartTimer: { args: [string, string]; result: Timer };
  StopAtAwayStart: { args: [string]; result: Entry };
  StopTimer: { args: [string]; result: Entry };
  SyncNow: { args: []; result: SyncResult };
  ToggleTimer: { args: []; result: Timer };
  UpdateAwaySettings: { args: [number, number]; result: AwaySettings };
  UpdateReminder: { args: [Reminder]; result: Reminder };
  UpdateSettings: { args: [string, number]; result: null };
}
