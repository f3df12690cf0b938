// Cached queries: defaults, key groups, "reload all data", the timer:changed
// subscription, and one hook per resource. Every read of service data is a query under
// one of the six key groups below; pages read data only through these hooks.

import { keepPreviousData, QueryClient, useInfiniteQuery, useQuery, type QueryKey } from "@tanstack/react-query";
import { useEffect } from "react";
import type { Bridge } from "../bridge";
import { DEFAULT_SETTINGS, type BackupInfo, type EntryFilter, type Project } from "../api/types";
import { NO_ROUNDING_RULES } from "../lib/rounding";
import { activeProjectsOf } from "../lib/timer";
import { useApi } from "./api-context";

export const STALE_TIME_MS = 15_000;
export const TIMER_POLL_MS = 5_000;

/** A query cache with the main window's defaults. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: STALE_TIME_MS,
        refetchOnWindowFocus: false,
        retry: 1,
      },
    },
  });
}

/** The six key groups; "reload all data" marks each of them stale. */
export const KEY_GROUPS = ["projects", "entries", "backups", "report", "timer", "settings"] as const;
export type KeyGroup = (typeof KEY_GROUPS)[number];

/**
 * What a timer change can alter: the timer itself, and through a stop the entries it
 * writes, the projects' totals and the reports over them. Settings and the backup list
 * stay as they are. (A restore also announces itself with timer:changed, but the window
 * that restores reloads everything itself, and the floating window holds only the
 * timer and the projects.)
 */
export const TIMER_CHANGED_GROUPS: readonly KeyGroup[] = ["timer", "projects", "entries", "report"];

export const queryKeys = {
  /** The project list; the main window loads all (archived included), the floating window the active ones. */
  projects: (includeArchived: boolean): QueryKey => ["projects", includeArchived ? "all" : "active"],
  /** The 500 most recent entries of all projects. */
  recentEntries: (): QueryKey => ["entries", "recent"],
  /** The 500 most recent entries of one project. */
  projectEntries: (projectId: string): QueryKey => ["entries", "project", projectId],
  /** One page of the entries page. */
  entryPage: (f: EntryFilter): QueryKey => ["entries", "page", f.projectId, f.search, f.from, f.to, f.page, f.pageSize],
  /** The week timesheet; in the entries group, so every entry and timer change reloads it. */
  week: (weekStart: string): QueryKey => ["entries", "week", weekStart],
  /** A day's timeline; in the entries group as well. */
  timeline: (dayStart: string, dayEnd: string): QueryKey => ["entries", "timeline", dayStart, dayEnd],
  /** One entry's changes; in the entries group, so every change of entries reloads it. */
  entryHistory: (entryId: string): QueryKey => ["entries", "history", entryId],
  /** The entries deleted lately; in the entries group as well. */
  deletedEntries: (): QueryKey => ["entries", "deleted"],
  backups: (): QueryKey => ["backups"],
  /** Report entries for a project and period. */
  report: (projectId: string, from: string, to: string): QueryKey => ["report", projectId, from, to],
  /** The same report's totals. */
  reportSummary: (projectId: string, from: string, to: string): QueryKey => ["report", "summary", projectId, from, to],
  /** The same report's rows, loaded a page at a time. */
  reportRows: (projectId: string, from: string, to: string): QueryKey => ["report", "rows", projectId, from, to],
  /** A chart's series for a period and bucket; in the report group, which every change of
   *  entries reloads. */
  chart: (startAt: string, endAt: string, bucket: string): QueryKey => ["report", "chart", startAt, endAt, bucket],
  timer: (): QueryKey => ["timer"],
  /** The away span waiting for an answer; in the timer group, so every timer change reloads it. */
  pendingAway: (): QueryKey => ["timer", "away"],
  /** The other computers' timers; in the timer group as well. */
  timersElsewhere: (): QueryKey => ["timer", "elsewhere"],
  settings: (): QueryKey => ["settings"],
  awaySettings: (): QueryKey => ["settings", "away"],
  roundingRules: (): QueryKey => ["settings", "rounding"],
  reminder: (): QueryKey => ["settings", "reminder"],
  /** Sync between computers: its state, and the conflicts still open. */
  syncStatus: (): QueryKey => ["settings", "sync"],
  syncConflicts: (): QueryKey => ["settings", "sync", "conflicts"],
};

/** Marks stale every query of the given groups, so what is shown loads again. A load
 *  already running is joined, not restarted. */
export function reloadGroups(client: QueryClient, groups: readonly KeyGroup[]): Promise<void> {
  return Promise.all(groups.map((group) => client.invalidateQueries({ queryKey: [group] }, { cancelRefetch: false }))).then(
    () => undefined,
  );
}

/** "Reload all data": mark stale every query of the six groups. */
export function reloadAllData(client: QueryClient): Promise<void> {
  return reloadGroups(client, KEY_GROUPS);
}

/** On every `timer:changed` mark stale the queries a timer change can alter. */
export function subscribeTimerChanged(bridge: Pick<Bridge, "on"> | null, client: QueryClient): () => void {
  if (!bridge) return () => {};
  return bridge.on("timer:changed", () => {
    void reloadGroups(client, TIMER_CHANGED_GROUPS);
  });
}

/** On every `timer:away` (a span recorded or answered) reload the pending span. */
export function subscribeTimerAway(bridge: Pick<Bridge, "on"> | null, client: QueryClient): () => void {
  if (!bridge) return () => {};
  return bridge.on("timer:away", () => {
    void client.invalidateQueries({ queryKey: queryKeys.pendingAway() }, { cancelRefetch: false });
  });
}

/** On every `sync:changed` (another computer's changes were merged in, which may touch any
 *  record and the sync card's own figures) mark stale every query. */
export function subscribeSyncChanged(bridge: Pick<Bridge, "on"> | null, client: QueryClient): () => void {
  if (!bridge) return () => {};
  return bridge.on("sync:changed", () => {
    void reloadAllData(client);
  });
}

/** Subscribes while the component is mounted (preview mode: no bridge, no subscription). */
export function useTimerChangedSubscription(bridge: Pick<Bridge, "on"> | null, client: QueryClient): void {
  useEffect(() => subscribeTimerChanged(bridge, client), [bridge, client]);
  useEffect(() => subscribeTimerAway(bridge, client), [bridge, client]);
  useEffect(() => subscribeSyncChanged(bridge, client), [bridge, client]);
}

// ---- one hook per resource ----------------------------------------------------

const NO_PROJECTS: Project[] = [];

/** The project list in the service's order: all projects, or the active ones only. */
export function useProjectsQuery(includeArchived: boolean, refetchInterval?: number) {
  const api = useApi();
  const query = useQuery({
    queryKey: queryKeys.projects(includeArchived),
    queryFn: () => api.projects(includeArchived),
    refetchInterval,
  });
  return { ...query, projects: query.data ?? NO_PROJECTS };
}

/** The main window's active projects: the loaded list (archived included) without the archived ones. */
export function useActiveProjects(): Project[] {
  const api = useApi();
  const query = useQuery({
    queryKey: queryKeys.projects(true),
    queryFn: () => api.projects(true),
    select: activeProjectsOf,
  });
  return query.data ?? NO_PROJECTS;
}

/** The 500 most recent entries of all projects. */
export function useRecentEntriesQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.recentEntries(), queryFn: () => api.entries("") });
}

/** One project's 500 most recent entries. */
export function useProjectEntriesQuery(projectId: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.projectEntries(projectId),
    queryFn: () => api.entries(projectId),
    enabled: projectId !== "",
  });
}

/** One page of entries; the previous page stays on screen while the next one loads. */
export function useEntryPageQuery(filter: EntryFilter) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.entryPage(filter),
    queryFn: () => api.entryPage(filter),
    placeholderData: keepPreviousData,
  });
}

/** An entry's changes, newest first; nothing is asked while `enabled` is false. */
export function useEntryHistoryQuery(entryId: string, enabled = true) {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.entryHistory(entryId), queryFn: () => api.entryHistory(entryId), enabled });
}

/** The entries deleted within the last 30 days; nothing is asked while `enabled` is false. */
export function useDeletedEntriesQuery(enabled = true) {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.deletedEntries(), queryFn: () => api.deletedEntries(), enabled });
}

/** The active timer (null when none), reloaded every 5,000 ms as well. */
/** The timers on the user's other computers, polled like the timer (sync brings them at any time). */
export function useTimersElsewhereQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.timersElsewhere(), queryFn: () => api.timersElsewhere(), refetchInterval: TIMER_POLL_MS });
}

export function useTimerQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.timer(), queryFn: () => api.timer(), refetchInterval: TIMER_POLL_MS });
}

/** The settings; "USD" and 7500 cents until loaded. */
export function useSettingsQuery() {
  const api = useApi();
  const query = useQuery({ queryKey: queryKeys.settings(), queryFn: () => api.settings() });
  return { ...query, settings: query.data ?? DEFAULT_SETTINGS };
}

const NO_BACKUPS: BackupInfo[] = [];

/** The saved backups, newest first (`backups` is empty until loaded; the page tells a failed load apart). */
export function useBackupsQuery() {
  const api = useApi();
  const query = useQuery({ queryKey: queryKeys.backups(), queryFn: () => api.backups() });
  return { ...query, backups: query.data ?? NO_BACKUPS };
}

/** The report's entries for a project ("" = all) and period; nothing is asked while the
 *  period is not valid. */
export function useReportQuery(projectId: string, startAt: string, endAt: string, enabled: boolean) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.report(projectId, startAt, endAt),
    queryFn: () => api.reportEntries(projectId, startAt, endAt),
    enabled,
  });
}

/** Rows of a report asked for at a time: enough to fill a tall window several times over,
 *  few enough that the first page arrives at once. */
export const REPORT_PAGE_ROWS = 500;

/** The report's totals (entries, worked and billed time and value) for a project ("" = all)
 *  and period. */
export function useReportSummaryQuery(projectId: string, startAt: string, endAt: string, enabled: boolean) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.reportSummary(projectId, startAt, endAt),
    queryFn: () => api.reportSummary(projectId, startAt, endAt),
    enabled,
  });
}

/** The report's rows in the service's order, a page at a time: `fetchNextPage` asks for the
 *  page after the last one loaded. */
export function useReportRowsQuery(projectId: string, startAt: string, endAt: string, enabled: boolean) {
  const api = useApi();
  return useInfiniteQuery({
    queryKey: queryKeys.reportRows(projectId, startAt, endAt),
    queryFn: ({ pageParam }) => api.reportPage(projectId, startAt, endAt, pageParam, REPORT_PAGE_ROWS),
    initialPageParam: "",
    getNextPageParam: (last) => (last.nextCursor === "" ? undefined : last.nextCursor),
    enabled,
  });
}

/** The away span waiting for an answer (null when none), reloaded with the timer. */
export function usePendingAwayQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.pendingAway(), queryFn: () => api.pendingAway(), refetchInterval: TIMER_POLL_MS });
}

/** The away-time guard's thresholds. */
export function useAwaySettingsQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.awaySettings(), queryFn: () => api.awaySettings() });
}

/** Each project's time per day of the week starting at `weekStart` (a local midnight). */
export function useWeekQuery(weekStart: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.week(weekStart),
    queryFn: () => api.weekTimesheet(weekStart),
    placeholderData: keepPreviousData,
  });
}

/** How often an open timeline asks again: the activity it shows grows while the user works. */
export const TIMELINE_POLL_MS = 60_000;

/** A day's entries, timer and untracked active time. */
export function useTimelineQuery(dayStart: string, dayEnd: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.timeline(dayStart, dayEnd),
    queryFn: () => api.dayTimeline(dayStart, dayEnd),
    refetchInterval: TIMELINE_POLL_MS,
  });
}

/** A chart's series: each project's time per local day or week of a period. */
export function useChartQuery(startAt: string, endAt: string, bucket: string, enabled = true) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.chart(startAt, endAt, bucket),
    queryFn: () => api.chartSeries(startAt, endAt, bucket),
    enabled,
    placeholderData: keepPreviousData,
  });
}

/** The default rounding rule and the projects' own rules (none rounds until loaded). */
export function useRoundingRulesQuery() {
  const api = useApi();
  const query = useQuery({ queryKey: queryKeys.roundingRules(), queryFn: () => api.roundingRules() });
  return { ...query, rules: query.data ?? NO_ROUNDING_RULES };
}

/** The daily "No timer is running" reminder. */
export function useReminderQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.reminder(), queryFn: () => api.reminder() });
}

/** How often the sync card asks again while shown: runs that wrote but applied nothing send
 *  no event, and its last sync time should not stand still. */
export const SYNC_POLL_MS = 30_000;

/** Sync between computers: its state. */
export function useSyncStatusQuery() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.syncStatus(), queryFn: () => api.syncStatus(), refetchInterval: SYNC_POLL_MS });
}

/** The open sync conflicts; nothing is asked while `enabled` is false. */
export function useSyncConflictsQuery(enabled = true) {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.syncConflicts(), queryFn: () => api.syncConflicts(), enabled });
}
