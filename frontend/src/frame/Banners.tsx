// The preview banner and the running-timer banner.

import { Info, PictureInPicture2, Square } from "lucide-react";
import { ElapsedClock } from "../components/ElapsedClock";
import { useMainWindow } from "./MainWindowContext";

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
  const { timer, timerControl: tc } = useMainWindow();
  if (!timer) return null;
  return (
    <section className="banner timer-banner" aria-label="Running timer">
      <span className="dot timer-banner-dot" aria-hidden="true" />
      <strong className="timer-banner-project">{timer.projectName}</strong>
      <span className="timer-banner-description">{timer.description || "No description"}</span>
      <ElapsedClock timer={timer} className="timer-banner-clock" />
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
