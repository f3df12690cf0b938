import { describe, expect, it } from "vitest";
import type { TimerElsewhere } from "../api/types";
import { elsewhereState, elsewhereTitle } from "./elsewhere";

const desk: TimerElsewhere = {
  deviceId: "d-1",
  deviceName: "Desk",
  paused: false,
  segmentStartedAt: "2025-06-10T08:00:00Z",
  elapsedSeconds: 0,
  projectId: "p-1",
  projectName: "Alpha",
  description: "drafting",
  startedAt: "2025-06-10T08:00:00Z",
};

describe("a timer on another computer", () => {
  it.each([
    ["running", desk, "Running on Desk", "Running on Desk · Alpha · drafting"],
    ["paused", { ...desk, paused: true }, "Paused on Desk", "Paused on Desk · Alpha · drafting"],
    ["without a description", { ...desk, description: "" }, "Running on Desk", "Running on Desk · Alpha"],
    ["on a project not here yet", { ...desk, projectName: "" }, "Running on Desk", "Running on Desk · drafting"],
  ])("is told %s", (_case, timer, state, title) => {
    expect(elsewhereState(timer)).toBe(state);
    expect(elsewhereTitle(timer)).toBe(title);
  });
});
