import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { renderApp } from "../test/render";

/** A preview store whose first timer has run long enough to meet its simulated absence. */
function storeWithAbsence() {
  let now = Date.parse("2025-01-31T10:00:00Z");
  const store = new PreviewStore(() => now);
  store.start("p-1", "design");
  now += 10_000;
  const span = store.pendingAway()!;
  return { store, span };
}

describe("the away question", { timeout: 20_000 }, () => {
  it("asks in the main window and removes the time as a pause", async () => {
    const { store, span } = storeWithAbsence();
    const api = createPreviewApi(store);
    const remove = vi.spyOn(api, "removeAway");
    const { user } = renderApp({ api });
    const dialog = await screen.findByRole("dialog", { name: "Welcome back" });
    expect(dialog).toHaveTextContent(/You were away from \d{1,2}:\d{2} [AP]M to \d{1,2}:\d{2} [AP]M \(42 min\)\./);
    await user.click(within(dialog).getByRole("button", { name: "Remove the time" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Welcome back" })).not.toBeInTheDocument());
    expect(remove).toHaveBeenCalledWith(span.id);
    expect(store.timer()!.elapsedSeconds).toBe(180);
    expect(store.timer()!.segmentStartedAt).toBe(span.endedAt);
  });

  it("shows a refusal inside the dialog and keeps asking", async () => {
    const { store } = storeWithAbsence();
    const api = createPreviewApi(store);
    vi.spyOn(api, "stopAtAway").mockRejectedValueOnce(new Error("The timer changed after this away time was recorded. Nothing was changed."));
    const { user } = renderApp({ api });
    const dialog = await screen.findByRole("dialog", { name: "Welcome back" });
    await user.click(within(dialog).getByRole("button", { name: /^Stop at / }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("The timer changed after this away time was recorded.");
    expect(store.timer()).not.toBeNull();
    expect(screen.getByRole("dialog", { name: "Welcome back" })).toBeInTheDocument();
  });

  it("asks in the floating window in its compact form and keeps the time", async () => {
    const { store, span } = storeWithAbsence();
    const api = createPreviewApi(store);
    const keep = vi.spyOn(api, "keepAway");
    const before = store.timer();
    const { user } = renderApp({ api, window: "timer" });
    const form = await screen.findByRole("main", { name: "Away time" });
    expect(form).toHaveTextContent(/Away \d{1,2}:\d{2} [AP]M–\d{1,2}:\d{2} [AP]M \(42 min\)/);
    await user.click(within(form).getByRole("button", { name: "Keep the time" }));
    await waitFor(() => expect(screen.queryByRole("main", { name: "Away time" })).not.toBeInTheDocument());
    expect(keep).toHaveBeenCalledWith(span.id);
    expect(store.timer()).toEqual(before);
    expect(await screen.findByText("Tracking")).toBeInTheDocument();
  });
});
