import { describe, expect, it } from "vitest";
import type { Project, Timer } from "../api/types";
import { activeProjectsOf, effectiveRate, effectiveTimerProject, timerElapsedSeconds } from "./timer";

const project = (id: string, extra: Partial<Project> = {}): Project => ({
  id,
  name: `Project ${id}`,
  description: "",
  rateCents: null,
  archived: false,
  createdAt: "2025-01-01T00:00:00Z",
  hours: 0,
  valueCents: 0,
  ...extra,
});

const timer = (extra: Partial<Timer> = {}): Timer => ({
  paused: false,
  segmentStartedAt: "2025-01-31T10:00:00Z",
  elapsedSeconds: 0,
  projectId: "a",
  projectName: "A",
  description: "",
  startedAt: "2025-01-31T09:00:00Z",
  rateCents: 7500,
  ...extra,
});

const at = (iso: string) => Date.parse(iso);

describe("effective timer project", () => {
  const a = project("a");
  const b = project("b");

  it("is the chosen project when it is active", () => {
    expect(effectiveTimerProject("b", [a, b])).toBe("b");
  });

  it("falls back to the only active project", () => {
    expect(effectiveTimerProject("", [a])).toBe("a");
    expect(effectiveTimerProject("gone", [a])).toBe("a");
  });

  it("is none with several active projects and no valid choice", () => {
    expect(effectiveTimerProject("", [a, b])).toBe("");
    expect(effectiveTimerProject("gone", [a, b])).toBe("");
  });

  it("is none without active projects", () => {
    expect(effectiveTimerProject("", [])).toBe("");
    expect(effectiveTimerProject("a", [])).toBe("");
  });

  it("ignores archived projects (the active list leaves them out)", () => {
    const archived = project("c", { archived: true });
    const active = activeProjectsOf([a, archived]);
    expect(active.map((p) => p.id)).toEqual(["a"]);
    expect(effectiveTimerProject("c", active)).toBe("a");
  });
});

describe("timer elapsed seconds", () => {
  it("is 0 without a timer", () => {
    expect(timerElapsedSeconds(null, at("2025-01-31T10:00:00Z"))).toBe(0);
  });

  it("adds the open interval's whole seconds while running", () => {
    expect(timerElapsedSeconds(timer({ elapsedSeconds: 30 }), at("2025-01-31T10:00:05.999Z"))).toBe(35);
  });

  it("stands at the closed intervals' total while paused", () => {
    expect(timerElapsedSeconds(timer({ paused: true, elapsedSeconds: 30 }), at("2025-01-31T12:00:00Z"))).toBe(30);
  });

  it("never counts an open interval that starts in the future", () => {
    expect(timerElapsedSeconds(timer({ elapsedSeconds: 42 }), at("2025-01-31T09:59:00Z"))).toBe(42);
  });

  it("uses startedAt when segmentStartedAt is empty", () => {
    expect(timerElapsedSeconds(timer({ segmentStartedAt: "" }), at("2025-01-31T09:01:00Z"))).toBe(60);
  });

  it("reaches 100 hours", () => {
    expect(timerElapsedSeconds(timer(), at("2025-02-04T14:00:00Z"))).toBe(100 * 3600);
  });
});

describe("effective rate", () => {
  it("is the project's own rate, else the global rate", () => {
    expect(effectiveRate(project("a", { rateCents: 9500 }), 7500)).toBe(9500);
    expect(effectiveRate(project("a"), 7500)).toBe(7500);
    expect(effectiveRate(undefined, 7500)).toBe(7500);
  });
});
