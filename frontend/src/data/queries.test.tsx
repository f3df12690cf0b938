import { QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Bridge } from "../bridge";
import { createQueryClient, KEY_GROUPS, queryKeys, reloadAllData, subscribeSyncChanged, subscribeTimerChanged, useTimerQuery } from "./queries";
import { ApiProvider } from "./api-context";
import type { Api } from "../api/client";
import type { Timer } from "../api/types";

/** A mock bridge whose events the test fires by hand. */
function mockBridge() {
  const handlers = new Set<() => void>();
  const bridge: Pick<Bridge, "on"> = {
    on: (_event, handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  return { bridge, fire: () => handlers.forEach((h) => h()), count: () => handlers.size };
}

const running: Timer = {
  paused: false,
  segmentStartedAt: "2025-01-31T10:00:00Z",
  elapsedSeconds: 0,
  projectId: "p-1",
  projectName: "Website redesign",
  description: "",
  startedAt: "2025-01-31T10:00:00Z",
  rateCents: 9500,
};

function TimerProbe() {
  const { data } = useTimerQuery();
  return <p>{data ? `timer on ${data.projectName}` : "no timer"}</p>;
}

describe("query cache defaults", () => {
  it("keeps data fresh for 15 s, does not reload on focus and retries once", () => {
    const client = createQueryClient();
    const defaults = client.getDefaultOptions().queries!;
    expect(defaults.staleTime).toBe(15_000);
    expect(defaults.refetchOnWindowFocus).toBe(false);
    expect(defaults.retry).toBe(1);
  });
});

describe("timer:changed", () => {
  it("marks stale what a timer change alters and reloads what is shown", async () => {
    const timer = vi.fn<() => Promise<Timer | null>>().mockResolvedValueOnce(null).mockResolvedValue(running);
    const api = { timer } as unknown as Api;
    const client = createQueryClient();
    const { bridge, fire, count } = mockBridge();
    for (const key of [["something", "else"], ["settings"], ["backups"], ["projects", "all"], ["entries", "recent"], ["report", "p", "", ""]]) {
      client.setQueryData(key, 1);
    }
    const off = subscribeTimerChanged(bridge, client);
    expect(count()).toBe(1);

    render(
      <QueryClientProvider client={client}>
        <ApiProvider api={api}>
          <TimerProbe />
        </ApiProvider>
      </QueryClientProvider>,
    );
    expect(await screen.findByText("no timer")).toBeInTheDocument();
    expect(timer).toHaveBeenCalledTimes(1);

    // Fresh for 15 s: nothing reloads by itself…
    expect(client.getQueryState(queryKeys.timer())?.isInvalidated).toBe(false);
    // …until the event arrives.
    act(() => fire());
    expect(await screen.findByText("timer on Website redesign")).toBeInTheDocument();
    expect(timer).toHaveBeenCalledTimes(2);
    // what a stop can change: entries, project totals, reports…
    for (const key of [["projects", "all"], ["entries", "recent"], ["report", "p", "", ""]]) {
      expect(client.getQueryState(key)?.isInvalidated, key.join(" ")).toBe(true);
    }
    // …but not what no timer change touches
    for (const key of [["something", "else"], ["settings"], ["backups"]]) {
      expect(client.getQueryState(key)?.isInvalidated, key.join(" ")).toBe(false);
    }

    off();
    expect(count()).toBe(0);
  });

  it("has no subscription in preview mode", () => {
    const client = createQueryClient();
    expect(() => subscribeTimerChanged(null, client)()).not.toThrow();
  });
});

describe("sync:changed", () => {
  it("marks every group stale, the sync card's own figures too, and listens to that event alone", () => {
    const client = createQueryClient();
    const events: string[] = [];
    const handlers: (() => void)[] = [];
    const bridge: Pick<Bridge, "on"> = {
      on: (event, handler) => {
        events.push(event);
        handlers.push(handler);
        return () => {};
      },
    };
    const keys = [["something", "else"], ...KEY_GROUPS.map((g) => [g]), queryKeys.syncStatus(), queryKeys.syncConflicts()];
    for (const key of keys) client.setQueryData(key, 1);
    subscribeSyncChanged(bridge, client);
    expect(events).toEqual(["sync:changed"]);
    act(() => handlers.forEach((h) => h()));
    for (const key of keys.slice(1)) expect(client.getQueryState(key)?.isInvalidated, key.join(" ")).toBe(true);
    expect(client.getQueryState(["something", "else"])?.isInvalidated).toBe(false);
  });
});

describe("reload all data", () => {
  it("marks the six key groups stale and nothing else", async () => {
    const client = createQueryClient();
    const groups = ["projects", "entries", "backups", "report", "timer", "settings"];
    expect([...KEY_GROUPS].sort()).toEqual([...groups].sort());
    for (const group of KEY_GROUPS) client.setQueryData([group, "x"], 1);
    client.setQueryData(["unrelated"], 1);
    await reloadAllData(client);
    for (const group of KEY_GROUPS) expect(client.getQueryState([group, "x"])?.isInvalidated).toBe(true);
    expect(client.getQueryState(["unrelated"])?.isInvalidated).toBe(false);
  });
});
