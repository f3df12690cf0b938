import { describe, expect, it } from "vitest";
import {
  fromBoundary,
  fromDateAllowed,
  laterDayHint,
  editedInstant,
  liveCalculation,
  liveCalculationBetween,
  localMinuteToISO,
  pageCount,
  pagination,
  toBoundary,
  toDateAllowed,
  toLocalMinute,
} from "./entries";

describe("pagination line", () => {
  it.each([
    // total, page, size, range, page text, previous disabled, next disabled
    [0, 1, 25, "0 entries", "Page 1 of 1", true, true],
    [112, 1, 25, "1\u201325 of 112", "Page 1 of 5", true, false],
    [112, 2, 25, "26\u201350 of 112", "Page 2 of 5", false, false],
    [112, 5, 25, "101\u2013112 of 112", "Page 5 of 5", false, true],
    [112, 2, 100, "101\u2013112 of 112", "Page 2 of 2", false, true],
    [100, 4, 25, "76\u2013100 of 100", "Page 4 of 4", false, true],
    [101, 4, 25, "76\u2013100 of 101", "Page 4 of 5", false, false],
    [1, 1, 10, "1\u20131 of 1", "Page 1 of 1", true, true],
    // a page past the end (the last entry of the last page was deleted)
    [100, 5, 25, "101\u2013100 of 100", "Page 5 of 4", false, true],
  ])("%d entries, page %d of size %d: %s, %s", (total, page, size, range, pageText, prev, next) => {
    expect(pagination(total, page, size)).toEqual({
      range,
      pageText,
      previousDisabled: prev,
      nextDisabled: next,
    });
  });

  it.each([
    [0, 25, 1],
    [25, 25, 1],
    [26, 25, 2],
    [112, 10, 12],
    [112, 50, 3],
  ])("%d entries at %d per page make %d pages", (total, size, pages) => {
    expect(pageCount(total, size)).toBe(pages);
  });
});

describe("date filter boundaries (Europe/Berlin)", () => {
  it("runs in a zone with an offset", () => {
    expect(process.env.TZ).toBe("Europe/Berlin");
  });

  it.each([
    // from date, from boundary, to boundary of the same date
    ["2025-01-31", "2025-01-30T23:00:00.000Z", "2025-01-31T23:00:00.000Z"],
    ["2025-07-15", "2025-07-14T22:00:00.000Z", "2025-07-15T22:00:00.000Z"],
    // summer time starts on 2025-03-30: that local day has 23 hours
    ["2025-03-30", "2025-03-29T23:00:00.000Z", "2025-03-30T22:00:00.000Z"],
    // and ends on 2025-10-26: 25 hours
    ["2025-10-26", "2025-10-25T22:00:00.000Z", "2025-10-26T23:00:00.000Z"],
    // the to date at the end of a month and of a year rolls over
    ["2024-12-31", "2024-12-30T23:00:00.000Z", "2024-12-31T23:00:00.000Z"],
    ["2024-02-29", "2024-02-28T23:00:00.000Z", "2024-02-29T23:00:00.000Z"],
  ])("%s runs from %s to %s", (date, from, to) => {
    expect(fromBoundary(date)).toBe(from);
    expect(toBoundary(date)).toBe(to);
  });

  it("sends nothing for an empty date", () => {
    expect(fromBoundary("")).toBe("");
    expect(toBoundary("")).toBe("");
  });

  it("an entry of the evening before overlaps the local day", () => {
    // 23:30 to 00:30 local across the start of Jan 31
    const started = new Date(2025, 0, 30, 23, 30).getTime();
    const ended = new Date(2025, 0, 31, 0, 30).getTime();
    expect(ended > Date.parse(fromBoundary("2025-01-31"))).toBe(true);
    expect(started < Date.parse(toBoundary("2025-01-31"))).toBe(true);
    // ...but not the day after
    expect(ended > Date.parse(fromBoundary("2025-02-01"))).toBe(false);
  });

  it.each([
    ["2025-01-31", "", true],
    ["2025-01-31", "2025-01-31", true],
    ["2025-01-30", "2025-01-31", true],
    ["2025-02-01", "2025-01-31", false],
    ["", "2025-01-31", true],
  ])("from %j with to %j is allowed: %s", (from, to, allowed) => {
    expect(fromDateAllowed(from, to)).toBe(allowed);
    expect(toDateAllowed(to, from)).toBe(allowed);
  });
});

describe("entry dialog times", () => {
  it("cuts an instant to the local minute", () => {
    expect(toLocalMinute("2025-01-31T09:00:37.250Z")).toBe("2025-01-31T10:00");
    expect(toLocalMinute("2025-07-01T21:59:59Z")).toBe("2025-07-01T23:59");
    expect(toLocalMinute("not a time")).toBe("");
  });

  it("turns local minutes into UTC text with milliseconds", () => {
    expect(localMinuteToISO("2025-01-31T10:00")).toBe("2025-01-31T09:00:00.000Z");
    expect(localMinuteToISO("2025-07-01T00:15")).toBe("2025-06-30T22:15:00.000Z");
    expect(localMinuteToISO("")).toBe("");
  });

  it("round-trips an entry from 10:00:37 to 10:45:12 to 10:00 and 10:45", () => {
    const start = localMinuteToISO(toLocalMinute("2025-01-31T09:00:37Z"));
    const end = localMinuteToISO(toLocalMinute("2025-01-31T09:45:12Z"));
    expect([start, end]).toEqual(["2025-01-31T09:00:00.000Z", "2025-01-31T09:45:00.000Z"]);
  });

  it.each([
    ["2025-01-31T10:00", "2025-01-31T11:30", 8500, { seconds: 5400, cents: 12750 }],
    ["2025-01-31T10:00", "2025-01-31T10:01", 7500, { seconds: 60, cents: 125 }],
    // 1 minute at $0.30/hr is half a cent: rounded up
    ["2025-01-31T10:00", "2025-01-31T10:01", 30, { seconds: 60, cents: 1 }],
    // across the start of summer time: 01:00 to 04:00 local is two hours
    ["2025-03-30T01:00", "2025-03-30T04:00", 3600, { seconds: 7200, cents: 7200 }],
    ["2025-01-31T10:00", "2025-01-31T10:00", 7500, null],
    ["2025-01-31T11:00", "2025-01-31T10:00", 7500, null],
    ["", "2025-01-31T10:00", 7500, null],
  ])("%s to %s at %d cents/hr: %j", (start, end, rate, result) => {
    expect(liveCalculation(start, end, rate)).toEqual(result);
  });
});

describe("times kept unless changed", () => {
  // An entry of 09:41:43–10:21:58 local (Europe/Berlin in winter is UTC+1).
  const stored = { start: "2025-01-31T08:41:43.250Z", end: "2025-01-31T09:21:58Z" };
  const shown = { start: toLocalMinute(stored.start), end: toLocalMinute(stored.end) };

  it("opens on the minutes 09:41 and 10:21", () => {
    expect(shown).toEqual({ start: "2025-01-31T09:41", end: "2025-01-31T10:21" });
  });

  it.each([
    ["an untouched time is saved as stored, seconds and fraction kept", shown.start, stored.start],
    ["a changed minute is cut to the minute", "2025-01-31T09:45", "2025-01-31T08:45:00.000Z"],
    ["a changed date with the same clock time is cut too", "2025-01-30T09:41", "2025-01-30T08:41:00.000Z"],
    ["an emptied field is no instant", "", ""],
  ])("%s", (_case, field, saved) => {
    expect(editedInstant(field, shown.start, stored.start)).toBe(saved);
  });

  it("a new entry has nothing stored: its minutes are saved", () => {
    expect(editedInstant("2025-01-31T09:41", "", undefined)).toBe("2025-01-31T08:41:00.000Z");
  });

  // The review's case: editing only the description turned $40.25 into $40.00.
  it("keeps the money of an entry whose times were not touched", () => {
    const kept = liveCalculationBetween(editedInstant(shown.start, shown.start, stored.start), editedInstant(shown.end, shown.end, stored.end), 6000);
    expect(kept).toEqual({ seconds: 2414, cents: 4023 });
    expect(liveCalculation(shown.start, shown.end, 6000)).toEqual({ seconds: 2400, cents: 4000 });
  });
});

describe("the next-day hint", () => {
  // local times (the tests run at Europe/Berlin)
  const at = (d: number, h: number, m = 0) => new Date(2025, 0, d, h, m).toISOString();
  it.each([
    ["the same day", at(31, 9), at(31, 17), ""],
    ["across midnight", at(30, 23, 46), at(31, 2, 19), "+1 day"],
    ["ending at midnight exactly", at(30, 22), at(31, 0), "+1 day"],
    ["over three nights", at(28, 20), at(31, 1), "+3 days"],
    ["an unreadable end", at(31, 9), "nonsense", ""],
  ])("%s", (_case, start, end, hint) => {
    expect(laterDayHint(start, end)).toBe(hint);
  });

  it("counts calendar days across a daylight-saving change", () => {
    // Berlin moves to summer time in the night of March 30, 2025
    expect(laterDayHint(new Date(2025, 2, 29, 23, 0).toISOString(), new Date(2025, 2, 30, 4, 0).toISOString())).toBe("+1 day");
  });
});
