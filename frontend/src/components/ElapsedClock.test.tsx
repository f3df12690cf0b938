import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Timer } from "../api/types";
import { ElapsedClock } from "./ElapsedClock";

const T0 = Date.parse("2025-01-31T10:00:00.000Z");

const timer = (extra: Partial<Timer> = {}): Timer => ({
  paused: false,
  segmentStartedAt: "2025-01-31T10:00:00.000Z",
  elapsedSeconds: 0,
  projectId: "p-1",
  projectName: "Website redesign",
  description: "",
  startedAt: "2025-01-31T10:00:00.000Z",
  rateCents: 9500,
  ...extra,
});

const clock = () => screen.getByTestId("elapsed-clock").textContent;
const tick = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("ElapsedClock", () => {
  it("shows 00:00:00 without a timer and does not tick", () => {
    render(<ElapsedClock timer={null} />);
    expect(clock()).toBe("00:00:00");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ticks once a second while running", () => {
    render(<ElapsedClock timer={timer({ elapsedSeconds: 60 })} />);
    expect(clock()).toBe("00:01:00");
    tick(1000);
    expect(clock()).toBe("00:01:01");
    tick(4000);
    expect(clock()).toBe("00:01:05");
  });

  it("stands still while paused", () => {
    render(<ElapsedClock timer={timer({ paused: true, elapsedSeconds: 125 })} />);
    expect(clock()).toBe("00:02:05");
    expect(vi.getTimerCount()).toBe(0);
    tick(10_000);
    expect(clock()).toBe("00:02:05");
  });

  it("continues from the paused total after a resume", () => {
    const { rerender } = render(<ElapsedClock timer={timer({ paused: true, elapsedSeconds: 125 })} />);
    tick(30_000);
    rerender(<ElapsedClock timer={timer({ elapsedSeconds: 125, segmentStartedAt: new Date(Date.now()).toISOString() })} />);
    expect(clock()).toBe("00:02:05");
    tick(1000);
    expect(clock()).toBe("00:02:06");
  });

  it("never shows negative time for an interval that starts in the future", () => {
    render(<ElapsedClock timer={timer({ elapsedSeconds: 42, segmentStartedAt: "2025-01-31T10:05:00.000Z" })} />);
    expect(clock()).toBe("00:00:42");
  });

  it("lets the hours grow past two digits", () => {
    render(<ElapsedClock timer={timer({ paused: true, elapsedSeconds: 100 * 3600 })} />);
    expect(clock()).toBe("100:00:00");
  });

  it("is drawn with fixed-width digits", () => {
    render(<ElapsedClock timer={null} className="big" />);
    expect(screen.getByTestId("elapsed-clock")).toHaveClass("mono", "big");
  });
});
