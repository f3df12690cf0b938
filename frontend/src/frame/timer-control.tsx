// The main window's timer form and timer actions: the project last chosen for the
// timer, the work description field, and start, stop, pause or resume, shared by the
// overview's timer card, the running-timer banner, the top bar and the project page.

import { createContext, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { PREVIEW_TEXTS } from "../api/client";
import { succeeded, useFloatingWindowActions, useTimerActions } from "../data/actions";
import { useActiveProjects, useTimerQuery } from "../data/queries";
import { effectiveTimerProject } from "../lib/timer";
import { TIMER_PROJECT_SELECT_ID, useUiActions } from "./ui-state";

export interface TimerControl {
  /** Id of the project last chosen for the timer. */
  timerProject: string;
  /** The effective timer project: `timerProject` when active, else the only active project, else "". */
  effectiveProject: string;
  workNote: string;
  setWorkNote(text: string): void;
  startPending: boolean;
  /** A pause or resume request is in flight. */
  pausePending: boolean;
  stopPending: boolean;
  /** Start on the given project, else on the effective timer project; with neither,
   *  move the keyboard focus to the timer panel's project list. */
  start(projectId?: string): Promise<void>;
  stop(): Promise<void>;
  pauseOrResume(): Promise<void>;
  /** The overview list's choice: sets `timerProject` and logs it. */
  chooseProject(projectId: string): void;
  /** "Floating timer" in the running-timer banner (does nothing outside the desktop app). */
  openFloatingTimer(): Promise<void>;
  /** "Pop-out timer" in the top bar. */
  popOutTimer(): Promise<void>;
}

const TimerControlContext = createContext<TimerControl | null>(null);

export function TimerControlProvider({ children }: { children: ReactNode }) {
  const activeProjects = useActiveProjects();
  const timer = useTimerQuery().data ?? null;
  const { showNotice } = useUiActions();
  const actions = useTimerActions();
  const floating = useFloatingWindowActions();
  const [timerProject, setTimerProject] = useState("");
  const [workNote, setWorkNote] = useState("");

  const startPending = actions.start.isPending;
  const pausePending = actions.pauseOrResume.isPending;
  const stopPending = actions.stop.isPending;

  // The async actions read the latest values without being re-created on every keystroke.
  const latest = useRef({ workNote, activeProjects, timer, timerProject, startPending });
  latest.current = { workNote, activeProjects, timer, timerProject, startPending };

  const { start: startMutation, pauseOrResume: pauseMutation, stop: stopMutation } = actions;
  const startAsync = startMutation.mutateAsync;
  const pauseAsync = pauseMutation.mutateAsync;
  const stopAsync = stopMutation.mutateAsync;
  const showAsync = floating.show.mutateAsync;
  const { logSelection, available } = floating;

  const commands = useMemo(
    () => ({
      start: async (projectId?: string) => {
        const now = latest.current;
        const id = projectId || effectiveTimerProject(now.timerProject, now.activeProjects);
        if (!id) {
          document.getElementById(TIMER_PROJECT_SELECT_ID)?.focus();
          return;
        }
        setTimerProject(id);
        if (await succeeded(startAsync({ projectId: id, description: now.workNote }))) setWorkNote("");
      },
      stop: async () => {
        if (await succeeded(stopAsync(latest.current.workNote))) setWorkNote("");
      },
      pauseOrResume: async () => {
        await succeeded(pauseAsync(!!latest.current.timer?.paused));
      },
      chooseProject: (projectId: string) => {
        setTimerProject(projectId);
        const now = latest.current;
        logSelection(projectId, now.activeProjects.length, now.startPending);
      },
      openFloatingTimer: async () => {
        if (available) await succeeded(showAsync());
      },
      popOutTimer: async () => {
        if (!available) showNotice(PREVIEW_TEXTS.popOut);
        else await succeeded(showAsync());
      },
    }),
    [startAsync, stopAsync, pauseAsync, showAsync, logSelection, available, showNotice],
  );

  const effectiveProject = useMemo(() => effectiveTimerProject(timerProject, activeProjects), [timerProject, activeProjects]);
  const value = useMemo<TimerControl>(
    () => ({ ...commands, timerProject, effectiveProject, workNote, setWorkNote, startPending, pausePending, stopPending }),
    [commands, timerProject, effectiveProject, workNote, startPending, pausePending, stopPending],
  );
  return <TimerControlContext.Provider value={value}>{children}</TimerControlContext.Provider>;
}

export function useTimerControl(): TimerControl {
  const control = useContext(TimerControlContext);
  if (!control) throw new Error("useTimerControl must be used inside the main window");
  return control;
}
