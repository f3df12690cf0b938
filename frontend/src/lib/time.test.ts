import { describe, expect, it } from "vitest";
import type { Entry } from "../api/types";
import { localDateStartISO, localDayBounds, todayTrackedSeconds } from "./time";

const entry = (startedAt: Date, endedAt: Date): Entry => ({
  id: `${startedAt.getTime()}`,
  projectId: "p",
  projectName: "P",
  description: "",
  startedAt: startedAt.toISOString(),
  endedAt: endedAt.toISOString(),
  durationSeconds: Math.floor((endedAt.getTime() - startedAt.getTime()) / 1000),
  rateCents: 7500,
  valueCents: 0,
});

describe("Today across local midnight", () => {
  it("runs in Europe/Berlin (not UTC), so local midnight differs from UTC midnight", () => {
    expect(process.env.TZ).toBe("Europe/Berlin");
    expect(localDateStartISO(2025, 1, 31)).toBe("2025-01-30T23:00:00.000Z");
  });

  it("counts an entry from 23:00 yesterday to 01:00 today as 1h", () => {
    const now = new Date(2025, 0, 31, 9, 0);
    const e = entry(new Date(2025, 0, 30, 23, 0), new Date(2025, 0, 31, 1, 0));
    expect(todayTrackedSeconds([e], now)).toBe(3600);
  });

  it("counts only the part before the next midnight of an entry running into tomorrow", () => {
    const now = new Date(2025, 0, 31, 23, 30);
    const e = entry(new Date(2025, 0, 31, 23, 15), new Date(2025, 1, 1, 0, 45));
    expect(todayTrackedSeconds([e], now)).toBe(45 * 60);
  });

  it("ignores entries of other days and sums the rest", () => {
    const now = new Date(2025, 0, 31, 12, 0);
    const entries = [
      entry(new Date(2025, 0, 30, 9, 0), new Date(2025, 0, 30, 17, 0)),
      entry(new Date(2025, 0, 31, 8, 0), new Date(2025, 0, 31, 8, 30)),
      entry(new Date(2025, 0, 31, 10, 0), new Date(2025, 0, 31, 10, 0, 59, 999)),
      entry(new Date(2025, 1, 1, 0, 0), new Date(2025, 1, 1, 2, 0)),
    ];
    expect(todayTrackedSeconds(entries, now)).toBe(30 * 60 + 59);
  });

  it("uses the local calendar day, not the UTC one", () => {
    // 00:30 local on Jan 31 is 23:30 UTC on Jan 30: the entry belongs to Jan 31 locally.
    const e = entry(new Date(2025, 0, 31, 0, 10), new Date(2025, 0, 31, 0, 40));
    expect(todayTrackedSeconds([e], new Date(2025, 0, 31, 0, 50))).toBe(30 * 60);
    expect(todayTrackedSeconds([e], new Date(2025, 0, 30, 23, 50))).toBe(0);
  });

  it("has 23 hours on the day summer time begins", () => {
    const { start, end } = localDayBounds(new Date(2025, 2, 30, 12, 0));
    expect((end - start) / 3600_000).toBe(23);
    const allDay = entry(new Date(2025, 2, 29, 12, 0), new Date(2025, 2, 31, 12, 0));
    expect(todayTrackedSeconds([allDay], new Date(2025, 2, 30, 12, 0))).toBe(23 * 3600);
  });
});
