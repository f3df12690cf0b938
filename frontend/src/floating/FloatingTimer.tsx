// The floating timer window's page: start a timer on a project, pause or resume it,
// stop it, or hide the window. It has its own query cache; the whole surface moves the
// frameless window except its controls.

import { Minus, Pause, Play, Square } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { ElapsedClock } from "../components/ElapsedClock";
import { ProjectOptions } from "../components/ProjectOptions";
import { TimersElsewhere } from "../components/TimersElsewhere";
import { Tooltip } from "../components/Tooltip";
import type { AwaySpan } from "../api/types";
import { keepAboveRefused } from "../bridge";
import { succeeded, useAwayActions, useFloatingWindowActions, useTimerActions } from "../data/actions";
import { useStartWindowDrag } from "../data/api-context";
import { TIMER_POLL_MS, usePendingAwayQuery, useProjectsQuery, useTimerQuery } from "../data/queries";
import { awayChoiceLabels, awayShort } from "../lib/away";
import { errorText } from "../lib/format";
import { floatingView, HIDE_FALLBACK, NO_PROJECT_CHOICE, NO_PROJECT_ERROR, type FloatingAction } from "./floating-state";

/** Said once on a desktop that cannot keep the window on top (native Wayland). */
export const KEEP_ABOVE_NOTE = "This desktop does not let this window stay on top.";
const KEEP_ABOVE_NOTE_SEEN = "hourbeacon.keepAboveNoteSeen";

function noteSeen(): boolean {
  try {
    return globalThis.localStorage?.getItem(KEEP_ABOVE_NOTE_SEEN) === "1";
  } catch {
    return false;
  }
}

/** Whether to show the note, and how to dismiss it for good. */
function useKeepAboveNote(): [boolean, () => void] {
  const [shown, setShown] = useState(() => keepAboveRefused() && !noteSeen());
  const dismiss = () => {
    try {
      globalThis.localStorage?.setItem(KEEP_ABOVE_NOTE_SEEN, "1");
    } catch {
      // Storage refused: the note goes for this run only.
    }
    setShown(false);
  };
  return [shown, dismiss];
}

/** Controls take clicks; everything else starts a window move. */
const CONTROLS = "button, select, input, textarea, [data-no-drag]";

/** A primary-button press outside the controls asks the desktop shell to move the window. */
export function startDragOnPress(event: Pick<MouseEvent, "button" | "target">, startWindowDrag: () => void): void {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (target && typeof target.closest === "function" && target.closest(CONTROLS)) return;
  startWindowDrag();
}

export function FloatingTimer() {
  const timerQuery = useTimerQuery();
  const projectsQuery = useProjectsQuery(false, TIMER_POLL_MS);
  const startWindowDrag = useStartWindowDrag();
  const [chosenProject, setChosenProject] = useState("");
  const [hideError, setHideError] = useState("");
  const [inFlight, setInFlight] = useState<FloatingAction | null>(null);
  const [actionError, setActionError] = useState("");
  const [noteShown, dismissNote] = useKeepAboveNote();

  const timer = timerQuery.data ?? null;
  const projects = projectsQuery.projects;
  const awaySpan = usePendingAwayQuery().data ?? null;

  // A failed action's text stays until the next action, or until a reload shows another
  // timer state than the one it failed on (a timer stopped or started elsewhere).
  const shownTimer = useRef(timerQuery.data);
  shownTimer.current = timerQuery.data;
  const failedOn = useRef(timerQuery.data);
  useEffect(() => {
    if (actionError && timerQuery.data !== failedOn.current) setActionError("");
  }, [timerQuery.data, actionError]);

  const actions = useTimerActions({
    onError: (message) => {
      failedOn.current = shownTimer.current;
      setActionError(message);
    },
  });
  const windowActions = useFloatingWindowActions({ onError: setHideError, fallback: HIDE_FALLBACK });

  const view = floatingView({
    timer,
    timerLoaded: timerQuery.isFetched,
    timerError: timerQuery.isError ? errorText(timerQuery.error) : "",
    projects,
    projectsLoaded: projectsQuery.isFetched,
    projectsError: projectsQuery.isError ? errorText(projectsQuery.error) : "",
    chosenProject,
    inFlight,
    actionError,
    hideError,
  });

  const run = async (action: FloatingAction) => {
    setActionError("");
    if (action === "start" && !view.currentProject) {
      setActionError(NO_PROJECT_ERROR);
      return;
    }
    setInFlight(action);
    switch (action) {
      case "start":
        await succeeded(actions.start.mutateAsync({ projectId: view.currentProject!.id, description: "" }));
        break;
      case "pause":
      case "resume":
        await succeeded(actions.pauseOrResume.mutateAsync(action === "resume"));
        break;
      case "stop":
        await succeeded(actions.stop.mutateAsync(""));
        break;
    }
    setInFlight(null);
  };

  const hide = async () => {
    setHideError("");
    await succeeded(windowActions.hide.mutateAsync());
  };

  if (timer && !timer.paused && awaySpan)
    return <FloatingAwayForm span={awaySpan} onMouseDown={(e) => startDragOnPress(e, startWindowDrag)} />;

  const layout = timer ? "compact" : "start";
  return (
    <main
      className={`floating-timer floating-${layout}${view.errorText || noteShown ? " has-error" : ""}`}
      onMouseDown={(e) => startDragOnPress(e, startWindowDrag)}
      onDragStart={(e) => e.preventDefault()}
    >
      <div className="floating-header">
        <span className={`floating-state${view.running ? " running" : timer ? " paused" : ""}`}>{view.stateText}</span>
        <TimersElsewhere className="floating-elsewhere" max={1} />
        <Tooltip label="Hide window without stopping timer">
          <button type="button" className="floating-hide" onClick={() => void hide()}>
            <Minus size={13} aria-hidden="true" />
            Hide
          </button>
        </Tooltip>
      </div>

      {timer ? (
        <p className="floating-project" title={timer.projectName}>
          {timer.projectName}
        </p>
      ) : (
        <select
          className="select floating-select"
          aria-label="Timer project"
          value={view.currentProject?.id ?? ""}
          disabled={view.projectListDisabled}
          onChange={(e) => setChosenProject(e.target.value)}
        >
          {projects.length === 0 ? (
            <option value="">{NO_PROJECT_CHOICE}</option>
          ) : (
            <ProjectOptions projects={projects} />
          )}
        </select>
      )}

      <div className="floating-bottom">
        <ElapsedClock timer={timer} className={`floating-clock${timer ? (timer.paused ? " paused" : " live") : ""}`} />
        <div className="floating-buttons" data-no-drag>
          <Tooltip label={view.toggleLabel}>
            <button
              type="button"
              className="floating-btn floating-toggle"
              aria-label={view.toggleLabel}
              disabled={view.toggleDisabled}
              onClick={() => void run(view.toggleAction)}
            >
              {view.running ? <Pause size={17} fill="currentColor" aria-hidden="true" /> : <Play size={17} fill="currentColor" aria-hidden="true" />}
            </button>
          </Tooltip>
          <Tooltip label="Stop, save & close">
            <button
              type="button"
              className="floating-btn floating-stop"
              aria-label="Stop, save and close timer"
              disabled={view.stopDisabled}
              onClick={() => void run("stop")}
            >
              <Square size={15} fill="currentColor" aria-hidden="true" />
            </button>
          </Tooltip>
        </div>
      </div>

      {view.errorText ? (
        <p className="floating-error" role="alert" title={view.errorText}>
          {view.errorText}
        </p>
      ) : (
        noteShown && (
          <p className="floating-error floating-note" role="status" title={KEEP_ABOVE_NOTE} data-no-drag>
            <span>{KEEP_ABOVE_NOTE}</span>
            <button type="button" className="floating-hide" onClick={dismissNote}>
              OK
            </button>
          </p>
        )
      )}
    </main>
  );
}

/** The compact question after an absence: the span in one line, the three answers below. */
function FloatingAwayForm({ span, onMouseDown }: { span: AwaySpan; onMouseDown: (e: MouseEvent) => void }) {
  const [error, setError] = useState("");
  const actions = useAwayActions({ onError: setError });
  const busy = actions.keep.isPending || actions.remove.isPending || actions.stop.isPending;
  const labels = awayChoiceLabels(span);
  const answer = (run: () => Promise<unknown>) => {
    setError("");
    run().catch(() => {});
  };
  const text = awayShort(span, Date.now());
  return (
    <main
      className={`floating-timer floating-away${error ? " has-error" : ""}`}
      aria-label="Away time"
      onMouseDown={onMouseDown}
      onDragStart={(e) => e.preventDefault()}
    >
      <p className="floating-away-text" title={text}>
        {text}
      </p>
      <div className="floating-away-buttons" data-no-drag>
        <button type="button" className="btn btn-outline btn-sm" aria-label={labels.keep} disabled={busy} onClick={() => answer(() => actions.keep.mutateAsync(span.id))}>
          Keep
        </button>
        <button type="button" className="btn btn-outline btn-sm" aria-label={labels.stop} disabled={busy} onClick={() => answer(() => actions.stop.mutateAsync(span.id))}>
          {labels.stop}
        </button>
        <button type="button" className="btn btn-sm" aria-label={labels.remove} disabled={busy} onClick={() => answer(() => actions.remove.mutateAsync(span.id))}>
          Remove
        </button>
      </div>
      {error && (
        <p className="floating-error" role="alert" title={error}>
          {error}
        </p>
      )}
    </main>
  );
}
