// Preview mode's week timesheet and day timeline, from the in-memory entries: each day's part
// of an entry as the report of that day clips it (preview mode records no activity, so it has
// no untracked time).

import type { DayTimeline, Entry, TimelineBlock, WeekRow, WeekTimesheet } from "./contract.gen";

type Clipped = (projectId: string, from: string, to: string) => Entry[];

export function previewWeek(clipped: Clipped, weekStart: string): WeekTimesheet {
  const start = new Date(weekStart);
  const days = Array.from({ length: 8 }, (_, i) => new Date(start.getFullYear(), start.getMonth(), start.getDate() + i).toISOString());
  const rows = new Map<string, WeekRow>();
  const sheet: WeekTimesheet = {
    weekStart,
    dayStarts: days,
    rows: [],
    daySeconds: Array(7).fill(0),
    dayValueCents: Array(7).fill(0),
    seconds: 0,
    valueCents: 0,
  };
  for (let d = 0; d < 7; d++) {
    for (const e of clipped("", days[d], days[d + 1])) {
      let row = rows.get(e.projectId);
      if (!row) {
        row = {
          projectId: e.projectId,
          projectName: e.projectName,
          daySeconds: Array(7).fill(0),
          dayValueCents: Array(7).fill(0),
          dayEntries: Array(7).fill(0),
          seconds: 0,
          valueCents: 0,
        };
        rows.set(e.projectId, row);
      }
      row.daySeconds[d] += e.durationSeconds;
      row.dayValueCents[d] += e.valueCents;
      row.dayEntries[d] += 1;
      row.seconds += e.durationSeconds;
      row.valueCents += e.valueCents;
      sheet.daySeconds[d] += e.durationSeconds;
      sheet.dayValueCents[d] += e.valueCents;
      sheet.seconds += e.durationSeconds;
      sheet.valueCents += e.valueCents;
    }
  }
  sheet.rows = [...rows.values()].sort((a, b) => a.projectName.toLowerCase().localeCompare(b.projectName.toLowerCase()));
  return sheet;
}

export function previewTimeline(clipped: Clipped, dayStart: string, dayEnd: string): DayTimeline {
  const entries = clipped("", dayStart, dayEnd).sort((a, b) => Date.parse(a.startedAt) - Date.parse(b.startedAt));
  let latestEnd = -Infinity;
  let latest = -1;
  const overlaps = entries.map(() => false);
  entries.forEach((e, i) => {
    const from = Date.parse(e.startedAt);
    const to = Date.parse(e.endedAt);
    if (from < latestEnd) {
      overlaps[i] = true;
      overlaps[latest] = true;
    }
    if (to > latestEnd) {
      latestEnd = to;
      latest = i;
    }
  });
  const blocks: TimelineBlock[] = entries.map((e, i) => ({
    kind: "entry",
    entryId: e.id,
    projectId: e.projectId,
    projectName: e.projectName,
    description: e.description,
    startedAt: e.startedAt,
    endedAt: e.endedAt,
    durationSeconds: e.durationSeconds,
    overlaps: overlaps[i],
  }));
  const trackedSeconds = blocks.reduce((sum, b) => sum + b.durationSeconds, 0);
  return { dayStart, dayEnd, blocks, trackedSeconds, untrackedSeconds: 0 };
}
