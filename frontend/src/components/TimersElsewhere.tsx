// The timers running or paused on the user's other computers: one line each, "Running on
// <computer>", the project and the live clock. The timer card and the floating window show
// them beside this computer's own timer, which they never are.

import type { TimerElsewhere } from "../api/types";
import { useTimersElsewhereQuery } from "../data/queries";
import { elsewhereState, elsewhereTitle } from "../lib/elsewhere";
import { ElapsedClock } from "./ElapsedClock";

const NONE: TimerElsewhere[] = [];

interface Props {
  className?: string;
  /** At most this many lines; the rest are counted ("+2") and named in that count's title. */
  max?: number;
}

export function TimersElsewhere({ className, max = Infinity }: Props) {
  const timers = useTimersElsewhereQuery().data ?? NONE;
  if (timers.length === 0) return null;
  const shown = timers.slice(0, max);
  const rest = timers.slice(shown.length);
  return (
    <ul className={["elsewhere", className].filter(Boolean).join(" ")} aria-label="Timers on your other computers">
      {shown.map((t, i) => (
        <li key={t.deviceId} className="elsewhere-row" title={elsewhereTitle(t)}>
          <span className={`elsewhere-mark${t.paused ? " paused" : ""}`} aria-hidden="true" />
          <span className="elsewhere-where truncate">{elsewhereState(t)}</span>
          {t.projectName && <span className="elsewhere-project truncate">{t.projectName}</span>}
          <ElapsedClock timer={t} testId="elsewhere-clock" className={`elsewhere-clock${t.paused ? " paused" : ""}`} />
          {i === shown.length - 1 && rest.length > 0 && (
            <span className="elsewhere-more" title={rest.map(elsewhereTitle).join("\n")}>
              +{rest.length}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}
