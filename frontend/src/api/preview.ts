// Preview mode's in-memory data layer: sample data,
// project and entry bookkeeping and a timer simulation. Nothing is written anywhere; a
// reload of the page starts from the sample data again.

import { serviceError, type ErrorKind } from "../bridge";
import { bucketBounds, weekStart, type ChartBucketKind } from "../lib/charts";
import { valueCents } from "../lib/money";
import { anyRounded, billEntries, NO_ROUNDING_RULES, ROUNDING_MINUTES, ROUNDING_MODES, ROUNDING_PER } from "../lib/rounding";
import { utf8Bytes } from "../lib/text-limits";
import { LIMITS, MESSAGES } from "./messages";
import type {
  AwaySettings,
  AwaySpan,
  ChartSeries,
  DeletedEntry,
  Entry,
  EntryChange,
  EntryImage,
  EntryPage,
  Project,
  ProjectInput,
  Reminder,
  ReportEntry,
  ReportPage,
  ReportSummary,
  RoundingRule,
  RoundingRules,
  Settings,
  Timer,
} from "./types";

interface Interval {
  start: number; // ms since the epoch
  end: number;
}

function randomUUID(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  const bytes = new Uint8Array(16);
  if (c && typeof c.getRandomValues === "function") c.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The three sample projects shown in preview mode, created "now". */
export function sampleProjects(createdAt: string): Project[] {
  return [
    {
      id: "p-1",
      name: "Website redesign",
      description: "New marketing site for a local bakery.",
      rateCents: 9500,
      archived: false,
      createdAt,
      hours: 18.5,
      valueCents: 175750,
    },
    {
      id: "p-2",
      name: "Brand guidelines",
      description: "Logo, colours and type rules for a studio.",
      rateCents: null,
      archived: false,
      createdAt,
      hours: 12.25,
      valueCents: 91875,
    },
    {
      id: "p-3",
      name: "Client support",
      description: "Monthly maintenance and small fixes.",
      rateCents: null,
      archived: false,
      createdAt,
      hours: 7.75,
      valueCents: 58125,
    },
  ];
}

const wholeSeconds = (ms: number) => Math.max(0, Math.floor(ms / 1000));
const copy = <T>(value: T): T => structuredClone(value);

/** How long the first preview timer runs before it meets its simulated absence. */
export const PREVIEW_AWAY_AFTER_MS = 3_000;

/** What the service answers when a project save meets another project's name: SQLite's own
 *  uniqueness text under the operation's name, with the kind and field the pages route by. */
export const PREVIEW_NAME_TAKEN = "save project: UNIQUE constraint failed: projects.name";

/** A refusal as the service sends it: its text, its kind and, when it is about one field of
 *  the record or the arguments, that field's JSON key. */
function refuse(message: string, kind: ErrorKind, field?: string): Error {
  return serviceError(message, kind, field);
}

/** Leading and trailing white space dropped, as the service trims names and descriptions. */
const trimmed = (text: string | undefined) => (text ?? "").trim();

/** The service's ASCII-only letter case folding of names (SQLite's NOCASE). */
const foldCase = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** Refuses a rate below 0 or above the ceiling, naming the field it came in. */
function checkRate(rateCents: number, field: string): void {
  if (rateCents < 0) throw refuse(MESSAGES.rateNegative, "invalid", field);
  if (rateCents > LIMITS.rateCents) throw refuse(MESSAGES.rateTooHigh, "invalid", field);
}

/** Refuses a description longer than the service stores. */
function checkDescription(description: string): void {
  if (utf8Bytes(description) > LIMITS.descriptionBytes) throw refuse(MESSAGES.descriptionTooLong, "invalid", "description");
}

/** Parses an instant; NaN when it is not one. */
function instant(text: string | undefined): number {
  if (!text) return NaN;
  return Date.parse(text);
}

/** An entry's fields as the history shows them. */
function imageOf(e: Entry): EntryImage {
  const { id, projectId, projectName, description, startedAt, endedAt, rateCents } = e;
  return { id, projectId, projectName, description, startedAt, endedAt, rateCents };
}

const DELETED_LIST_MS = 30 * 24 * 3600 * 1000;

export class PreviewStore {
  private projectList: Project[];
  private entryList: Entry[] = [];
  /** Each entry's changes, oldest first, as the service's record of changes keeps them. */
  private changes = new Map<string, EntryChange[]>();
  private timerState: Timer | null = null;
  private intervals: Interval[] = [];
  private settingsValue: Settings = { currency: "USD", globalRateCents: 7500 };

  constructor(private readonly now: () => number = () => Date.now()) {
    this.projectList = sampleProjects(new Date(this.now()).toISOString());
  }

  private iso(ms: number = this.now()): string {
    return new Date(ms).toISOString();
  }

  // ---- projects -------------------------------------------------------------

  projects(includeArchived = false): Project[] {
    return copy(this.projectList.filter((p) => includeArchived || !p.archived));
  }

  saveProject(input: ProjectInput): Project {
    const name = trimmed(input.name);
    const description = trimmed(input.description);
    if (name === "") throw refuse(MESSAGES.enterProjectName, "invalid", "name");
    if (utf8Bytes(name) > LIMITS.nameBytes) throw refuse(MESSAGES.nameOrDescriptionTooLong, "invalid", "name");
    if (utf8Bytes(description) > LIMITS.descriptionBytes)
      throw refuse(MESSAGES.nameOrDescriptionTooLong, "invalid", "description");
    const rateCents = input.rateCents ?? null;
    if (rateCents !== null) checkRate(rateCents, "rateCents");
    const id = input.id || randomUUID();
    if (this.projectList.some((p) => p.id !== id && foldCase(p.name) === foldCase(name)))
      throw refuse(PREVIEW_NAME_TAKEN, "conflict", "name");
    const existing = this.projectList.find((p) => p.id === id);
    const project: Project = {
      id,
      name,
      description,
      rateCents,
      // Saving edits a project's texts and rate; archiving has its own call.
      archived: existing?.archived ?? false,
      createdAt: existing?.createdAt || input.createdAt || this.iso(),
      hours: input.hours ?? 0,
      valueCents: input.valueCents ?? 0,
    };
    this.projectList = [project, ...this.projectList.filter((p) => p.id !== project.id)];
    return copy(project);
  }

  /** Whether the timer runs (or is paused) on the project. */
  private timesProject(id: string): boolean {
    return this.timerState?.projectId === id;
  }

  archiveProject(id: string, archived: boolean): void {
    if (archived && this.timesProject(id)) throw refuse(MESSAGES.stopTimerBeforeArchiving, "conflict");
    for (const p of this.projectList) if (p.id === id) p.archived = archived;
  }

  deleteProject(id: string): void {
    if (this.timesProject(id)) throw refuse(MESSAGES.stopTimerBeforeDeleting, "conflict");
    this.projectList = this.projectList.filter((p) => p.id !== id);
    for (const e of this.entryList) if (e.projectId === id) this.recordChange("deleted", "hand", e, null);
    this.entryList = this.entryList.filter((e) => e.projectId !== id);
    this.rules = { ...this.rules, projects: this.rules.projects.filter((p) => p.projectId !== id) };
  }

  // ---- rounding rules ---------------------------------------------------------

  private rules: RoundingRules = NO_ROUNDING_RULES;

  roundingRules(): RoundingRules {
    const byName = (id: string) => this.projectList.find((p) => p.id === id)?.name.toLowerCase() ?? "";
    const projects = this.rules.projects
      .filter((p) => this.projectList.some((q) => q.id === p.projectId))
      .sort((a, b) => byName(a.projectId).localeCompare(byName(b.projectId)));
    return copy({ default: this.rules.default, projects });
  }

  /** The service's checks in its order: a default cannot be dropped, then the rule's fields,
   *  then the project. */
  setRoundingRule(projectId: string, rule: RoundingRule | null): RoundingRules {
    if (rule === null && projectId === "") throw refuse(MESSAGES.roundingDefaultRequired, "invalid", "rule");
    if (rule !== null) {
      if (!(ROUNDING_MODES as readonly string[]).includes(rule.mode)) throw refuse(MESSAGES.roundingMode, "invalid", "mode");
      if (!(ROUNDING_MINUTES as readonly number[]).includes(rule.minutes))
        throw refuse(MESSAGES.roundingMinutes, "invalid", "minutes");
      if (!(ROUNDING_PER as readonly string[]).includes(rule.per)) throw refuse(MESSAGES.roundingPer, "invalid", "per");
    }
    if (projectId !== "" && !this.projectList.some((p) => p.id === projectId))
      throw refuse(MESSAGES.roundingProjectNotFound, "notFound", "projectId");
    const others = this.rules.projects.filter((p) => p.projectId !== projectId);
    if (projectId === "") this.rules = { default: { ...rule! }, projects: others };
    else this.rules = { ...this.rules, projects: rule ? [...others, { projectId, rule: { ...rule } }] : others };
    return this.roundingRules();
  }

  // ---- entries --------------------------------------------------------------

  entries(projectId = ""): Entry[] {
    return copy(this.entryList.filter((e) => !projectId || e.projectId === projectId));
  }

  private filtered(projectId: string, search: string, from: string, to: string): Entry[] {
    const needle = search.toLowerCase();
    const fromMs = instant(from);
    const toMs = instant(to);
    return this.entryList.filter((e) => {
      if (projectId && e.projectId !== projectId) return false;
      if (needle && !`${e.projectName} ${e.description}`.toLowerCase().includes(needle)) return false;
      if (from && !(instant(e.endedAt) > fromMs)) return false;
      if (to && !(instant(e.startedAt) < toMs)) return false;
      return true;
    });
  }

  entryPage(
    projectId: string,
    search: string,
    from: string,
    to: string,
    page: number,
    pageSize: number,
  ): EntryPage {
    const matches = this.filtered(projectId, search, from, to).sort((a, b) =>
      a.startedAt < b.startedAt ? 1 : a.startedAt > b.startedAt ? -1 : 0,
    );
    const first = Math.max(0, (page - 1) * pageSize);
    return { items: copy(matches.slice(first, first + pageSize)), total: matches.length, page, pageSize };
  }

  reportEntries(projectId: string, from: string, to: string): ReportEntry[] {
    const fromMs = instant(from);
    const toMs = instant(to);
    const clipped = this.filtered(projectId, "", from, to).map((e) => {
      let start = instant(e.startedAt);
      let end = instant(e.endedAt);
      if (from && fromMs > start) start = fromMs;
      if (to && toMs < end) end = toMs;
      const durationSeconds = wholeSeconds(end - start);
      return {
        ...e,
        startedAt: this.iso(start),
        endedAt: this.iso(end),
        durationSeconds,
        valueCents: valueCents(durationSeconds, e.rateCents),
      };
    });
    return billEntries(clipped, this.rules);
  }

  /** The report's totals, as the sums of its rows. */
  reportSummary(projectId: string, from: string, to: string): ReportSummary {
    const rows = this.reportEntries(projectId, from, to);
    const sum = (pick: (e: ReportEntry) => number) => rows.reduce((total, e) => total + pick(e), 0);
    return {
      entries: rows.length,
      durationSeconds: sum((e) => e.durationSeconds),
      valueCents: sum((e) => e.valueCents),
      billedDurationSeconds: sum((e) => e.billedDurationSeconds),
      billedValueCents: sum((e) => e.billedValueCents),
      rounded: anyRounded(this.rules, rows),
    };
  }

  /** A page of the report's rows; the cursor here is the number of rows before the page. */
  reportPage(projectId: string, from: string, to: string, cursor: string, limit: number): ReportPage {
    if (!Number.isInteger(limit) || limit < 1 || limit > 1000) throw refuse(MESSAGES.reportPageSize, "invalid", "limit");
    if (cursor !== "" && !/^[0-9]+$/.test(cursor)) throw refuse(MESSAGES.reportCursor, "invalid", "cursor");
    const rows = this.reportEntries(projectId, from, to);
    const first = cursor === "" ? 0 : Number(cursor);
    const end = first + limit;
    return { items: rows.slice(first, end), nextCursor: end < rows.length ? String(end) : "" };
  }

  /** Each project's time per local day or week, every bucket counted as a report of that
   *  bucket alone would count it; empty bounds: the weeks that hold entries. */
  chartSeries(startAt: string, endAt: string, bucket: string): ChartSeries {
    if (bucket !== "day" && bucket !== "week") throw refuse(MESSAGES.chooseChartBucket, "invalid", "bucket");
    const kind = bucket as ChartBucketKind;
    if (startAt === "" && endAt === "") {
      if (this.entryList.length === 0) return { bucket, startAt: "", endAt: "", buckets: [], projects: [] };
      const first = Math.min(...this.entryList.map((e) => instant(e.startedAt)));
      const last = Math.max(...this.entryList.map((e) => instant(e.endedAt)));
      const start = kind === "week" ? weekStart(new Date(first)) : new Date(first);
      return this.chartSeries(start.toISOString(), this.iso(last), bucket);
    }
    const from = instant(startAt);
    const to = instant(endAt);
    if (Number.isNaN(from) || Number.isNaN(to) || !(to > from)) throw refuse(MESSAGES.chooseValidRange, "invalid");
    const bounds = bucketBounds(startAt, endAt, kind);
    const sum = (entries: Entry[]) => {
      const byProject = new Map<string, { projectId: string; projectName: string; seconds: number; valueCents: number }>();
      for (const e of entries) {
        const p = byProject.get(e.projectId) ?? { projectId: e.projectId, projectName: e.projectName, seconds: 0, valueCents: 0 };
        p.seconds += e.durationSeconds;
        p.valueCents += e.valueCents;
        byProject.set(e.projectId, p);
      }
      return [...byProject.values()];
    };
    const projects = sum(this.reportEntries("", startAt, endAt)).sort(
      (a, b) => b.seconds - a.seconds || (a.projectName < b.projectName ? -1 : 1),
    );
    const order = projects.map((p) => p.projectId);
    const buckets = bounds.slice(0, -1).map((b, i) => {
      const amounts = sum(this.reportEntries("", b, bounds[i + 1])).filter((p) => p.seconds > 0 || p.valueCents !== 0);
      amounts.sort((x, y) => order.indexOf(x.projectId) - order.indexOf(y.projectId));
      return {
        startAt: b,
        endAt: bounds[i + 1],
        projects: amounts.map(({ projectId, seconds, valueCents }) => ({ project: order.indexOf(projectId), seconds, valueCents })),
      };
    });
    return { bucket, startAt: this.iso(from), endAt: this.iso(to), buckets, projects };
  }

  /** The service's checks in the service's order: the times, the description, the rate, and
   *  last the project, which must exist and not be archived. */
  saveEntry(input: Entry): Entry {
    const start = instant(input.startedAt);
    if (Number.isNaN(start)) throw refuse(MESSAGES.enterValidStart, "invalid", "startedAt");
    const end = instant(input.endedAt);
    if (Number.isNaN(end) || !(end > start)) throw refuse(MESSAGES.endAfterStart, "invalid", "endedAt");
    checkDescription(input.description);
    checkRate(input.rateCents, "rateCents");
    const project = this.projectList.find((p) => p.id === input.projectId && !p.archived);
    if (!project) throw refuse(MESSAGES.chooseActiveProject, "invalid", "projectId");
    const durationSeconds = wholeSeconds(end - start);
    const entry: Entry = {
      ...input,
      id: input.id || randomUUID(),
      projectName: project.name,
      description: trimmed(input.description),
      durationSeconds,
      valueCents: valueCents(durationSeconds, input.rateCents),
    };
    const before = this.entryList.find((e) => e.id === entry.id) ?? null;
    this.entryList = [entry, ...this.entryList.filter((e) => e.id !== entry.id)];
    this.recordChange(before ? "edited" : "created", "hand", before, entry);
    return copy(entry);
  }

  deleteEntry(id: string): void {
    const gone = this.entryList.find((e) => e.id === id);
    this.entryList = this.entryList.filter((e) => e.id !== id);
    if (gone) this.recordChange("deleted", "hand", gone, null);
  }

  // ---- entry history ----------------------------------------------------------

  /** Records one change; one that leaves the entry as it was records nothing. */
  private recordChange(kind: string, cause: string, before: Entry | null, after: Entry | null): void {
    const change: EntryChange = {
      at: this.iso(),
      kind,
      cause,
      before: before && imageOf(before),
      after: after && imageOf(after),
    };
    if (change.before && change.after && JSON.stringify(change.before) === JSON.stringify(change.after)) return;
    const id = (after ?? before)!.id;
    this.changes.set(id, [...(this.changes.get(id) ?? []), change]);
  }

  entryHistory(entryId: string): EntryChange[] {
    return copy([...(this.changes.get(entryId) ?? [])].reverse());
  }

  deletedEntries(): DeletedEntry[] {
    const since = this.now() - DELETED_LIST_MS;
    const out: DeletedEntry[] = [];
    for (const list of this.changes.values()) {
      const last = list[list.length - 1];
      if (last.kind !== "deleted" || !last.before || instant(last.at) < since) continue;
      out.push({ deletedAt: last.at, cause: last.cause, entry: last.before });
    }
    return copy(out.sort((a, b) => b.deletedAt.localeCompare(a.deletedAt)));
  }

  restoreDeletedEntry(entryId: string): Entry {
    if (this.entryList.some((e) => e.id === entryId)) throw refuse(MESSAGES.entryExistsAgain, "conflict");
    const list = this.changes.get(entryId) ?? [];
    const last = list[list.length - 1];
    if (!last || last.kind !== "deleted" || !last.before) throw refuse(MESSAGES.entryNotDeleted, "notFound");
    const project = this.projectList.find((p) => p.id === last.before!.projectId);
    if (!project) throw refuse(MESSAGES.entryProjectDeleted, "conflict");
    const image = last.before;
    const durationSeconds = wholeSeconds(instant(image.endedAt) - instant(image.startedAt));
    const entry: Entry = { ...image, projectName: project.name, durationSeconds, valueCents: valueCents(durationSeconds, image.rateCents) };
    this.entryList = [entry, ...this.entryList];
    this.recordChange("restored", "hand", null, entry);
    return copy(entry);
  }

  // ---- timer simulation -----------------------------------------------------

  timer(): Timer | null {
    return this.timerState ? copy(this.timerState) : null;
  }

  start(projectId: string, descriptionIn: string): Timer {
    const project = this.projectList.find((p) => p.id === projectId);
    if (!project) throw refuse(MESSAGES.projectNotFound, "notFound", "projectId");
    if (project.archived) throw refuse(MESSAGES.restoreBeforeTracking, "conflict", "projectId");
    const description = trimmed(descriptionIn);
    checkDescription(description);
    if (this.timerState) throw refuse(MESSAGES.timerAlreadyRunning, "conflict");
    const now = this.iso();
    this.timerState = {
      paused: false,
      segmentStartedAt: now,
      elapsedSeconds: 0,
      projectId: project.id,
      projectName: project.name,
      description,
      startedAt: now,
      rateCents: project.rateCents ?? this.settingsValue.globalRateCents,
    };
    this.intervals = [];
    return copy(this.timerState);
  }

  /** Closes the open interval of a running timer and adds it to the elapsed seconds. */
  private closeOpenInterval(t: Timer, end: number = this.now()): void {
    const start = instant(t.segmentStartedAt);
    this.intervals.push({ start, end });
    t.elapsedSeconds += wholeSeconds(end - start);
  }

  pause(): Timer {
    const t = this.timerState;
    if (!t) throw refuse(MESSAGES.noTimerToPause, "conflict");
    if (!t.paused) {
      this.closeOpenInterval(t);
      t.paused = true;
    }
    return copy(t);
  }

  resume(): Timer {
    const t = this.timerState;
    if (!t) throw refuse(MESSAGES.noPausedTimer, "conflict");
    if (t.paused) {
      t.paused = false;
      t.segmentStartedAt = this.iso();
    }
    return copy(t);
  }

  stop(descriptionIn: string, openEnd?: number, kind = "created", cause = "timer"): Entry | null {
    const t = this.timerState;
    if (!t) throw refuse(MESSAGES.noRunningTimer, "conflict");
    const description = trimmed(descriptionIn) || t.description;
    checkDescription(description);
    if (!t.paused && (openEnd === undefined || openEnd > instant(t.segmentStartedAt))) this.closeOpenInterval(t, openEnd);
    const made: Entry[] = this.intervals.map((iv) => {
      const durationSeconds = wholeSeconds(iv.end - iv.start);
      return {
        id: randomUUID(),
        projectId: t.projectId,
        projectName: t.projectName,
        description,
        startedAt: this.iso(iv.start),
        endedAt: this.iso(iv.end),
        durationSeconds,
        rateCents: t.rateCents,
        valueCents: valueCents(durationSeconds, t.rateCents),
      };
    });
    // Newest first, like every entry list of the service.
    this.entryList = [...[...made].reverse(), ...this.entryList];
    for (const e of made) this.recordChange(kind, cause, null, e);
    this.timerState = null;
    this.intervals = [];
    return made.length ? copy(made[made.length - 1]) : null;
  }

  // ---- settings -------------------------------------------------------------

  settings(): Settings {
    return copy(this.settingsValue);
  }

  updateSettings(settings: Settings): void {
    const currency = settings.currency.trim().toUpperCase();
    if (currency !== "USD") throw refuse(MESSAGES.currencyStaysUSD, "invalid", "currency");
    checkRate(settings.globalRateCents, "globalRateCents");
    this.settingsValue = { currency, globalRateCents: settings.globalRateCents };
  }

  // ---- away-time guard simulation ---------------------------------------------

  private awaySettingsValue: AwaySettings = { awayMinutes: 10, longRunHours: 10 };
  private awaySpan: AwaySpan | null = null;
  private awaySimulated = false;

  awaySettings(): AwaySettings {
    return copy(this.awaySettingsValue);
  }

  updateAwaySettings(settings: AwaySettings): AwaySettings {
    const { awayMinutes, longRunHours } = settings;
    if (!Number.isInteger(awayMinutes) || awayMinutes < 0 || awayMinutes > LIMITS.awayMinutes)
      throw refuse(MESSAGES.awayMinutesRange, "invalid", "awayMinutes");
    if (!Number.isInteger(longRunHours) || longRunHours < 0 || longRunHours > LIMITS.longRunHours)
      throw refuse(MESSAGES.longRunHoursRange, "invalid", "longRunHours");
    this.awaySettingsValue = { awayMinutes, longRunHours };
    return copy(this.awaySettingsValue);
  }

  private reminderValue: Reminder = { enabled: false, time: "09:30", weekdays: 0x1f };

  reminder(): Reminder {
    return copy(this.reminderValue);
  }

  updateReminder(reminder: Reminder): Reminder {
    const { enabled, time, weekdays } = reminder;
    const hhmm = /^([01]\d|2[0-3]):[0-5]\d$/;
    if (!hhmm.test(time)) throw refuse(MESSAGES.reminderTime, "invalid", "time");
    if (!Number.isInteger(weekdays) || weekdays < 0 || weekdays > 0x7f)
      throw refuse(MESSAGES.reminderWeekdays, "invalid", "weekdays");
    if (enabled && weekdays === 0) throw refuse(MESSAGES.reminderNoDay, "invalid", "weekdays");
    this.reminderValue = { enabled, time, weekdays };
    return copy(this.reminderValue);
  }

  /**
   * The first timer of a preview session meets one simulated absence once it has run a few
   * seconds: the timer moves 45 minutes into the past, and the user "was away" for 42 of them,
   * from 3 minutes after its start until a moment ago.
   */
  pendingAway(): AwaySpan | null {
    const t = this.timerState;
    if (!t || t.paused) return null;
    const openStart = instant(t.segmentStartedAt);
    if (!this.awaySimulated && this.awaySettingsValue.awayMinutes > 0 && this.now() - openStart >= PREVIEW_AWAY_AFTER_MS) {
      this.awaySimulated = true;
      const shift = 45 * 60_000;
      t.startedAt = this.iso(instant(t.startedAt) - shift);
      t.segmentStartedAt = this.iso(openStart - shift);
      this.intervals = this.intervals.map((iv) => ({ start: iv.start - shift, end: iv.end - shift }));
      const from = openStart - shift + 3 * 60_000;
      this.awaySpan = {
        id: randomUUID(),
        kind: "away",
        startedAt: this.iso(from),
        endedAt: this.iso(from + 42 * 60_000),
        timerStartedAt: t.startedAt,
      };
    }
    const span = this.awaySpan;
    if (!span || span.timerStartedAt !== t.startedAt || instant(span.startedAt) < instant(t.segmentStartedAt)) return null;
    return copy(span);
  }

  /** The pending span of that id, or the service's refusal. */
  private answerable(spanId: string): { t: Timer; span: AwaySpan } {
    const span = this.pendingAway();
    if (!span || span.id !== spanId || !this.timerState) throw refuse(MESSAGES.awayAlreadyHandled, "conflict");
    return { t: this.timerState, span };
  }

  keepAway(spanId: string): void {
    this.answerable(spanId);
    this.awaySpan = null;
  }

  removeAway(spanId: string): Timer {
    const { t, span } = this.answerable(spanId);
    const from = instant(span.startedAt);
    if (from > instant(t.segmentStartedAt)) this.closeOpenInterval(t, from);
    t.segmentStartedAt = span.endedAt;
    this.awaySpan = null;
    return copy(t);
  }

  stopAtAway(spanId: string): Entry | null {
    const { span } = this.answerable(spanId);
    this.awaySpan = null;
    return this.stop("", instant(span.startedAt), "away-removed", "away");
  }
}
