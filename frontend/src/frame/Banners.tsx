// The preview banner and the running-timer banner.

import { Info, PictureInPicture2, Square } from "lucide-react";
import { ElapsedClock } from "../components/ElapsedClock";
import { ProjectDot } from "../components/ProjectDot";
import { useTimerQuery } from "../data/queries";
import { useTimerControl } from "./timer-control";

export const PREVIEW_BANNER_TEXT = "Preview mode. Changes won\u2019t be saved.";

export function PreviewBanner() {
  return (
    <div className="banner preview-banner">
      <Info size={16} aria-hidden="true" />
      <span>{PREVIEW_BANNER_TEXT}</span>
    </div>
  );
}

export function RunningTimerBanner() {
  const timer = useTimerQuery().data ?? null;
  const tc = useTimerControl();
  if (!timer) return null;
  const description = timer.description || "No description";
  return (
    <section className={`banner timer-banner${timer.paused ? " paused" : ""}`} aria-label="Running timer">
      <ProjectDot projectId={timer.projectId} className="timer-banner-dot" />
      <div className="timer-banner-text">
        <strong className="timer-banner-project truncate" title={timer.projectName}>
          {timer.projectName}
        </strong>
        <span className="timer-banner-description truncate" title={description}>
          {description}
        </span>
      </div>
      {timer.paused && <span className="state-badge state-paused">Timer paused</span>}
      <ElapsedClock timer={timer} className={`timer-banner-clock${timer.paused ? " paused" : ""}`} />
      <div className="timer-banner-actions">
        <button
          type="button"
          className="btn btn-outline btn-sm"
          disabled={tc.pausePending || tc.stopPending}
          onClick={() => void tc.pauseOrResume()}
        >
          {timer.paused ? "Resume" : "Pause"}
        </button>
        <button type="button" className="btn btn-outline btn-sm" onClick={() => void tc.openFloatingTimer()}>
          <PictureInPicture2 size={14} aria-hidden="true" />
          Floating timer
        </button>
        <button type="button" className="btn btn-sm" disabled={tc.stopPending} onClick={() => void tc.stop()}>
          <Square size={11} fill="currentColor" aria-hidden="true" />
          Stop
        </button>
      </div>
    </section>
  );
}
