import { describe, expect, it } from "vitest";
import type { ChartSeries } from "../api/types";
import { bucketBounds, bucketLabel, bucketShortLabel, chartBucketFor, chartData, formatShare, lastDays, weekStart } from "./charts";

// The tests run under TZ=Europe/Berlin (package.json): clocks change on 30 March and 26 October 2025.
const local = (y: number, m: number, d: number) => new Date(y, m - 1, d).toISOString();

describe("chartBucketFor", () => {
  it.each([
    ["one day", local(2025, 3, 1), local(2025, 3, 2), "day"],
    ["62 days across the spring change", local(2025, 3, 1), local(2025, 5, 2), "day"],
    ["63 days", local(2025, 3, 1), local(2025, 5, 3), "week"],
    ["a year", local(2025, 1, 1), local(2026, 1, 1), "week"],
    ["all time", "", "", "week"],
  ])("%s", (_name, startAt, endAt, want) => {
    expect(chartBucketFor(startAt, endAt)).toBe(want);
  });
});

describe("bucketBounds", () => {
  it("cuts days at local midnight, 23 and 25 hours long on the clock changes", () => {
    const days = bucketBounds(local(2025, 3, 29), local(2025, 4, 1), "day");
    expect(days).toEqual([local(2025, 3, 29), local(2025, 3, 30), local(2025, 3, 31), local(2025, 4, 1)]);
    const hours = days.slice(1).map((b, i) => (Date.parse(b) - Date.parse(days[i])) / 3_600_000);
    expect(hours).toEqual([24, 23, 24]);
    const fall = bucketBounds(local(2025, 10, 26), local(2025, 10, 27), "day");
    expect((Date.parse(fall[1]) - Date.parse(fall[0])) / 3_600_000).toBe(25);
  });

  it("cuts weeks on Mondays, the first and last clipped to the period", () => {
    // Wednesday 5 March to Thursday 27 March 2025.
    const weeks = bucketBounds(local(2025, 3, 5), local(2025, 3, 27), "week");
    expect(weeks).toEqual([local(2025, 3, 5), local(2025, 3, 10), local(2025, 3, 17), local(2025, 3, 24), local(2025, 3, 27)]);
    for (const b of weeks.slice(1, -1)) expect(new Date(b).getDay()).toBe(1);
  });

  it("gives weekly buckets for a period over 62 days", () => {
    const startAt = local(2025, 1, 1);
    const endAt = local(2025, 6, 1);
    const bounds = bucketBounds(startAt, endAt, chartBucketFor(startAt, endAt));
    // 1 January 2025 is a Wednesday: a short first week, then whole weeks to 26 May, then 1 June.
    expect(bounds.length - 1).toBe(22);
    expect(bounds[1]).toBe(local(2025, 1, 6));
  });
});

describe("lastDays and weekStart", () => {
  it("covers the 14 local days up to and including today", () => {
    const { startAt, endAt } = lastDays(new Date(2025, 3, 5, 15, 30));
    expect(startAt).toBe(local(2025, 3, 23));
    expect(endAt).toBe(local(2025, 4, 6));
    expect(bucketBounds(startAt, endAt, "day")).toHaveLength(15);
  });
  it.each([
    [new Date(2025, 2, 10, 0, 0), local(2025, 3, 10)],
    [new Date(2025, 2, 16, 23, 59), local(2025, 3, 10)],
    [new Date(2025, 2, 5, 12), local(2025, 3, 3)],
  ])("the week of %s starts %s", (at, want) => {
    expect(weekStart(at).toISOString()).toBe(want);
  });
});

describe("bucketLabel", () => {
  it.each([
    [local(2025, 3, 3), local(2025, 3, 4), "day", "Mon Mar 3"],
    [local(2025, 3, 3), local(2025, 3, 10), "week", "Mar 3–9"],
    [local(2025, 3, 31), local(2025, 4, 7), "week", "Mar 31 – Apr 6"],
    [local(2025, 12, 29), local(2026, 1, 5), "week", "Dec 29 – Jan 4, 2026"],
    [local(2025, 3, 5), local(2025, 3, 6), "week", "Mar 5"],
  ] as const)("%s to %s by %s", (startAt, endAt, kind, want) => {
    expect(bucketLabel(startAt, endAt, kind)).toBe(want);
  });
});

describe("bucketShortLabel", () => {
  it.each([
    [local(2025, 3, 3), "day", ["Mon", "3"]],
    [local(2025, 3, 31), "week", ["Mar", "31"]],
  ] as const)("%s by %s", (startAt, kind, want) => {
    expect(bucketShortLabel(startAt, kind)).toEqual(want);
  });
});

describe("chartData", () => {
  const series: ChartSeries = {
    bucket: "day",
    startAt: local(2025, 3, 3),
    endAt: local(2025, 3, 6),
    buckets: [
      { startAt: local(2025, 3, 3), endAt: local(2025, 3, 4), projects: [{ project: 1, seconds: 3600, valueCents: 5000 }] },
      { startAt: local(2025, 3, 4), endAt: local(2025, 3, 5), projects: [] },
      {
        startAt: local(2025, 3, 5),
        endAt: local(2025, 3, 6),
        projects: [
          { project: 1, seconds: 1800, valueCents: 2500 },
          { project: 0, seconds: 7200, valueCents: 0 },
        ],
      },
    ],
    projects: [
      { projectId: "b", projectName: "Проект Б", seconds: 7200, valueCents: 0 },
      { projectId: "a", projectName: "Alpha", seconds: 5400, valueCents: 7500 },
    ],
  };

  it("sums each bucket and names its projects", () => {
    const data = chartData(series);
    expect(data.rows.map((r) => [r.label, r.seconds, r.valueCents])).toEqual([
      ["Mon Mar 3", 3600, 5000],
      ["Tue Mar 4", 0, 0],
      ["Wed Mar 5", 9000, 2500],
    ]);
    expect(data.rows[2].parts.map((p) => p.projectName)).toEqual(["Alpha", "Проект Б"]);
    expect(data.maxSeconds).toBe(9000);
    expect(data.projects.map((p) => [p.projectName, p.timeShare, p.valueShare])).toEqual([
      ["Проект Б", 7200 / 12600, 0],
      ["Alpha", 5400 / 12600, 1],
    ]);
  });

  it("keeps one project's time when one is chosen", () => {
    const data = chartData(series, "a");
    expect(data.rows.map((r) => r.seconds)).toEqual([3600, 0, 1800]);
    expect(data.projects.map((p) => [p.projectId, p.timeShare])).toEqual([["a", 1]]);
    expect(data.seconds).toBe(5400);
  });
});

describe("formatShare", () => {
  it.each([
    [0, "0%"],
    [0.004, "<1%"],
    [0.005, "1%"],
    [0.3333, "33%"],
    [1, "100%"],
  ])("%s → %s", (share, want) => {
    expect(formatShare(share)).toBe(want);
  });
});
