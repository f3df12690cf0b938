// The live clock: "00:00:00" without a timer; while a timer runs it reads
// the clock every 1,000 ms; a paused timer stands still at its closed intervals' total.

import { useEffect, useState } from "react";
import { formatClock } from "../lib/format";
import { timerElapsedSeconds, type TimerClock } from "../lib/timer";

interface Props {
  timer: TimerClock | null | undefined;
  className?: string;
  /** Tells this clock apart where a page shows more than one. */
  testId?: string;
}

export function ElapsedClock({ timer, className, testId = "elapsed-clock" }: Props) {
  const [now, setNow] = useState(() => Date.now());
  const running = !!timer && !timer.paused;

  useEffect(() => {
    // A changed timer record restarts the tick.
    setNow(Date.now());
    if (!running) return;
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, [timer, running]);

  return (
    <span className={["mono", className].filter(Boolean).join(" ")} data-testid={testId}>
      {formatClock(timerElapsedSeconds(timer, now))}
    </span>
  );
}
