import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Bridge } from "../bridge";
import { renderApp } from "../test/render";
import { KEEP_ABOVE_NOTE, startDragOnPress } from "./FloatingTimer";

function mockBridge() {
  const handlers = new Set<() => void>();
  const bridge: Pick<Bridge, "on"> = {
    on: (_event, handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  return { bridge, fire: () => handlers.forEach((h) => h()) };
}

describe("floating timer page", { timeout: 20_000 }, () => {
  it("starts on the first active project, pauses, resumes and stops", async () => {
    const store = new PreviewStore();
    const api = createPreviewApi(store);
    const start = vi.spyOn(api, "start");
    const stop = vi.spyOn(api, "stop");
    const { user } = renderApp({ api, window: "timer" });
    expect(screen.getByText("Ready to track")).toBeInTheDocument();
    const list = screen.getByRole("combobox", { name: "Timer project" });
    await waitFor(() => expect(list).toBeEnabled());
    expect(list).toHaveValue("p-1");
    expect(screen.getByTestId("elapsed-clock")).toHaveTextContent("00:00:00");
    expect(screen.getByRole("button", { name: "Stop, save and close timer" })).toBeDisabled();

    await user.click(await screen.findByRole("button", { name: "Start timer" }));
    await screen.findByText("Tracking");
    expect(start).toHaveBeenCalledWith("p-1", "");
    expect(screen.getByText("Website redesign")).toHaveAttribute("title", "Website redesign");
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Pause timer" }));
    await screen.findByText("Paused");
    await user.click(screen.getByRole("button", { name: "Resume timer" }));
    await screen.findByText("Tracking");
    await user.click(screen.getByRole("button", { name: "Stop, save and close timer" }));
    await screen.findByText("Ready to track");
    expect(stop).toHaveBeenCalledWith("");
    expect(store.entries()).toHaveLength(2);
  });

  it("uses the chosen project and shows a failed action in the error line until the next action", async () => {
    const api = createPreviewApi(new PreviewStore());
    vi.spyOn(api, "start").mockRejectedValueOnce(new Error("A timer is already running. Stop it first."));
    const { user } = renderApp({ api, window: "timer" });
    const list = screen.getByRole("combobox", { name: "Timer project" });
    await waitFor(() => expect(list).toBeEnabled());
    await user.selectOptions(list, "p-3");
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("A timer is already running. Stop it first.");
    expect(alert).toHaveAttribute("title", "A timer is already running. Stop it first.");
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    await screen.findByText("Tracking");
    expect(screen.getByText("Client support")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("offers to create a project when there is none, and the toggle stays disabled", async () => {
    const store = new PreviewStore();
    for (const p of store.projects()) store.deleteProject(p.id);
    renderApp({ api: createPreviewApi(store), window: "timer" });
    const list = screen.getByRole("combobox", { name: "Timer project" });
    await waitFor(() => expect(list).toBeEnabled());
    expect(list).toHaveTextContent("Create a project in the main window");
    expect(screen.getByRole("button", { name: "Start timer" })).toBeDisabled();
  });

  it("hides the window, showing the fallback text when hiding fails without one", async () => {
    const api = createPreviewApi(new PreviewStore());
    const hide = vi.spyOn(api, "hideFloatingTimer").mockResolvedValueOnce().mockRejectedValueOnce(new Error(""));
    const { user } = renderApp({ api, window: "timer" });
    await user.click(screen.getByRole("button", { name: "Hide" }));
    expect(hide).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Hide" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not hide timer.");
  });

  it("drops a failed action's text once a reload shows the timer changed elsewhere", async () => {
    const store = new PreviewStore();
    const api = createPreviewApi(store);
    vi.spyOn(api, "start").mockRejectedValueOnce(new Error("A timer is already running. Stop it first."));
    const timerLoads = vi.spyOn(api, "timer");
    const { bridge, fire } = mockBridge();
    const { user } = renderApp({ api, bridge, window: "timer" });
    await waitFor(() => expect(screen.getByRole("combobox", { name: "Timer project" })).toBeEnabled());
    await user.click(screen.getByRole("button", { name: "Start timer" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("A timer is already running. Stop it first.");

    // a reload that brings the same state keeps the text…
    const loads = timerLoads.mock.calls.length;
    act(() => fire());
    await waitFor(() => expect(timerLoads.mock.calls.length).toBeGreaterThan(loads));
    await waitFor(() => expect(screen.getByRole("button", { name: "Start timer" })).toBeEnabled());
    expect(screen.getByRole("alert")).toHaveTextContent("A timer is already running. Stop it first.");

    // …one that shows the timer started elsewhere clears it
    store.start("p-2", "");
    act(() => fire());
    await screen.findByText("Tracking");
    expect(screen.getByText("Brand guidelines")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("follows a timer started elsewhere on timer:changed", async () => {
    const store = new PreviewStore();
    const { bridge, fire } = mockBridge();
    renderApp({ api: createPreviewApi(store), bridge, window: "timer" });
    await waitFor(() => expect(screen.getByRole("combobox", { name: "Timer project" })).toBeEnabled());
    store.start("p-2", "from the main window");
    act(() => fire());
    await screen.findByText("Tracking");
    expect(screen.getByText("Brand guidelines")).toBeInTheDocument();
  });
});

describe("window dragging", () => {
  // A detached tree: closest() works without the document.
  const page = document.createElement("main");
  page.innerHTML = `<p id="text">00:00:01</p><div data-no-drag><button id="btn"><svg id="icon"></svg></button></div><select id="sel"></select>`;
  const el = (id: string) => page.querySelector(`#${id}`)!;

  it.each([
    ["text, primary button", "text", 0, 1],
    ["the page itself", "page", 0, 1],
    ["text, secondary button", "text", 2, 0],
    ["a button", "btn", 0, 0],
    ["an icon inside a button", "icon", 0, 0],
    ["a list", "sel", 0, 0],
  ])("a press on %s", (_case, id, button, moves) => {
    const drag = vi.fn();
    startDragOnPress({ button, target: id === "page" ? page : el(id) }, drag);
    expect(drag).toHaveBeenCalledTimes(moves);
  });
});

describe("floating timer page on a desktop that keeps no window on top", { timeout: 20_000 }, () => {
  const announce = (keepAbove: boolean | undefined) => {
    window.__HOURBEACON__ = keepAbove === undefined ? undefined : { keepAbove };
  };
  afterEach(() => {
    announce(undefined);
    localStorage.clear();
  });

  it.each([
    { keepAbove: undefined, shown: false },
    { keepAbove: true, shown: false },
    { keepAbove: false, shown: true },
  ])("keepAbove $keepAbove: note shown $shown", ({ keepAbove, shown }) => {
    announce(keepAbove);
    renderApp({ api: createPreviewApi(new PreviewStore()), window: "timer" });
    expect(screen.queryByText(KEEP_ABOVE_NOTE) !== null).toBe(shown);
  });

  it("says it once: dismissed, it stays away in the next window", async () => {
    announce(false);
    const first = renderApp({ api: createPreviewApi(new PreviewStore()), window: "timer" });
    expect(screen.getByRole("status")).toHaveTextContent(KEEP_ABOVE_NOTE);
    await first.user.click(screen.getByRole("button", { name: "OK" }));
    expect(screen.queryByText(KEEP_ABOVE_NOTE)).not.toBeInTheDocument();
    first.unmount();
    renderApp({ api: createPreviewApi(new PreviewStore()), window: "timer" });
    expect(screen.getByText("Ready to track")).toBeInTheDocument();
    expect(screen.queryByText(KEEP_ABOVE_NOTE)).not.toBeInTheDocument();
  });
});
