// The main window's timer state and actions, also used by the project page.

import { useCallback, useMemo, useRef, useState } from "react";
import type { Api } from "../api/client";
import { PREVIEW_TEXTS } from "../api/client";
import type { Project, Timer } from "../api/types";
import { errorText } from "../lib/format";
import { effectiveTimerProject } from "../lib/timer";
import { TIMER_PROJECT_SELECT_ID, type TimerController } from "./MainWindowContext";

interface Deps {
  api: Api;
  activeProjects: Project[];
  timer: Timer | null;
  reloadAll(): Promise<void>;
  showNotice(text: string): void;
}

export function useTimerController({ api, activeProjects, timer, reloadAll, showNotice }: Deps): TimerController {
  const [timerProject, setTimerProject] = useState("");
  const [workNote, setWorkNote] = useState("");
  const [startPending, setStartPending] = useState(false);
  const [pausePending, setPausePending] = useState(false);
  const [stopPending, setStopPending] = useState(false);

  // Read the latest values inside async actions without re-creating them on every keystroke.
  const latest = useRef({ workNote, activeProjects, timer, timerProject, startPending });
  latest.current = { workNote, activeProjects, timer, timerProject, startPending };

  const effectiveProject = useMemo(
    () => effectiveTimerProject(timerProject, activeProjects),
    [timerProject, activeProjects],
  );

  const start = useCallback(
    async (projectId?: string) => {
      const now = latest.current;
      const id = projectId || effectiveTimerProject(now.timerProject, now.activeProjects);
      if (!id) {
        document.getElementById(TIMER_PROJECT_SELECT_ID)?.focus();
        return;
      }
      setTimerProject(id);
      setStartPending(true);
      try {
        await api.start(id, now.workNote);
        setWorkNote("");
        await reloadAll();
      } catch (error) {
        showNotice(errorText(error));
      } finally {
        setStartPending(false);
      }
    },
    [api, reloadAll, showNotice],
  );

  const stop = useCallback(async () => {
    setStopPending(true);
    try {
      await api.stop(latest.current.workNote);
      setWorkNote("");
      await reloadAll();
    } catch (error) {
      showNotice(errorText(error));
    } finally {
      setStopPending(false);
    }
  }, [api, reloadAll, showNotice]);

  const pauseOrResume = useCallback(async () => {
    setPausePending(true);
    try {
      if (latest.current.timer?.paused) await api.resume();
      else await api.pause();
      await reloadAll();
    } catch (error) {
      showNotice(errorText(error));
    } finally {
      setPausePending(false);
    }
  }, [api, reloadAll, showNotice]);

  const chooseProject = useCallback(
    (projectId: string) => {
      setTimerProject(projectId);
      const now = latest.current;
      api.logTimerSelection(projectId, now.activeProjects.length, now.startPending).catch(() => {});
    },
    [api],
  );

  const openFloatingTimer = useCallback(async () => {
    if (!api.desktop) return; // outside the desktop shell "Floating timer" does nothing
    try {
      await api.showFloatingTimer();
    } catch (error) {
      showNotice(errorText(error));
    }
  }, [api, showNotice]);

  const popOutTimer = useCallback(async () => {
    if (!api.desktop) {
      showNotice(PREVIEW_TEXTS.popOut);
      return;
    }
    try {
      await api.showFloatingTimer();
    } catch (error) {
      showNotice(errorText(error));
    }
  }, [api, showNotice]);

  return {
    timerProject,
    effectiveProject,
    workNote,
    setWorkNote,
    startPending,
    pausePending,
    stopPending,
    start,
    stop,
    pauseOrResume,
    chooseProject,
    openFloatingTimer,
    popOutTimer,
  };
}
