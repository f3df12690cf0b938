// Another computer's timer on the timer card and in the floating window: named by that
// computer, with its project and its own clock, never taken for this computer's timer.

import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { TimerElsewhere } from "../api/types";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { renderApp } from "../test/render";

const LONG_NAME = "Workstation in the back office of the second floor, by the window";
const LONG_PROJECT = "Quarterly compliance review for the northern region, phase two, with annexes";

function elsewhere(over: Partial<TimerElsewhere>): TimerElsewhere {
  return {
    deviceId: "d-1",
    deviceName: "Desk",
    paused: false,
    segmentStartedAt: new Date(Date.now() - 754_000).toISOString(),
    elapsedSeconds: 0,
    projectId: "p-9",
    projectName: "Alpha",
    description: "",
    startedAt: new Date(Date.now() - 754_000).toISOString(),
    ...over,
  };
}

/** The list, once the first render (slow under a loaded machine) has answered. */
function elsewhereList() {
  return screen.findByRole("list", { name: "Timers on your other computers" }, { timeout: 10_000 });
}

function apiWith(timers: TimerElsewhere[]) {
  const api = createPreviewApi(new PreviewStore());
  vi.spyOn(api, "timersElsewhere").mockResolvedValue(timers);
  return api;
}

describe("timers on other computers", { timeout: 20_000 }, () => {
  it("shows on the timer card beside this computer's timer, which stays ready", async () => {
    const api = apiWith([
      elsewhere({}),
      elsewhere({ deviceId: "d-2", deviceName: "Laptop", paused: true, elapsedSeconds: 3 * 3600 + 5, projectName: "Beta" }),
    ]);
    renderApp({ api });
    const list = await elsewhereList();
    const [desk, laptop] = within(list).getAllByRole("listitem");
    expect(within(desk).getByText("Running on Desk")).toBeInTheDocument();
    expect(within(desk).getByText("Alpha")).toBeInTheDocument();
    // Twelve minutes and 34 seconds when the test began, counted on since.
    const [h, m, s] = within(desk).getByTestId("elsewhere-clock").textContent!.split(":").map(Number);
    expect(h * 3600 + m * 60 + s).toBeGreaterThanOrEqual(754);
    expect(h * 3600 + m * 60 + s).toBeLessThan(754 + 60);
    expect(within(laptop).getByText("Paused on Laptop")).toBeInTheDocument();
    expect(within(laptop).getByTestId("elsewhere-clock")).toHaveTextContent("03:00:05");
    // This computer's own timer is not the other one's.
    expect(screen.getByText("Ready")).toBeInTheDocument();
    expect(screen.getByTestId("elapsed-clock")).toHaveTextContent("00:00:00");
    expect(screen.getByRole("button", { name: "Start timer" })).toBeInTheDocument();
  });

  it("shows nothing while no other computer has a timer", async () => {
    const api = apiWith([]);
    renderApp({ api });
    await waitFor(() => expect(api.timersElsewhere).toHaveBeenCalled());
    expect(await screen.findByText("Ready")).toBeInTheDocument();
    expect(screen.queryByRole("list", { name: "Timers on your other computers" })).not.toBeInTheDocument();
  });

  it("keeps long names on one line, whole in the row's title", async () => {
    renderApp({ api: apiWith([elsewhere({ deviceName: LONG_NAME, projectName: LONG_PROJECT, description: "notes" })]) });
    const row = within(await elsewhereList()).getByRole("listitem");
    expect(row).toHaveAttribute("title", `Running on ${LONG_NAME} · ${LONG_PROJECT} · notes`);
    expect(within(row).getByText(`Running on ${LONG_NAME}`)).toHaveClass("truncate");
    expect(within(row).getByText(LONG_PROJECT)).toHaveClass("truncate");
  });

  it("shows in the floating window's header, the first one and a count of the rest", async () => {
    const api = apiWith([
      elsewhere({}),
      elsewhere({ deviceId: "d-2", deviceName: "Laptop", projectName: "Beta" }),
      elsewhere({ deviceId: "d-3", deviceName: "Tablet", projectName: "Gamma", paused: true }),
    ]);
    const { user } = renderApp({ api, window: "timer" });
    const row = within(await elsewhereList()).getByRole("listitem");
    expect(within(row).getByText("Running on Desk")).toBeInTheDocument();
    expect(within(row).getByText("+2")).toHaveAttribute("title", "Running on Laptop · Beta\nPaused on Tablet · Gamma");
    // The start form is this computer's, and starting here is allowed.
    expect(screen.getByText("Ready to track")).toBeInTheDocument();
    const projects = screen.getByRole("combobox", { name: "Timer project" });
    await waitFor(() => expect(projects).toBeEnabled());
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    await screen.findByText("Tracking");
    // The compact layout keeps the other computer's line.
    expect(within(screen.getByRole("list", { name: "Timers on your other computers" })).getByText("Running on Desk")).toBeInTheDocument();
    expect(screen.getByTestId("elapsed-clock")).toBeInTheDocument();
  });
});
