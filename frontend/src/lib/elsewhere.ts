// What the pages say of a timer on another computer.

import type { TimerElsewhere } from "../api/types";

/** "Running on Desk" or "Paused on Desk". */
export function elsewhereState(timer: TimerElsewhere): string {
  return `${timer.paused ? "Paused" : "Running"} on ${timer.deviceName}`;
}

/** The whole line as one text (the row's title, where the row is cut short): where, what and
 *  why. A project this computer has not received yet has no name here: none is shown. */
export function elsewhereTitle(timer: TimerElsewhere): string {
  return [elsewhereState(timer), timer.projectName, timer.description].filter((part) => part !== "").join(" · ");
}
