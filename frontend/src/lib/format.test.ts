import { describe, expect, it } from "vitest";
import {
  errorText,
  formatBackupDate,
  formatFileSize,
  formatClock,
  formatDate,
  formatDateTime,
  formatDuration,
  formatHours,
  formatMoney,
  formatTime,
  formatTopBarDate,
} from "./format";

describe("formatMoney", () => {
  it.each([
    [7500, "$75.00"],
    [175750, "$1,757.50"],
    [0, "$0.00"],
    [1, "$0.01"],
    [99, "$0.99"],
    [91875, "$918.75"],
    [123456789, "$1,234,567.89"],
    [-2550, "-$25.50"],
  ])("%d cents → %s", (cents, text) => {
    expect(formatMoney(cents)).toBe(text);
  });
});

describe("formatDuration", () => {
  it.each([
    [3725, "1h 2m"],
    [59, "0h 0m"],
    [60, "0h 1m"],
    [90000, "25h 0m"],
    [0, "0h 0m"],
    [3599, "0h 59m"],
    [360000, "100h 0m"],
    [-5, "0h 0m"],
  ])("%d s → %s", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe("formatClock", () => {
  it.each([
    [0, "00:00:00"],
    [59, "00:00:59"],
    [3725, "01:02:05"],
    [100 * 3600, "100:00:00"],
    [-3, "00:00:00"],
  ])("%d s → %s", (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe("date and time texts in the local zone", () => {
  it("runs in a zone with an offset, so local conversions are exercised", () => {
    expect(new Date("2025-01-05T12:00:00Z").getTimezoneOffset()).not.toBe(0);
  });

  // Local times built with the Date constructor are the computer's local time.
  it.each([
    [new Date(2025, 0, 5, 15, 7), "Jan 5, 3:07 PM", "Jan 5, 2025", "3:07 PM"],
    [new Date(2025, 0, 5, 0, 5), "Jan 5, 12:05 AM", "Jan 5, 2025", "12:05 AM"],
    [new Date(2024, 11, 31, 12, 0), "Dec 31, 12:00 PM", "Dec 31, 2024", "12:00 PM"],
    [new Date(2025, 6, 14, 9, 30), "Jul 14, 9:30 AM", "Jul 14, 2025", "9:30 AM"],
  ])("%s", (date, dateTime, day, time) => {
    const stamp = date.toISOString();
    expect(formatDateTime(stamp)).toBe(dateTime);
    expect(formatDate(stamp)).toBe(day);
    expect(formatTime(stamp)).toBe(time);
  });

  it("converts UTC time stamps to local time (Berlin is UTC+1 in winter, UTC+2 in summer)", () => {
    expect(formatDateTime("2025-01-05T14:07:00Z")).toBe("Jan 5, 3:07 PM");
    expect(formatDateTime("2025-07-05T13:07:00Z")).toBe("Jul 5, 3:07 PM");
    expect(formatDate("2025-01-31T23:30:00Z")).toBe("Feb 1, 2025");
    expect(formatTime("2025-01-31T14:05:09.123456789Z")).toBe("3:05 PM");
  });

  it("gives an empty text for something that is not an instant", () => {
    expect(formatDateTime("")).toBe("");
    expect(formatDate("not a date")).toBe("");
  });

  it("formats the top bar date as short weekday, month and day", () => {
    expect(formatTopBarDate(new Date(2025, 0, 31, 10, 0))).toBe("Fri, Jan 31");
  });
});

describe("small helpers", () => {
  it("prints hours with one decimal", () => {
    expect(formatHours(18.5)).toBe("18.5");
    expect(formatHours(0)).toBe("0.0");
    expect(formatHours(7.75)).toBe("7.8");
  });

  it("takes an error's message, else the fallback", () => {
    expect(errorText(new Error("Enter a project name."), "x")).toBe("Enter a project name.");
    expect(errorText(new Error(""), "Could not save project")).toBe("Could not save project");
    expect(errorText("plain text")).toBe("plain text");
    expect(errorText(undefined, "fallback")).toBe("fallback");
  });
});

describe("formatFileSize", () => {
  it.each([
    [0, "1 KB"],
    [1, "1 KB"],
    [499, "1 KB"],
    [1500, "2 KB"],
    [48_213, "48 KB"],
    [999_499, "999 KB"],
    [999_500, "1000 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1.0 MB"],
    [1_049_999, "1.0 MB"],
    [1_050_000, "1.1 MB"],
    [12_345_678, "12.3 MB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("formatBackupDate (Europe/Berlin)", () => {
  it.each([
    ["2025-01-05T14:07:00Z", "Jan 5, 2025, 3:07 PM"],
    ["2025-07-31T22:30:00Z", "Aug 1, 2025, 12:30 AM"],
    ["2024-12-31T11:05:09Z", "Dec 31, 2024, 12:05 PM"],
    ["2025-03-30T00:59:00Z", "Mar 30, 2025, 1:59 AM"],
    ["2025-03-30T01:00:00Z", "Mar 30, 2025, 3:00 AM"],
    ["not a date", ""],
  ])("%s → %j", (instant, text) => {
    expect(formatBackupDate(instant)).toBe(text);
  });
});
