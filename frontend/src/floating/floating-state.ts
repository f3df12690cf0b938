// What the floating timer page shows and allows, derived from its data and state.

import type { Project, Timer } from "../api/types";

export type FloatingAction = "start" | "pause" | "resume" | "stop";

export interface FloatingInputs {
  timer: Timer | null;
  /** The timer has been loaded at least once. */
  timerLoaded: boolean;
  /** The last load of the timer failed: its text ("" when it did not). */
  timerError: string;
  /** The active projects, in the service's order. */
  projects: readonly Project[];
  projectsLoaded: boolean;
  projectsError: string;
  chosenProject: string;
  inFlight: FloatingAction | null;
  actionError: string;
  hideError: string;
}

export interface FloatingView {
  stateText: "Tracking" | "Paused" | "Ready to track";
  running: boolean;
  currentProject: Project | null;
  toggleAction: "start" | "pause" | "resume";
  toggleLabel: "Start timer" | "Pause timer" | "Resume timer";
  toggleDisabled: boolean;
  stopDisabled: boolean;
  projectListDisabled: boolean;
  errorText: string;
}

export const NO_PROJECT_CHOICE = "Create a project in the main window";
export const NO_PROJECT_ERROR = "Create a project in the main window first.";
export const HIDE_FALLBACK = "Could not hide timer.";

export function floatingView(input: FloatingInputs): FloatingView {
  const { timer } = input;
  const running = !!timer && !timer.paused;
  const currentProject = input.projects.find((p) => p.id === input.chosenProject) ?? input.projects[0] ?? null;
  const toggleAction = running ? "pause" : timer ? "resume" : "start";
  const toggleLabel = running ? "Pause timer" : timer ? "Resume timer" : "Start timer";
  const busy = input.inFlight !== null;
  return {
    stateText: running ? "Tracking" : timer ? "Paused" : "Ready to track",
    running,
    currentProject,
    toggleAction,
    toggleLabel,
    toggleDisabled: busy || !input.timerLoaded || input.timerError !== "" || (!timer && !currentProject),
    stopDisabled: !timer || busy,
    projectListDisabled: busy || !input.projectsLoaded,
    errorText: input.actionError || input.timerError || input.projectsError || input.hideError,
  };
}
