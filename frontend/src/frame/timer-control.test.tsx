import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { TIMER_PROJECT_SELECT_ID } from "./MainWindowContext";
import { useTimerController } from "./useTimerController";

function setup() {
  const store = new PreviewStore();
  const api = createPreviewApi(store);
  const start = vi.spyOn(api, "start");
  const reloadAll = vi.fn(async () => {});
  const showNotice = vi.fn();
  const activeProjects = store.projects();
  const hook = renderHook(() => useTimerController({ api, activeProjects, timer: null, reloadAll, showNotice }));
  return { hook, start, reloadAll, showNotice };
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("timer actions", () => {
  it("without a project moves the focus to the project list and calls nothing", async () => {
    const select = document.createElement("select");
    select.id = TIMER_PROJECT_SELECT_ID;
    document.body.append(select);
    const { hook, start, reloadAll } = setup();
    await act(() => hook.result.current.start());
    expect(select).toHaveFocus();
    expect(start).not.toHaveBeenCalled();
    expect(reloadAll).not.toHaveBeenCalled();
  });

  it("starts on an explicit project without a selection (the project page), then empties the note and reloads", async () => {
    const { hook, start, reloadAll } = setup();
    act(() => hook.result.current.setWorkNote("Copy edits"));
    await act(() => hook.result.current.start("p-3"));
    expect(start).toHaveBeenCalledWith("p-3", "Copy edits");
    expect(hook.result.current.timerProject).toBe("p-3");
    expect(hook.result.current.workNote).toBe("");
    expect(hook.result.current.startPending).toBe(false);
    expect(reloadAll).toHaveBeenCalledTimes(1);
  });

  it("shows a failure as the notice and keeps the note", async () => {
    const { hook, showNotice, reloadAll } = setup();
    act(() => hook.result.current.setWorkNote("kept"));
    await act(() => hook.result.current.stop());
    expect(showNotice).toHaveBeenCalledWith("No timer is running");
    expect(hook.result.current.workNote).toBe("kept");
    expect(reloadAll).not.toHaveBeenCalled();
  });
});
