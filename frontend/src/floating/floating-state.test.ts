import { describe, expect, it } from "vitest";
import type { Project, Timer } from "../api/types";
import { floatingView, type FloatingInputs } from "./floating-state";

const project = (id: string, name: string): Project => ({
  id,
  name,
  description: "",
  rateCents: null,
  archived: false,
  createdAt: "2025-01-31T10:00:00Z",
  hours: 0,
  valueCents: 0,
});
const alpha = project("a", "Alpha");
const beta = project("b", "Beta");
const timer = (paused: boolean): Timer => ({
  paused,
  segmentStartedAt: "2025-01-31T10:00:00Z",
  elapsedSeconds: 0,
  projectId: "a",
  projectName: "Alpha",
  description: "",
  startedAt: "2025-01-31T10:00:00Z",
  rateCents: 7500,
});

const base: FloatingInputs = {
  timer: null,
  timerLoaded: true,
  timerError: "",
  projects: [alpha, beta],
  projectsLoaded: true,
  projectsError: "",
  chosenProject: "",
  inFlight: null,
  actionError: "",
  hideError: "",
};

describe("floating page state", () => {
  it.each([
    ["no timer", null, "Ready to track", "start", "Start timer", false],
    ["running", timer(false), "Tracking", "pause", "Pause timer", true],
    ["paused", timer(true), "Paused", "resume", "Resume timer", false],
  ] as const)("%s", (_case, t, stateText, toggleAction, toggleLabel, running) => {
    const view = floatingView({ ...base, timer: t });
    expect(view).toMatchObject({ stateText, toggleAction, toggleLabel, running });
  });

  it.each([
    ["nothing chosen: the first active project", "", [alpha, beta], "a"],
    ["the chosen project", "b", [alpha, beta], "b"],
    ["a chosen project that dropped out (archived elsewhere)", "b", [alpha], "a"],
    ["no active projects", "b", [], null],
  ])("current project: %s", (_case, chosen, projects, id) => {
    expect(floatingView({ ...base, chosenProject: chosen, projects }).currentProject?.id ?? null).toBe(id);
  });

  it.each([
    // case, changes, toggle disabled, stop disabled, project list disabled
    ["ready with projects", {}, false, true, false],
    ["no projects at all", { projects: [] }, true, true, false],
    ["timer not loaded yet", { timerLoaded: false }, true, true, false],
    ["projects not loaded yet", { projectsLoaded: false }, false, true, true],
    ["timer load failed", { timerError: "database is locked" }, true, true, false],
    ["start in flight", { inFlight: "start" }, true, true, true],
    ["running", { timer: timer(false) }, false, false, false],
    ["running, no projects", { timer: timer(false), projects: [] }, false, false, false],
    ["paused, resume in flight", { timer: timer(true), inFlight: "resume" }, true, true, true],
    ["running, last timer load failed", { timer: timer(false), timerError: "x" }, true, false, false],
  ] as const)("%s", (_case, changes, toggle, stop, list) => {
    const view = floatingView({ ...base, ...changes } as FloatingInputs);
    expect([view.toggleDisabled, view.stopDisabled, view.projectListDisabled]).toEqual([toggle, stop, list]);
  });

  it("shows the first non-empty of action, timer, projects and hide errors", () => {
    const all = { actionError: "A", timerError: "T", projectsError: "P", hideError: "H" };
    expect(floatingView({ ...base, ...all }).errorText).toBe("A");
    expect(floatingView({ ...base, ...all, actionError: "" }).errorText).toBe("T");
    expect(floatingView({ ...base, ...all, actionError: "", timerError: "" }).errorText).toBe("P");
    expect(floatingView({ ...base, hideError: "H" }).errorText).toBe("H");
    expect(floatingView(base).errorText).toBe("");
  });
});
