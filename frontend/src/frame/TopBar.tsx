// The top bar: today's date, "Pop-out timer", "Find a project", "Settings".

import { CalendarDays, PictureInPicture2, Search, Settings } from "lucide-react";
import { useEffect, useState } from "react";
import { Tooltip } from "../components/Tooltip";
import { formatTopBarDate } from "../lib/format";
import { localDayBounds } from "../lib/time";
import { SHORTCUT_HINTS } from "./shortcuts";
import { useTimerControl } from "./timer-control";
import { useUiActions } from "./ui-state";

/** Today's date, refreshed at the next local midnight. */
function useToday(): number {
  const [today, setToday] = useState(() => Date.now());
  useEffect(() => {
    const wait = Math.max(1000, localDayBounds(today).end - Date.now() + 1000);
    const id = setTimeout(() => setToday(Date.now()), Math.min(wait, 2 ** 31 - 1));
    return () => clearTimeout(id);
  }, [today]);
  return today;
}

export function TopBar() {
  const ui = useUiActions();
  const { popOutTimer } = useTimerControl();
  const today = useToday();
  return (
    <header className="topbar">
      <div className="topbar-date">
        <CalendarDays size={16} aria-hidden="true" />
        <span>{formatTopBarDate(today)}</span>
      </div>
      <div className="topbar-actions">
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => void popOutTimer()}>
          <PictureInPicture2 size={16} aria-hidden="true" />
          Pop-out timer
        </button>
        <Tooltip label={`Find a project (${SHORTCUT_HINTS.search})`}>
          <button type="button" className="icon-btn" aria-label="Find a project" aria-keyshortcuts="/ Control+F" onClick={ui.findProject}>
            <Search size={17} aria-hidden="true" />
          </button>
        </Tooltip>
        <Tooltip label="Settings">
          <button type="button" className="icon-btn" aria-label="Settings" onClick={() => ui.showView("settings")}>
            <Settings size={17} aria-hidden="true" />
          </button>
        </Tooltip>
      </div>
    </header>
  );
}
