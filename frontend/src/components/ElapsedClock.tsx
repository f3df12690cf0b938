// The live clock: "00:00:00" without a timer; while a timer runs it reads
// the clock every 1,000 ms; a paused timer stands still at its closed intervals' total.

import { useEffect, useState } from "react";
import type { Timer } from "../api/types";
import { formatClock } from "../lib/format";
import { timerElapsedSeconds } from "../lib/timer";

interface Props {
  timer: Timer | null | undefined;
  className?: string;
}

export function ElapsedClock({ timer, className }: Props) {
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
    <span className={["mono", className].filter(Boolean).join(" ")} data-testid="elapsed-clock">
      {formatClock(timerElapsedSeconds(timer, now))}
    </span>
  );
}
