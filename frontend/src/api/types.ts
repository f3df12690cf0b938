// Records exchanged with the service, with the service's JSON keys: the records are generated
// from the service's field lists (contract.gen.ts); the shapes below are the pages' own.

import type { Settings } from "./contract.gen";

export type {
  AwaySettings,
  AwaySpan,
  BackupInfo,
  DayTimeline,
  DeletedEntry,
  EntryChange,
  EntryImage,
  ChartAmount,
  ChartBucket,
  ChartProject,
  ChartSeries,
  Entry,
  EntryPage,
  ImportPreview,
  ImportProblem,
  Project,
  ReportLogo,
  ReportEntry,
  ReportPage,
  ReportSummary,
  ReportOptions,
  Reminder,
  RestorePreview,
  RoundingRule,
  RoundingRules,
  Settings,
  SyncConflict,
  SyncDevice,
  SyncRecordImage,
  SyncResult,
  SyncStatus,
  TimelineBlock,
  Timer,
  TimerElsewhere,
  TrackerImportPreview,
  WeekRow,
  WeekTimesheet,
} from "./contract.gen";
/** What one page of the entries page asks for; only the transport spreads it into
 *  ListEntriesPage's positional arguments. */
export interface EntryFilter {
  /** A project id, or "" for all projects. */
  projectId: string;
  search: string;
  /** RFC 3339 instants, or "" for no bound. */
  from: string;
  to: string;
  /** From 1. */
  page: number;
  pageSize: number;
}

/** What a page hands to `saveProject`; the data layer fills in the rest. */
export interface ProjectInput {
  id?: string;
  name: string;
  description?: string;
  rateCents?: number | null;
  createdAt?: string;
  hours?: number;
  valueCents?: number;
}

export const DEFAULT_SETTINGS: Settings = { currency: "USD", globalRateCents: 7500 };
