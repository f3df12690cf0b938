import { describe, expect, it } from "vitest";
import type { TimelineBlock } from "../api/types";
import { joinStretches, placeBlocks } from "./timeline";

const DAY = Date.parse("2025-06-10T00:00:00Z");
const at = (h: number) => new Date(DAY + h * 3_600_000).toISOString();
function block(kind: string, from: number, to: number, id = ""): TimelineBlock {
  return {
    kind,
    entryId: id,
    projectId: "p",
    projectName: "P",
    description: "",
    startedAt: at(from),
    endedAt: at(to),
    durationSeconds: (to - from) * 3600,
    overlaps: false,
  };
}

describe("timeline layout", () => {
  it("places blocks by their share of the day and gives shared time lanes", () => {
    const placed = placeBlocks(
      [block("untracked", 6, 8), block("entry", 8, 10, "a"), block("entry", 9, 11, "b"), block("entry", 9.5, 9.75, "c"), block("timer", 12, 13)],
      DAY,
      DAY + 24 * 3_600_000,
    );
    // Shares to a millionth of a percent: the division leaves float noise.
    const r = (v: number) => Math.round(v * 1e6) / 1e6;
    expect(placed.map((p) => [p.block.entryId || p.block.kind, r(p.top), r(p.height), p.lane, p.lanes])).toEqual([
      ["untracked", 25, r(100 / 12), 0, 1],
      ["a", r(100 / 3), r(100 / 12), 0, 3],
      ["b", 37.5, r(100 / 12), 1, 3],
      ["c", r((9.5 / 24) * 100), r((0.25 / 24) * 100), 2, 3],
      ["timer", 50, r(100 / 24), 0, 1],
    ]);
  });

  it("clips blocks to the day", () => {
    const [p] = placeBlocks([block("entry", -2, 3)], DAY, DAY + 24 * 3_600_000);
    expect([p.top, p.height]).toEqual([0, 12.5]);
  });

  it("joins chosen stretches from the first start to the last end", () => {
    expect(joinStretches([block("untracked", 13, 14), block("untracked", 7, 8), block("untracked", 10, 11)])).toEqual({
      startedAt: at(7),
      endedAt: at(14),
    });
    expect(joinStretches([])).toBeNull();
  });
});
