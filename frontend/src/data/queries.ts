// Cached queries: defaults, key groups, "reload all data" and the
// timer:changed subscription. Every read of service data is a query under one of
// the six key groups below.

import { QueryClient, useQuery, type QueryKey } from "@tanstack/react-query";
import { useEffect } from "react";
import type { Bridge } from "../bridge";
import { DEFAULT_SETTINGS } from "../api/types";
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

export const queryKeys = {
  /** The project list; the main window loads all (archived included), the floating window the active ones. */
  projects: (includeArchived: boolean): QueryKey => ["projects", includeArchived ? "all" : "active"],
  /** The 500 most recent entries of all projects. */
  recentEntries: (): QueryKey => ["entries", "recent"],
  /** The 500 most recent entries of one project. */
  projectEntries: (projectId: string): QueryKey => ["entries", "project", projectId],
  /** One page of the entries page. */
  entryPage: (projectId: string, search: string, from: string, to: string, page: number, pageSize: number): QueryKey => [
    "entries",
    "page",
    projectId,
    search,
    from,
    to,
    page,
    pageSize,
  ],
  backups: (): QueryKey => ["backups"],
  /** Report entries for a project and period. */
  report: (projectId: string, from: string, to: string): QueryKey => ["report", projectId, from, to],
  timer: (): QueryKey => ["timer"],
  settings: (): QueryKey => ["settings"],
};

/** "Reload all data": mark stale every query of the six groups, so what is shown loads again. */
export function reloadAllData(client: QueryClient): Promise<void> {
  return Promise.all(KEY_GROUPS.map((group) => client.invalidateQueries({ queryKey: [group] }))).then(() => undefined);
}

/** On every `timer:changed` mark every cached query of this window stale (all keys). */
export function subscribeTimerChanged(bridge: Pick<Bridge, "on"> | null, client: QueryClient): () => void {
  if (!bridge) return () => {};
  return bridge.on("timer:changed", () => {
    void client.invalidateQueries();
  });
}

/** Subscribes while the component is mounted (preview mode: no bridge, no subscription). */
export function useTimerChangedSubscription(bridge: Pick<Bridge, "on"> | null, client: QueryClient): void {
  useEffect(() => subscribeTimerChanged(bridge, client), [bridge, client]);
}

// ---- the main window's loads -------------------------------------------------

/** All projects, archived included, in the service's order. */
export function useProjects() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.projects(true), queryFn: () => api.projects(true) });
}

/** The active projects only (the floating window's list). */
export function useActiveProjectList(refetchInterval?: number) {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.projects(false), queryFn: () => api.projects(false), refetchInterval });
}

/** The 500 most recent entries of all projects. */
export function useRecentEntries() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.recentEntries(), queryFn: () => api.entries("") });
}

/** One project's 500 most recent entries. */
export function useProjectEntries(projectId: string) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.projectEntries(projectId),
    queryFn: () => api.entries(projectId),
    enabled: projectId !== "",
  });
}

/** The active timer (null when none), reloaded every 5,000 ms as well. */
export function useTimer() {
  const api = useApi();
  return useQuery({ queryKey: queryKeys.timer(), queryFn: () => api.timer(), refetchInterval: TIMER_POLL_MS });
}

/** The settings; "USD" and 7500 cents until loaded. */
export function useSettings() {
  const api = useApi();
  const query = useQuery({ queryKey: queryKeys.settings(), queryFn: () => api.settings() });
  return { ...query, settings: query.data ?? DEFAULT_SETTINGS };
}
