// The day timeline's layout: where each block sits on the day's scale, and the side-by-side
// lanes of entries that share time.

import type { TimelineBlock } from "../api/types";

export interface PlacedBlock {
  block: TimelineBlock;
  /** Share of the day before the block starts, and the block's share, 0–100. */
  top: number;
  height: number;
  /** Entries and the timer: its lane and how many lanes its group of overlapping blocks uses. */
  lane: number;
  lanes: number;
}

/** Places the blocks on a day from `dayStart` to `dayEnd` (ms). Entries and timer intervals
 *  that share time go into lanes side by side; untracked stretches never share time with them. */
export function placeBlocks(blocks: readonly TimelineBlock[], dayStart: number, dayEnd: number): PlacedBlock[] {
  const span = dayEnd - dayStart;
  const share = (ms: number) => Math.max(0, Math.min(100, ((ms - dayStart) / span) * 100));
  const placed: PlacedBlock[] = blocks.map((block) => {
    const from = Date.parse(block.startedAt);
    const to = Date.parse(block.endedAt);
    return { block, top: share(from), height: share(to) - share(from), lane: 0, lanes: 1 };
  });
  // Groups of tracked blocks joined by shared time; in each, a block takes the first lane free
  // at its start.
  let group: PlacedBlock[] = [];
  let laneEnds: number[] = [];
  let groupEnd = -Infinity;
  const close = () => {
    for (const p of group) p.lanes = laneEnds.length;
    group = [];
    laneEnds = [];
  };
  for (const p of placed) {
    if (p.block.kind === "untracked") continue;
    const from = Date.parse(p.block.startedAt);
    const to = Date.parse(p.block.endedAt);
    if (from >= groupEnd) close();
    let lane = laneEnds.findIndex((end) => end <= from);
    if (lane < 0) {
      lane = laneEnds.length;
      laneEnds.push(to);
    } else laneEnds[lane] = to;
    p.lane = lane;
    group.push(p);
    groupEnd = Math.max(groupEnd, to);
  }
  close();
  return placed;
}

/** One entry's times for several chosen stretches: from the first start to the last end. */
export function joinStretches(stretches: readonly TimelineBlock[]): { startedAt: string; endedAt: string } | null {
  if (stretches.length === 0) return null;
  let from = stretches[0];
  let to = stretches[0];
  for (const s of stretches) {
    if (Date.parse(s.startedAt) < Date.parse(from.startedAt)) from = s;
    if (Date.parse(s.endedAt) > Date.parse(to.endedAt)) to = s;
  }
  return { startedAt: from.startedAt, endedAt: to.endedAt };
}
