// Records exchanged with the service, with the service's JSON keys.

export interface Settings {
  currency: string;
  globalRateCents: number;
}

export interface Project {
  id: string;
  name: string;
  description: string;
  /** The project's own hourly rate in cents; null = the global rate applies. */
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

export interface EntryPage {
  items: Entry[];
  total: number;
  page: number;
  pageSize: number;
}

/** Texts, payment details and logo of a customised PDF report. */
export interface ReportOptions {
  paymentDetails: string;
  paymentUrl: string;
  paymentLabel: string;
  title: string;
  brandName: string;
  preparedBy: string;
  logoBase64: string;
}

/** A chosen logo image. */
export interface ReportLogo {
  name: string;
  base64: string;
  mimeType: string;
}

/** One listed snapshot backup. */
export interface BackupInfo {
  id: string;
  createdAt: string;
  sizeBytes: number;
  kind: "Manual" | "Automatic" | "Before restore" | "Before import" | string;
}

/** Summary of a snapshot chosen for restore. */
export interface RestorePreview {
  backupId: string;
  projectCount: number;
  entryCount: number;
  restoresActiveTimer: boolean;
  currentTimerRunning: boolean;
}

/** Summary of a portable backup chosen for import. */
export interface ImportPreview {
  hasBackup: boolean;
  projectCount: number;
  entryCount: number;
  globalRateCents: number;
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

/** The away-time guard's thresholds; 0 turns either one off. */
export interface AwaySettings {
  awayMinutes: number;
  longRunHours: number;
}

/** A stretch of the running timer that the user may not have worked. */
export interface AwaySpan {
  id: string;
  /** "away": idle or asleep from startedAt to endedAt; "long": the timer passed the
   *  long-running threshold at startedAt (endedAt is empty; the stretch lasts until now). */
  kind: "away" | "long";
  startedAt: string;
  endedAt: string;
  timerStartedAt: string;
}
