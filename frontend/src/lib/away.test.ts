import { describe, expect, it } from "vitest";
import type { AwaySpan } from "../api/types";
import { awayChoiceLabels, awayLength, awayQuestion, awayShort } from "./away";

// Texts are local times; the tests run in Europe/Berlin (UTC+1 in winter).
const span: AwaySpan = {
  id: "a",
  kind: "away",
  startedAt: "2025-01-31T11:03:00Z",
  endedAt: "2025-01-31T11:45:30Z",
  timerStartedAt: "2025-01-31T10:00:00Z",
};

describe("away texts", () => {
  it.each([
    [0, "0 min"],
    [59_999, "0 min"],
    [42 * 60_000 + 30_000, "42 min"],
    [60 * 60_000, "1 h"],
    [65 * 60_000, "1 h 5 min"],
    [-5, "0 min"],
    [Number.NaN, "0 min"],
  ])("%d ms reads %s", (ms, text) => {
    expect(awayLength(ms)).toBe(text);
  });

  it("asks about an absence with its local times and length", () => {
    expect(awayQuestion(span, Date.parse("2025-01-31T12:00:00Z"), 10)).toBe("You were away from 12:03 PM to 12:45 PM (42 min).");
    expect(awayShort(span, 0)).toBe("Away 12:03 PM–12:45 PM (42 min)");
    expect(awayChoiceLabels(span)).toEqual({ keep: "Keep the time", remove: "Remove the time", stop: "Stop at 12:03 PM" });
  });

  it("asks about a long-running timer with the time since it passed the threshold", () => {
    const long: AwaySpan = { ...span, kind: "long", startedAt: "2025-01-31T19:00:00Z", endedAt: "" };
    const now = Date.parse("2025-01-31T20:12:00Z");
    expect(awayQuestion(long, now, 10)).toBe("The timer passed 10 hours at 8:00 PM (1 h 12 min ago).");
    expect(awayQuestion(long, now, 1)).toBe("The timer passed 1 hour at 8:00 PM (1 h 12 min ago).");
    expect(awayShort(long, now)).toBe("Long run since 8:00 PM (1 h 12 min)");
    expect(awayQuestion(long, Date.parse("2025-01-31T19:00:59Z"), 10)).toBe("The timer passed 10 hours at 8:00 PM (just now).");
  });
});
