// The floating timer window's page — placeholder until it is built.
// It runs in its own window with its own query cache; the root element carries the
// class "timer-window". Data: useTimer() and useActiveProjectList(5000) from
// src/data/queries.ts; actions through useApi(); window dragging through
// getBridge()?.startWindowDrag() on a mouse press outside [data-no-drag] elements.

import { ElapsedClock } from "../components/ElapsedClock";
import { useTimer } from "../data/queries";

export function FloatingTimer() {
  const timer = useTimer();
  const t = timer.data ?? null;
  return (
    <main className="floating-timer">
      <p className="floating-state">{t ? (t.paused ? "Paused" : "Tracking") : "Ready to track"}</p>
      {t && <p className="floating-project">{t.projectName}</p>}
      <ElapsedClock timer={t} className="floating-clock" />
    </main>
  );
}
