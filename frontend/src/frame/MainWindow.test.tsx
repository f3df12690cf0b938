import { act, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi, createServiceApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Timer } from "../api/types";
import { windowKind } from "../App";
import type { Bridge } from "../bridge";
import { renderApp } from "../test/render";

const PREVIEW_BANNER = "Preview mode. Changes won\u2019t be saved.";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const notice = () => screen.getByRole("status");

describe("main window frame in preview mode", () => {
  it("shows the preview banner, the sidebar, the top bar and the overview heading", async () => {
    renderApp();
    expect(screen.getByText(PREVIEW_BANNER)).toBeInTheDocument();
    expect(screen.getByText("HourBeacon")).toBeInTheDocument();
    expect(screen.getByText("Time tracker")).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 1, name: "Overview" })).toBeInTheDocument();
    expect(screen.getByText("Hours and earnings.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "New project" })).toBeInTheDocument();
    for (const label of ["Overview", "Projects", "Time entries", "Reports", "Settings"]) {
      expect(within(nav()).getByRole("button", { name: new RegExp(`^${label}`) })).toBeInTheDocument();
    }
    expect(within(nav()).getByRole("button", { name: /^Overview/ })).toHaveAttribute("aria-current", "page");
    expect(screen.getByRole("button", { name: "Pop-out timer" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Find a project" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Add project" })).toBeInTheDocument();
    // the three sample projects: sidebar and "Your projects"
    for (const name of ["Website redesign", "Brand guidelines", "Client support"]) {
      expect(await screen.findAllByText(name)).not.toHaveLength(0);
    }
    expect(screen.getByText("3 ACTIVE")).toBeInTheDocument();
    expect(screen.getByText("18.5 hrs tracked")).toBeInTheDocument();
    expect(screen.getByText("$1,757.50")).toBeInTheDocument();
    // summary cards
    expect(screen.getByText("38h 30m")).toBeInTheDocument();
    expect(screen.getByText("$3,257.50")).toBeInTheDocument();
    expect(screen.getByText("No entries yet.")).toBeInTheDocument();
    expect(screen.getByText("Start a timer to add the first one.")).toBeInTheDocument();
  });

  it("switches views with their headings; the project view marks Projects", async () => {
    const { user } = renderApp();
    const headings: [RegExp, string, string][] = [
      [/^Projects/, "Projects", "Create and manage projects."],
      [/^Time entries/, "Time entries", "Review and edit tracked time."],
      [/^Reports/, "Reports", "Review and export time by date or project."],
      [/^Settings/, "Settings", "Set your rate and manage backups."],
    ];
    for (const [item, title, line] of headings) {
      await user.click(within(nav()).getByRole("button", { name: item }));
      expect(screen.getByRole("heading", { level: 1, name: title })).toBeInTheDocument();
      expect(screen.getByText(line)).toBeInTheDocument();
    }
    expect(screen.getByRole("heading", { level: 1, name: "Settings" })).toBeInTheDocument();
    await user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
    expect(screen.getByRole("button", { name: "Add time entry" })).toBeInTheDocument();

    await user.click(await screen.findByRole("button", { name: "Brand guidelines" }));
    expect(screen.getByRole("heading", { level: 1, name: "Project" })).toBeInTheDocument();
    expect(screen.getByText("Time and earnings for this project.")).toBeInTheDocument();
    expect(within(nav()).getByRole("button", { name: /^Projects/ })).toHaveAttribute("aria-current", "page");

    await user.click(screen.getByRole("button", { name: "Find a project" }));
    expect(screen.getByRole("heading", { level: 1, name: "Projects" })).toBeInTheDocument();
  });

  it("collapses and expands the sidebar", async () => {
    const { user } = renderApp();
    await user.click(screen.getByRole("button", { name: "Collapse sidebar" }));
    expect(screen.getByRole("button", { name: "Expand sidebar" })).toBeInTheDocument();
    expect(screen.getByRole("complementary")).toHaveClass("collapsed");
    await user.click(screen.getByRole("button", { name: "Expand sidebar" }));
    expect(screen.getByRole("button", { name: "Collapse sidebar" })).toBeInTheDocument();
  });

  it("keeps a notice across views until it is dismissed", async () => {
    const { user } = renderApp();
    await user.click(screen.getByRole("button", { name: "Pop-out timer" }));
    expect(notice()).toHaveTextContent("Open the desktop app to use the pop-out timer.");
    await user.click(within(nav()).getByRole("button", { name: /^Reports/ }));
    expect(notice()).toHaveTextContent("Open the desktop app to use the pop-out timer.");
    await user.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(notice()).toHaveTextContent("");
  });

  it("runs the timer: start, pause, resume, stop with a new description", async () => {
    const { user } = renderApp();
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(within(select).getAllByRole("option")).toHaveLength(4));
    expect(within(select).getAllByRole("option")[0]).toHaveTextContent("Choose a project");
    expect(screen.getByText("Choose a project to start tracking time.")).toBeInTheDocument();
    expect(screen.getByText("Ready")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Start timer" })).toBeDisabled();

    await user.selectOptions(select, "p-1");
    expect(screen.getByText("$95.00/hr")).toBeInTheDocument();
    await user.type(screen.getByPlaceholderText("What are you working on? (optional)"), "Homepage");
    await user.click(screen.getByRole("button", { name: "Start timer" }));

    const banner = await screen.findByRole("region", { name: "Running timer" });
    expect(within(banner).getByText("Website redesign")).toBeInTheDocument();
    expect(within(banner).getByText("Homepage")).toBeInTheDocument();
    expect(screen.getByText("Running")).toBeInTheDocument();
    const field = screen.getByPlaceholderText("Add a description (optional)");
    expect(field).toHaveValue("");
    expect(field).toHaveAccessibleName("Work description");

    await user.click(within(banner).getByRole("button", { name: "Pause" }));
    expect(await within(banner).findByRole("button", { name: "Resume" })).toBeInTheDocument();
    expect(screen.getByText("Paused")).toBeInTheDocument();
    await user.click(within(banner).getByRole("button", { name: "Resume" }));
    expect(await within(banner).findByRole("button", { name: "Pause" })).toBeInTheDocument();

    // Floating timer does nothing outside the desktop app.
    await user.click(within(banner).getByRole("button", { name: "Floating timer" }));
    expect(notice()).toHaveTextContent("");

    await user.type(field, "Hero section");
    await user.click(screen.getByRole("button", { name: "Stop & save entry" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Running timer" })).not.toBeInTheDocument());
    expect(screen.getByText("Ready")).toBeInTheDocument();
    // two work intervals → two entries, both with the stop description
    expect(await screen.findByText("2 ENTRIES")).toBeInTheDocument();
    expect(screen.getAllByText("Hero section")).toHaveLength(2);
    expect(within(nav()).getByRole("button", { name: /^Time entries/ })).toHaveTextContent("2");
    expect(screen.getByPlaceholderText("What are you working on? (optional)")).toHaveValue("");
  });

  it("keeps the timer running when Enter is pressed in its description field", async () => {
    const store = new PreviewStore();
    const api = createPreviewApi(store);
    const stop = vi.spyOn(api, "stop");
    store.start("p-1", "Started");
    const { user } = renderApp({ api });
    const field = await screen.findByPlaceholderText("Add a description (optional)");
    await user.type(field, "A note{Enter}");
    expect(stop).not.toHaveBeenCalled();
    expect(store.timer()).not.toBeNull();
    expect(field).toHaveValue("A note");
    expect(screen.getByRole("region", { name: "Running timer" })).toBeInTheDocument();
    // the button still stops it, with the typed description
    await user.click(screen.getByRole("button", { name: "Stop & save entry" }));
    await waitFor(() => expect(screen.queryByRole("region", { name: "Running timer" })).not.toBeInTheDocument());
    expect(stop).toHaveBeenCalledWith("A note");
  });

  it("moves the focus to the project list on Enter in the description with no project chosen", async () => {
    const api = createPreviewApi(new PreviewStore());
    const start = vi.spyOn(api, "start");
    const { user } = renderApp({ api });
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(within(select).getAllByRole("option")).toHaveLength(4));
    await user.type(screen.getByPlaceholderText("What are you working on? (optional)"), "Homepage{Enter}");
    expect(select).toHaveFocus();
    expect(start).not.toHaveBeenCalled();
    // with a project chosen, Enter starts the timer
    await user.selectOptions(select, "p-2");
    await user.type(screen.getByPlaceholderText("What are you working on? (optional)"), "{Enter}");
    await screen.findByRole("region", { name: "Running timer" });
    expect(start).toHaveBeenCalledWith("p-2", "Homepage");
  });

  it("says paused in words and colour in the banner and the timer card", async () => {
    const store = new PreviewStore();
    store.start("p-1", "");
    store.pause();
    renderApp({ api: createPreviewApi(store) });
    const banner = await screen.findByRole("region", { name: "Running timer" });
    expect(within(banner).getByText("Timer paused")).toBeInTheDocument();
    expect(banner).toHaveClass("paused");
    expect(within(banner).getByTestId("elapsed-clock")).toHaveClass("paused");
    expect(screen.getByText("Paused")).toHaveClass("state-paused");
    const clocks = screen.getAllByTestId("elapsed-clock");
    for (const clock of clocks) expect(clock).not.toHaveClass("live");
  });

  it("preselects the only active project; with none the start button stays disabled", async () => {
    const store = new PreviewStore();
    store.archiveProject("p-2", true);
    store.archiveProject("p-3", true);
    renderApp({ api: createPreviewApi(store) });
    await waitFor(() => expect(screen.getByRole("combobox", { name: "Select project" })).toHaveValue("p-1"));
    expect(screen.getByRole("button", { name: "Start timer" })).toBeEnabled();
  });

  it("with no active projects offers only \u201cChoose a project\u201d", async () => {
    const store = new PreviewStore();
    for (const id of ["p-1", "p-2", "p-3"]) store.deleteProject(id);
    renderApp({ api: createPreviewApi(store) });
    expect(await screen.findByText("No projects yet. Add one to begin.")).toBeInTheDocument();
    const select = screen.getByRole("combobox", { name: "Select project" });
    expect(within(select).getAllByRole("option")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Start timer" })).toBeDisabled();
  });

  it("shows a failed start in the notice line and keeps the typed description", async () => {
    const api = createPreviewApi(new PreviewStore());
    api.start = vi.fn().mockRejectedValue(new Error("Restore this project before tracking time."));
    const { user } = renderApp({ api });
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(within(select).getAllByRole("option")).toHaveLength(4));
    await user.selectOptions(select, "p-2");
    await user.type(screen.getByPlaceholderText("What are you working on? (optional)"), "Logo");
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    await waitFor(() => expect(notice()).toHaveTextContent("Restore this project before tracking time."));
    expect(screen.getByPlaceholderText("What are you working on? (optional)")).toHaveValue("Logo");
  });

  it("asks before deleting a recent entry; Cancel keeps it, confirming deletes it", async () => {
    const store = new PreviewStore();
    store.saveEntry({
      id: "e-1",
      projectId: "p-3",
      projectName: "",
      description: "",
      startedAt: "2025-01-30T09:00:00Z",
      endedAt: "2025-01-30T10:02:05Z",
      durationSeconds: 0,
      rateCents: 7500,
      valueCents: 0,
    });
    const { user } = renderApp({ api: createPreviewApi(store) });
    expect(await screen.findByText("Time entry")).toBeInTheDocument();
    expect(screen.getByText("1h 2m")).toBeInTheDocument();
    expect(screen.getByText("$77.60")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Delete time entry" }));
    let dialog = await screen.findByRole("dialog", { name: "Delete entry?" });
    expect(dialog).toHaveTextContent("This time entry will be permanently deleted.");
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(screen.getByText("Time entry")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Delete time entry" }));
    dialog = await screen.findByRole("dialog", { name: "Delete entry?" });
    await user.click(within(dialog).getByRole("button", { name: "Delete entry" }));
    expect(await screen.findByText("No entries yet.")).toBeInTheDocument();
  });
});

describe("desktop mode", () => {
  function desktopApi(initialTimer: Timer | null) {
    let timer = initialTimer;
    const call = vi.fn(async (method: string) => {
      switch (method) {
        case "ListProjects":
          return [
            { id: "a", name: "Alpha", description: "", rateCents: null, archived: false, createdAt: "", hours: 1, valueCents: 7500 },
          ];
        case "ListEntries":
          return [];
        case "GetActiveTimer":
          return timer;
        case "GetSettings":
          return { currency: "USD", globalRateCents: 7500 };
        default:
          return null;
      }
    });
    return { api: createServiceApi({ call: call as unknown as Bridge["call"] }) as Api, call, setTimer: (t: Timer | null) => (timer = t) };
  }

  function eventBridge() {
    const handlers = new Set<() => void>();
    const bridge: Pick<Bridge, "on"> = {
      on: (_e, h) => {
        handlers.add(h);
        return () => handlers.delete(h);
      },
    };
    return { bridge, fire: () => act(() => handlers.forEach((h) => h())) };
  }

  const running: Timer = {
    paused: false,
    segmentStartedAt: new Date().toISOString(),
    elapsedSeconds: 0,
    projectId: "a",
    projectName: "Alpha",
    description: "",
    startedAt: new Date().toISOString(),
    rateCents: 7500,
  };

  it("has no preview banner, and follows timer:changed without user action", async () => {
    const { api, setTimer } = desktopApi(running);
    const { bridge, fire } = eventBridge();
    renderApp({ api, bridge });
    const banner = await screen.findByRole("region", { name: "Running timer" });
    expect(within(banner).getByText("No description")).toBeInTheDocument();
    expect(screen.queryByText(PREVIEW_BANNER)).not.toBeInTheDocument();

    setTimer(null); // stopped in the floating window
    fire();
    await waitFor(() => expect(screen.queryByRole("region", { name: "Running timer" })).not.toBeInTheDocument());
    expect(screen.getByText("Ready")).toBeInTheDocument();
  });

  it("opens the floating window from the banner and from Pop-out timer; shows failures", async () => {
    const { api, call } = desktopApi(running);
    const { user } = renderApp({ api });
    const banner = await screen.findByRole("region", { name: "Running timer" });
    await user.click(within(banner).getByRole("button", { name: "Floating timer" }));
    expect(call).toHaveBeenCalledWith("ShowFloatingTimer", []);
    call.mockRejectedValueOnce(new Error("window gone"));
    await user.click(screen.getByRole("button", { name: "Pop-out timer" }));
    await waitFor(() => expect(notice()).toHaveTextContent("window gone"));
  });

  it("logs the timer project choice", async () => {
    const { api, call } = desktopApi(null);
    const { user } = renderApp({ api });
    const select = await screen.findByRole("combobox", { name: "Select project" });
    await waitFor(() => expect(select).toHaveValue("a"));
    await user.selectOptions(select, "");
    expect(call).toHaveBeenCalledWith("LogTimerSelection", ["", 1, false]);
  });
});

describe("window switch", () => {
  it("reads ?window=timer as the floating window and anything else as the main window", () => {
    expect(windowKind("?window=timer")).toBe("timer");
    expect(windowKind("")).toBe("main");
    expect(windowKind("?window=main")).toBe("main");
    expect(windowKind("?window=")).toBe("main");
  });

  it("shows the floating timer page instead of the frame", async () => {
    renderApp({ window: "timer" });
    expect(await screen.findByText("Ready to track")).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Main navigation" })).not.toBeInTheDocument();
  });
});
