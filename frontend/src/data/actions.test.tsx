import { QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Bridge } from "../bridge";
import { useEntryActions, useProjectActions, useTimerActions } from "./actions";
import { ApiProvider } from "./api-context";
import { NoticeContext } from "./notice";
import { createQueryClient, subscribeTimerChanged, useProjectsQuery, useRecentEntriesQuery, useSettingsQuery, useTimerQuery } from "./queries";
import { MESSAGES } from "../api/messages";

/** The main window's loads and its actions, with counted service calls. */
function setup({ events = false } = {}) {
  const store = new PreviewStore();
  const api = createPreviewApi(store);
  const calls = {
    projects: vi.spyOn(api, "projects"),
    entries: vi.spyOn(api, "entries"),
    timer: vi.spyOn(api, "timer"),
    settings: vi.spyOn(api, "settings"),
  };
  const client = createQueryClient();
  const handlers = new Set<() => void>();
  const bridge: Pick<Bridge, "on"> = {
    on: (_e, h) => {
      handlers.add(h);
      return () => handlers.delete(h);
    },
  };
  if (events) subscribeTimerChanged(bridge, client);
  const notice = vi.fn();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <ApiProvider api={api} followsTimerEvents={events}>
        <NoticeContext.Provider value={notice}>{children}</NoticeContext.Provider>
      </ApiProvider>
    </QueryClientProvider>
  );
  const hook = renderHook(
    () => {
      useProjectsQuery(true);
      useRecentEntriesQuery();
      useTimerQuery();
      useSettingsQuery();
      return { timer: useTimerActions(), projects: useProjectActions(), entries: useEntryActions() };
    },
    { wrapper },
  );
  const counts = () => Object.fromEntries(Object.entries(calls).map(([k, spy]) => [k, spy.mock.calls.length]));
  const fire = () => act(() => handlers.forEach((h) => h()));
  return { hook, counts, fire, notice, store };
}

async function settled(s: ReturnType<typeof setup>) {
  await waitFor(() => expect(Object.values(s.counts()).every((n) => n >= 1)).toBe(true));
  return s.counts();
}

describe("each action reloads once", () => {
  it("a project change reloads every shown query one time", async () => {
    const s = setup();
    const before = await settled(s);
    await act(() => s.hook.result.current.projects.setArchived.mutateAsync({ id: "p-3", archived: true }));
    await waitFor(() => expect(s.counts().projects).toBe(before.projects + 1));
    expect(s.counts()).toEqual({
      projects: before.projects + 1,
      entries: before.entries + 1,
      timer: before.timer + 1,
      settings: before.settings + 1,
    });
  });

  it("a timer change in a window that follows timer:changed loads once, on the event", async () => {
    const s = setup({ events: true });
    const before = await settled(s);
    await act(() => s.hook.result.current.timer.start.mutateAsync({ projectId: "p-1", description: "" }));
    // the answer is shown at once, nothing is fetched yet
    expect(s.counts()).toEqual(before);
    s.fire(); // the service's announcement
    await waitFor(() => expect(s.counts().timer).toBe(before.timer + 1));
    expect(s.counts()).toEqual({ ...before, timer: before.timer + 1, projects: before.projects + 1, entries: before.entries + 1 });
  });

  it("reports a failure to the notice line and reloads nothing", async () => {
    const s = setup();
    const before = await settled(s);
    await act(async () => {
      await s.hook.result.current.timer.stop.mutateAsync("").catch(() => {});
    });
    expect(s.notice).toHaveBeenCalledWith(MESSAGES.noRunningTimer, "conflict");
    expect(s.counts()).toEqual(before);
  });
});
