import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { releaseUnusedQueriesWhenHidden } from "./release-when-hidden";

function setVisibility(state: DocumentVisibilityState) {
  vi.spyOn(document, "visibilityState", "get").mockReturnValue(state);
  document.dispatchEvent(new Event("visibilitychange"));
}

afterEach(() => vi.restoreAllMocks());

describe("releaseUnusedQueriesWhenHidden", () => {
  it.each([
    { state: "hidden" as const, unusedKept: false },
    { state: "visible" as const, unusedKept: true },
  ])("on becoming $state keeps the shown query and keeps the unused one: $unusedKept", ({ state, unusedKept }) => {
    const client = new QueryClient({ defaultOptions: { queries: { gcTime: 60_000 } } });
    client.setQueryData(["shown"], 1);
    client.setQueryData(["unused"], 2);
    const observer = new QueryObserver(client, { queryKey: ["shown"], queryFn: () => 1, staleTime: Infinity });
    const unsubscribeObserver = observer.subscribe(() => undefined);
    const stop = releaseUnusedQueriesWhenHidden(client);

    setVisibility(state);

    expect(client.getQueryData(["shown"])).toBe(1);
    expect(client.getQueryData(["unused"])).toBe(unusedKept ? 2 : undefined);
    stop();
    unsubscribeObserver();
    client.clear();
  });

  it("stops when unsubscribed", () => {
    const client = new QueryClient({ defaultOptions: { queries: { gcTime: 60_000 } } });
    client.setQueryData(["unused"], 2);
    releaseUnusedQueriesWhenHidden(client)();

    setVisibility("hidden");

    expect(client.getQueryData(["unused"])).toBe(2);
    client.clear();
  });
});
