import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { ApiProvider } from "../data/api-context";
import { createQueryClient, queryKeys } from "../data/queries";
import { TimerControlProvider, useTimerControl } from "./timer-control";
import { TIMER_PROJECT_SELECT_ID, UiStateProvider, useUiState } from "./ui-state";
import { MESSAGES } from "../api/messages";

function setup({ followsTimerEvents = false } = {}) {
  const store = new PreviewStore();
  const api = createPreviewApi(store);
  const start = vi.spyOn(api, "start");
  const timer = vi.spyOn(api, "timer");
  const client = createQueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <ApiProvider api={api} followsTimerEvents={followsTimerEvents}>
        <UiStateProvider>
          <TimerControlProvider>{children}</TimerControlProvider>
        </UiStateProvider>
      </ApiProvider>
    </QueryClientProvider>
  );
  const hook = renderHook(() => ({ control: useTimerControl(), ui: useUiState() }), { wrapper });
  return { hook, start, timer, client };
}

/** Waits for the first loads, so later calls count only what an action caused. */
async function loaded(s: ReturnType<typeof setup>) {
  await waitFor(() => expect(s.client.getQueryState(queryKeys.timer())?.status).toBe("success"));
  await waitFor(() => expect(s.client.getQueryState(queryKeys.projects(true))?.status).toBe("success"));
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("timer actions", () => {
  it("without a project moves the focus to the project list and calls nothing", async () => {
    const select = document.createElement("select");
    select.id = TIMER_PROJECT_SELECT_ID;
    document.body.append(select);
    const s = setup();
    await loaded(s);
    const loads = s.timer.mock.calls.length;
    await act(() => s.hook.result.current.control.start());
    expect(select).toHaveFocus();
    expect(s.start).not.toHaveBeenCalled();
    expect(s.timer).toHaveBeenCalledTimes(loads);
  });

  it("starts on an explicit project without a selection (the project page), then empties the note and reloads once", async () => {
    const s = setup();
    await loaded(s);
    const loads = s.timer.mock.calls.length;
    act(() => s.hook.result.current.control.setWorkNote("Copy edits"));
    await act(() => s.hook.result.current.control.start("p-3"));
    expect(s.start).toHaveBeenCalledWith("p-3", "Copy edits");
    const control = s.hook.result.current.control;
    expect(control.timerProject).toBe("p-3");
    expect(control.workNote).toBe("");
    expect(control.startPending).toBe(false);
    expect(s.client.getQueryData(queryKeys.timer())).toMatchObject({ projectId: "p-3", description: "Copy edits" });
    await waitFor(() => expect(s.timer).toHaveBeenCalledTimes(loads + 1));
  });

  it("with timer:changed events leaves the reload to the event: the answer is shown, nothing is fetched twice", async () => {
    const s = setup({ followsTimerEvents: true });
    await loaded(s);
    const loads = s.timer.mock.calls.length;
    await act(() => s.hook.result.current.control.start("p-2"));
    expect(s.client.getQueryData(queryKeys.timer())).toMatchObject({ projectId: "p-2" });
    expect(s.client.getQueryState(queryKeys.projects(true))?.isInvalidated).toBe(false);
    expect(s.timer).toHaveBeenCalledTimes(loads);
  });

  it("shows a failure as the notice and keeps the note", async () => {
    const s = setup();
    await loaded(s);
    const loads = s.timer.mock.calls.length;
    act(() => s.hook.result.current.control.setWorkNote("kept"));
    await act(() => s.hook.result.current.control.stop());
    expect(s.hook.result.current.ui.notice).toBe(MESSAGES.noRunningTimer);
    expect(s.hook.result.current.control.workNote).toBe("kept");
    expect(s.timer).toHaveBeenCalledTimes(loads);
  });
});
