// Timer rules shared by the main window and the floating window.

import type { Project, Timer } from "../api/types";

/**
 * Worked seconds of a timer at `now`: the closed intervals' total plus, only while
 * running, the whole seconds since the open interval began (never negative).
 */
/** What a clock reads of a timer: this computer's, or another computer's. */
export type TimerClock = Pick<Timer, "paused" | "elapsedSeconds" | "segmentStartedAt" | "startedAt">;

export function timerElapsedSeconds(timer: TimerClock | null | undefined, now: number = Date.now()): number {
  if (!timer) return 0;
  const closed = Number.isFinite(timer.elapsedSeconds) ? Math.max(0, timer.elapsedSeconds) : 0;
  if (timer.paused) return closed;
  const start = Date.parse(timer.segmentStartedAt || timer.startedAt);
  if (Number.isNaN(start)) return closed;
  return closed + Math.max(0, Math.floor((now - start) / 1000));
}

/** Projects that are not archived, in the service's order. */
export function activeProjectsOf(projects: readonly Project[] | undefined): Project[] {
  return (projects ?? []).filter((p) => !p.archived);
}

/**
 * The effective timer project: `timerProject` when it names an active
 * project; otherwise the only active project when there is exactly one; else "".
 */
export function effectiveTimerProject(timerProject: string, activeProjects: readonly Project[]): string {
  if (timerProject && activeProjects.some((p) => p.id === timerProject)) return timerProject;
  if (activeProjects.length === 1) return activeProjects[0].id;
  return "";
}

/** The rate a project's work is charged at: its own, else the global rate. */
export function effectiveRate(project: Project | undefined, globalRateCents: number): number {
  return project?.rateCents ?? globalRateCents;
}
