// The floating timer window's page: start a timer on a project, pause or resume it,
// stop it, or hide the window. It has its own query cache; the whole surface moves the
// frameless window except its controls.

import { useQueryClient } from "@tanstack/react-query";
import { Minus, Pause, Play, Square } from "lucide-react";
import { useState, type MouseEvent } from "react";
import { getBridge } from "../bridge";
import { ElapsedClock } from "../components/ElapsedClock";
import { Tooltip } from "../components/Tooltip";
import { useApi } from "../data/api-context";
import { TIMER_POLL_MS, useActiveProjectList, useTimer } from "../data/queries";
import { errorText } from "../lib/format";
import { floatingView, HIDE_FALLBACK, NO_PROJECT_CHOICE, NO_PROJECT_ERROR, type FloatingAction } from "./floating-state";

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
  const api = useApi();
  const queryClient = useQueryClient();
  const timerQuery = useTimer();
  const projectsQuery = useActiveProjectList(TIMER_POLL_MS);
  const [chosenProject, setChosenProject] = useState("");
  const [hideError, setHideError] = useState("");
  const [inFlight, setInFlight] = useState<FloatingAction | null>(null);
  const [actionError, setActionError] = useState("");

  const timer = timerQuery.data ?? null;
  const projects = projectsQuery.data ?? [];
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
    setInFlight(action);
    try {
      switch (action) {
        case "start":
          if (!view.currentProject) throw new Error(NO_PROJECT_ERROR);
          await api.start(view.currentProject.id, "");
          break;
        case "pause":
          await api.pause();
          break;
        case "resume":
          await api.resume();
          break;
        case "stop":
          await api.stop("");
          break;
      }
      await queryClient.invalidateQueries();
    } catch (error) {
      setActionError(errorText(error));
    } finally {
      setInFlight(null);
    }
  };

  const hide = async () => {
    setHideError("");
    try {
      await api.hideFloatingTimer();
    } catch (error) {
      setHideError(errorText(error, HIDE_FALLBACK));
    }
  };

  const layout = timer ? "compact" : "start";
  return (
    <main
      className={`floating-timer floating-${layout}${view.errorText ? " has-error" : ""}`}
      onMouseDown={(e) => startDragOnPress(e, () => getBridge()?.startWindowDrag())}
      onDragStart={(e) => e.preventDefault()}
    >
      <div className="floating-header">
        <span className="floating-state">{view.stateText}</span>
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
            projects.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))
          )}
        </select>
      )}

      <div className="floating-bottom">
        <ElapsedClock timer={timer} className={`floating-clock${timer ? " live" : ""}`} />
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

      {view.errorText && (
        <p className="floating-error" role="alert" title={view.errorText}>
          {view.errorText}
        </p>
      )}
    </main>
  );
}
