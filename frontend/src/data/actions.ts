// Action hooks: every change the pages make goes through one of these mutations,
// which own what is reloaded afterwards and where a failure is reported (the main
// window's notice line, or the caller's own handler).
//
// Reloads happen once per action. A change that is not the timer's reloads the six
// key groups. A timer change puts the service's answer into the cache at once; the
// queries it alters then reload on the timer:changed event the service sends after
// every successful timer change, or, without events (preview mode), right away.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import type { AwaySettings, Entry, ProjectInput, Reminder, ReportOptions, RoundingRule, Settings, Timer } from "../api/types";
import { errorField, errorKind } from "../bridge";
import { errorText } from "../lib/format";
import { useApi, useFollowsTimerEvents } from "./api-context";
import { useErrorReporter, type ReportError } from "./notice";
import { queryKeys, reloadAllData, reloadGroups, TIMER_CHANGED_GROUPS } from "./queries";

export interface ActionOptions {
  /** Where failures go instead of the notice line. */
  onError?: ReportError;
  /** The text for a failure that carries none. */
  fallback?: string;
}

/** Runs a mutation; resolves true on success, false on failure (already reported). */
export async function succeeded(run: Promise<unknown>): Promise<boolean> {
  try {
    await run;
    return true;
  } catch {
    return false;
  }
}

function useReportFailure(options: ActionOptions = {}) {
  const report = useErrorReporter(options.onError);
  return (error: unknown) => {
    const text = errorText(error, options.fallback ?? "");
    const kind = errorKind(error);
    const field = errorField(error);
    // Handlers that only want the text are called with the text alone.
    if (field) report(text, kind, field);
    else if (kind) report(text, kind);
    else report(text);
  };
}

/** A change outside the timer: reload the six groups once it has succeeded. */
function useChange<V, R>(mutationFn: (variables: V) => Promise<R>, options?: ActionOptions) {
  const client = useQueryClient();
  const onError = useReportFailure(options);
  return useMutation({ mutationFn, onSuccess: () => reloadAllData(client), onError });
}

/** Start, pause or resume, and stop the timer. */
export function useTimerActions(options?: ActionOptions) {
  const api = useApi();
  const client = useQueryClient();
  const followsEvents = useFollowsTimerEvents();
  const onError = useReportFailure(options);
  const settle = async (timer: Timer | null) => {
    client.setQueryData(queryKeys.timer(), timer);
    if (!followsEvents) await reloadGroups(client, TIMER_CHANGED_GROUPS);
  };
  const start = useMutation({
    mutationKey: ["timer", "start"],
    mutationFn: ({ projectId, description }: { projectId: string; description: string }) => api.start(projectId, description),
    onSuccess: settle,
    onError,
  });
  const pauseOrResume = useMutation({
    mutationKey: ["timer", "pause"],
    /** Resumes a paused timer, pauses a running one. */
    mutationFn: (paused: boolean) => (paused ? api.resume() : api.pause()),
    onSuccess: settle,
    onError,
  });
  const stop = useMutation({
    mutationKey: ["timer", "stop"],
    mutationFn: (description: string) => api.stop(description),
    onSuccess: () => settle(null),
    onError,
  });
  return { start, pauseOrResume, stop };
}

/** Save, archive or restore, and delete projects. */
export function useProjectActions(options?: ActionOptions) {
  const api = useApi();
  return {
    save: useChange((project: ProjectInput) => api.saveProject(project), { fallback: "Could not save project", ...options }),
    setArchived: useChange(({ id, archived }: { id: string; archived: boolean }) => api.archiveProject(id, archived), options),
    remove: useChange((id: string) => api.deleteProject(id), options),
  };
}

/** Save and delete entries, and bring a deleted one back. */
export function useEntryActions(options?: ActionOptions) {
  const api = useApi();
  return {
    save: useChange((entry: Entry) => api.saveEntry(entry), options),
    remove: useChange((id: string) => api.deleteEntry(id), options),
    restore: useChange((id: string) => api.restoreDeletedEntry(id), options),
  };
}

/** The floating window's own calls: show, hide and the logged project choice. */
export function useFloatingWindowActions(options?: ActionOptions) {
  const api = useApi();
  const onError = useReportFailure(options);
  const show = useMutation({ mutationFn: () => api.showFloatingTimer(), onError });
  const hide = useMutation({ mutationFn: () => api.hideFloatingTimer(), onError });
  /** Logs the overview's timer project choice; its failures are of no interest to the user. */
  const logSelection = useCallback(
    (projectId: string, activeProjects: number, startPending: boolean) => {
      api.logTimerSelection(projectId, activeProjects, startPending).catch(() => {});
    },
    [api],
  );
  return {
    /** True when a desktop shell (or the development host) can show the window. */
    available: api.desktop,
    show,
    hide,
    logSelection,
  };
}

/**
 * The settings page's calls: the global rate, backups, restore, the portable document
 * and the CSV export. Whatever replaces or adds data (rate, backup, restore, import)
 * reloads every group once it succeeds; exports and previews change nothing and reload
 * nothing. Failures are reported by the page, which knows each action's fallback text.
 */
export function useDataActions() {
  const api = useApi();
  const client = useQueryClient();
  const reloadAll = () => reloadAllData(client);
  return {
    /** True when a real service answers (else the preview texts come back). */
    desktop: api.desktop,
    saveRate: useMutation({ mutationFn: (settings: Settings) => api.updateSettings(settings), onSuccess: reloadAll }),
    createBackup: useMutation({
      mutationFn: () => api.backup(),
      onSuccess: () => (api.desktop ? reloadAll() : undefined),
    }),
    previewRestore: useMutation({ mutationFn: (backupId: string) => api.previewRestore(backupId) }),
    restore: useMutation({ mutationFn: (backupId: string) => api.restoreBackup(backupId), onSuccess: reloadAll }),
    exportPortable: useMutation({ mutationFn: () => api.exportPortable() }),
    previewImport: useMutation({ mutationFn: () => api.previewPortableImport() }),
    confirmImport: useMutation({ mutationFn: () => api.confirmPortableImport(), onSuccess: reloadAll }),
    /** Drops a waiting import; nobody waits for it and its failure is of no interest. */
    cancelImport: useCallback(() => {
      api.cancelPortableImport().catch(() => {});
    }, [api]),
    exportCSV: useMutation({ mutationFn: () => api.exportCSV() }),
  };
}

export interface ReportPeriodArgs {
  projectId: string;
  startAt: string;
  endAt: string;
}

/**
 * The reports page's and the report dialog's calls. None of them changes data, so nothing
 * is reloaded; failures are reported by the caller, which knows each one's fallback text
 * and where it is shown (notice line or dialog).
 */
export function useReportActions() {
  const api = useApi();
  return {
    /** True when a real service answers (else the preview texts come back). */
    desktop: api.desktop,
    exportCSV: useMutation({ mutationFn: (p: ReportPeriodArgs) => api.exportReportCSV(p.projectId, p.startAt, p.endAt) }),
    preview: useMutation({ mutationFn: (p: ReportPeriodArgs) => api.previewPDF(p.projectId, p.startAt, p.endAt) }),
    customize: useMutation({
      mutationFn: ({ period, options }: { period: ReportPeriodArgs; options: ReportOptions }) =>
        api.customizedPDF(period.projectId, period.startAt, period.endAt, options),
    }),
    save: useMutation({ mutationFn: (base64: string) => api.savePDF(base64) }),
    chooseLogo: useMutation({ mutationFn: () => api.chooseReportLogo() }),
    /** Asks the desktop shell to show a web address in the system browser. */
    openWebAddress: useCallback((url: string) => api.openWebAddress(url), [api]),
  };
}

/**
 * The three answers to an away span. Each puts what the service returns into the cache; the
 * pending span and what a timer change alters then reload on the events the service sends
 * (timer:away, and timer:changed after remove and stop), or right away without events.
 */
export function useAwayActions(options?: ActionOptions) {
  const api = useApi();
  const client = useQueryClient();
  const followsEvents = useFollowsTimerEvents();
  const onError = useReportFailure(options);
  const settle = async (timer: Timer | null | undefined) => {
    if (timer !== undefined) client.setQueryData(queryKeys.timer(), timer);
    client.setQueryData(queryKeys.pendingAway(), null);
    if (!followsEvents) await reloadGroups(client, TIMER_CHANGED_GROUPS);
  };
  return {
    keep: useMutation({ mutationFn: (spanId: string) => api.keepAway(spanId), onSuccess: () => settle(undefined), onError }),
    remove: useMutation({ mutationFn: (spanId: string) => api.removeAway(spanId), onSuccess: (timer) => settle(timer), onError }),
    stop: useMutation({ mutationFn: (spanId: string) => api.stopAtAway(spanId), onSuccess: () => settle(null), onError }),
  };
}

/** Saves the away-time guard's thresholds. */
export function useAwaySettingsAction() {
  const api = useApi();
  const client = useQueryClient();
  return useMutation({
    mutationFn: (settings: AwaySettings) => api.updateAwaySettings(settings),
    onSuccess: (saved) => client.setQueryData(queryKeys.awaySettings(), saved),
  });
}

/** Sets the default rounding rule ("" project) or a project's own (null: use the default).
 *  The rules go into the cache and the reports, whose billed figures follow them, reload. */
export function useRoundingRuleAction() {
  const api = useApi();
  const client = useQueryClient();
  return useMutation({
    mutationFn: ({ projectId, rule }: { projectId: string; rule: RoundingRule | null }) => api.setRoundingRule(projectId, rule),
    onSuccess: (saved) => {
      client.setQueryData(queryKeys.roundingRules(), saved);
      return reloadGroups(client, ["report"]);
    },
  });
}

export function useReminderAction() {
  const api = useApi();
  const client = useQueryClient();
  return useMutation({
    mutationFn: (reminder: Reminder) => api.updateReminder(reminder),
    onSuccess: (saved) => client.setQueryData(queryKeys.reminder(), saved),
  });
}

/**
 * The sync card's calls. Turning sync on or off and a run reload every group (a run may
 * merge in any record); resolving a conflict may change a record as well. Choosing a folder
 * changes nothing. Failures are reported by the card, next to what failed.
 */
export function useSyncActions() {
  const api = useApi();
  const client = useQueryClient();
  const reloadAll = () => reloadAllData(client);
  return {
    desktop: api.desktop,
    chooseFolder: useMutation({ mutationFn: () => api.chooseSyncFolder() }),
    setFolder: useMutation({
      mutationFn: ({ folder, deviceName }: { folder: string; deviceName: string }) => api.setSyncFolder(folder, deviceName),
      onSuccess: reloadAll,
    }),
    syncNow: useMutation({ mutationFn: () => api.syncNow(), onSuccess: reloadAll }),
    resolve: useMutation({
      mutationFn: ({ id, choice }: { id: string; choice: "keep" | "other" }) => api.resolveSyncConflict(id, choice),
      onSuccess: reloadAll,
    }),
  };
}
