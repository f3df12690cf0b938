import { describe, expect, it } from "vitest";
import { cellText, DURATION_MESSAGES, localeFirstDay, moveCell, placeEntry, readDuration, weekDays, weekStartOf } from "./week";

describe("durations typed into a cell", () => {
  it.each([
    ["1:30", 5400],
    ["0:05", 300],
    ["1.5", 5400],
    ["1,25", 4500],
    [".5", 1800],
    ["8", 28800],
    ["90m", 5400],
    ["90 min", 5400],
    ["2h", 7200],
    ["1h30m", 5400],
    ["1h 30m", 5400],
    [" 24:00 ", 86400],
  ])("reads %j as %i seconds", (text, seconds) => {
    expect(readDuration(text)).toEqual({ seconds });
  });

  it.each([
    ["", DURATION_MESSAGES.unreadable],
    ["abc", DURATION_MESSAGES.unreadable],
    ["1:75", DURATION_MESSAGES.unreadable],
    ["1.5.2", DURATION_MESSAGES.unreadable],
    ["-1:00", DURATION_MESSAGES.negative],
    ["-30m", DURATION_MESSAGES.negative],
    ["0", DURATION_MESSAGES.zero],
    ["0m", DURATION_MESSAGES.zero],
    ["24:01", DURATION_MESSAGES.tooLong(24)],
    ["25h", DURATION_MESSAGES.tooLong(24)],
  ])("refuses %j", (text, error) => {
    expect(readDuration(text)).toEqual({ error });
  });

  it("measures against the day's own length on clock-change days", () => {
    expect(readDuration("23:30", 23)).toEqual({ error: DURATION_MESSAGES.tooLong(23) });
    expect(readDuration("24:30", 25)).toEqual({ seconds: 24.5 * 3600 });
  });

  it("shows a cell's time as hours and minutes, seconds dropped", () => {
    expect(cellText(0)).toBe("");
    expect(cellText(59)).toBe("0:00");
    expect(cellText(5459)).toBe("1:30");
    expect(cellText(90000)).toBe("25:00");
  });
});

describe("the week's days", () => {
  it("starts on the locale's first day, Monday by default", () => {
    // Wednesday, June 11, 2025, in the afternoon.
    const wednesday = new Date(2025, 5, 11, 15, 30);
    expect(weekStartOf(wednesday)).toEqual(new Date(2025, 5, 9));
    expect(weekStartOf(wednesday, 0)).toEqual(new Date(2025, 5, 8));
    expect(weekStartOf(new Date(2025, 5, 9, 0, 0), 1)).toEqual(new Date(2025, 5, 9));
    expect(weekStartOf(new Date(2025, 5, 15, 23, 59), 1)).toEqual(new Date(2025, 5, 9));
    expect([0, 1, 6]).toContain(localeFirstDay("en-US"));
    expect(localeFirstDay("not a tag!")).toBe(1);
  });

  it("has days of 23 and 25 hours when the clocks change (Europe/Berlin)", () => {
    const hours = (start: Date) => {
      const d = weekDays(start);
      return d.slice(0, 7).map((day, i) => (d[i + 1].getTime() - day.getTime()) / 3_600_000);
    };
    expect(hours(new Date(2025, 2, 24))).toEqual([24, 24, 24, 24, 24, 24, 23]);
    expect(hours(new Date(2025, 9, 20))).toEqual([24, 24, 24, 24, 24, 24, 25]);
  });
});

describe("where a typed duration's entry goes", () => {
  const day = new Date(2025, 5, 10);
  const next = new Date(2025, 5, 11);
  it.each([
    ["at 9:00 without entries", null, 3600, new Date(2025, 5, 10, 9), new Date(2025, 5, 10, 10)],
    ["right after the last entry", new Date(2025, 5, 10, 14, 20).getTime(), 1800, new Date(2025, 5, 10, 14, 20), new Date(2025, 5, 10, 14, 50)],
    ["earlier when it would run past midnight", new Date(2025, 5, 10, 23).getTime(), 7200, new Date(2025, 5, 10, 22), next],
    ["the whole day", null, 86400, day, next],
  ])("%s", (_, lastEnd, seconds, start, end) => {
    expect(placeEntry(day, next, lastEnd as number | null, seconds as number)).toEqual({ start: (start as Date).getTime(), end: (end as Date).getTime() });
  });
});

describe("moving in the grid", () => {
  it.each([
    ["ArrowRight", { row: 1, col: 3 }],
    ["ArrowLeft", { row: 1, col: 1 }],
    ["ArrowUp", { row: 0, col: 2 }],
    ["ArrowDown", { row: 2, col: 2 }],
    ["Home", { row: 1, col: 0 }],
    ["End", { row: 1, col: 6 }],
    ["Enter", null],
  ])("%s from the middle", (key, want) => {
    expect(moveCell({ row: 1, col: 2 }, key, 3, 7)).toEqual(want);
  });
  it("stays inside at the edges", () => {
    expect(moveCell({ row: 0, col: 0 }, "ArrowUp", 3, 7)).toEqual({ row: 0, col: 0 });
    expect(moveCell({ row: 2, col: 6 }, "ArrowRight", 3, 7)).toEqual({ row: 2, col: 6 });
    expect(moveCell({ row: 2, col: 6 }, "ArrowDown", 3, 7)).toEqual({ row: 2, col: 6 });
  });
});
