import { screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import { renderApp } from "../test/render";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const grid = () => screen.getByRole("grid", { name: "Hours by project and day" });
const cell = (name: RegExp) => within(grid()).getByRole("gridcell", { name });

/** A preview store holding one entry: Monday, June 9, 2025, 9:00–10:30 on "Website redesign". */
function store() {
  const s = new PreviewStore();
  s.saveEntry({
    id: "",
    projectId: "p-1",
    projectName: "",
    description: "Monday work",
    startedAt: new Date(2025, 5, 9, 9, 0).toISOString(),
    endedAt: new Date(2025, 5, 9, 10, 30).toISOString(),
    durationSeconds: 0,
    rateCents: 9500,
    valueCents: 0,
  });
  return s;
}

async function openWeek(s: PreviewStore) {
  const app = renderApp({ api: createPreviewApi(s) });
  await app.user.click(within(nav()).getByRole("button", { name: "Week" }));
  await screen.findByRole("grid", { name: "Hours by project and day" });
  return app;
}

describe("week page", { timeout: 20_000 }, () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    // Wednesday, June 11, 2025, in Berlin.
    vi.setSystemTime(new Date("2025-06-11T10:00:00.000Z"));
    // A locale whose weeks start on Monday.
    vi.spyOn(navigator, "language", "get").mockReturnValue("en-GB");
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("shows the week's hours by project and day with totals and earnings", async () => {
    await openWeek(store());
    expect(screen.getByRole("heading", { name: "Jun 9 – 15, 2025" })).toBeInTheDocument();
    expect(await within(grid()).findByRole("gridcell", { name: "Website redesign, Mon, Jun 9: 1:30" })).toBeInTheDocument();
    expect(screen.getByTestId("week-total")).toHaveTextContent("1:30");
    expect(screen.getByTestId("week-earnings")).toHaveTextContent("$142.50");
    await screen.findByRole("button", { name: "Previous week" });
  });

  it("adds an entry of a typed duration after the day's last entry, or at 9:00", async () => {
    const s = store();
    const { user } = await openWeek(s);
    await user.selectOptions(await screen.findByLabelText("Add a project row"), "Brand guidelines");
    // Tuesday is empty: the entry starts at 9:00.
    await user.click(cell(/^Brand guidelines, Tue, Jun 10/));
    await user.type(screen.getByLabelText("Hours for Brand guidelines, Tue, Jun 10"), "90m{Enter}");
    expect(await within(grid()).findByRole("gridcell", { name: "Brand guidelines, Tue, Jun 10: 1:30" })).toBeInTheDocument();
    // Monday has an entry until 10:30: the new one follows it.
    await user.click(cell(/^Brand guidelines, Mon, Jun 9/));
    await user.type(screen.getByLabelText("Hours for Brand guidelines, Mon, Jun 9"), "1.5{Enter}");
    expect(await within(grid()).findByRole("gridcell", { name: "Brand guidelines, Mon, Jun 9: 1:30" })).toBeInTheDocument();
    const added = s
      .entries("p-2")
      .map((e) => [e.startedAt, e.endedAt])
      .sort((a, b) => b[0].localeCompare(a[0]));
    expect(added).toEqual([
      [new Date(2025, 5, 10, 9).toISOString(), new Date(2025, 5, 10, 10, 30).toISOString()],
      [new Date(2025, 5, 9, 10, 30).toISOString(), new Date(2025, 5, 9, 12).toISOString()],
    ]);
    await waitFor(() => expect(screen.getByTestId("week-total")).toHaveTextContent("4:30"));
  });

  it("starts the week on the locale's first day", async () => {
    vi.spyOn(navigator, "language", "get").mockReturnValue("en-US");
    await openWeek(store());
    const sundayFirst = Boolean((new Intl.Locale("en-US") as unknown as { weekInfo?: unknown }).weekInfo ?? (new Intl.Locale("en-US") as unknown as { getWeekInfo?: unknown }).getWeekInfo);
    expect(screen.getByRole("heading", { name: sundayFirst ? "Jun 8 – 14, 2025" : "Jun 9 – 15, 2025" })).toBeInTheDocument();
  });

  it("refuses a duration it cannot use, in the cell, with the reason", async () => {
    const s = store();
    const { user } = await openWeek(s);
    await user.click(await within(grid()).findByRole("gridcell", { name: /^Website redesign, Thu, Jun 12/ }));
    const input = screen.getByLabelText("Hours for Website redesign, Thu, Jun 12");
    await user.type(input, "25h{Enter}");
    expect(screen.getByRole("alert")).toHaveTextContent("This day has only 24 hours.");
    expect(input).toHaveAttribute("aria-invalid", "true");
    await user.clear(input);
    await user.type(input, "soon{Enter}");
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a duration such as 1:30, 1.5 or 90m.");
    expect(s.entries("p-1")).toHaveLength(1);
  });

  it("moves with the arrow keys, edits with Enter and cancels with Escape", async () => {
    const { user } = await openWeek(store());
    const monday = await within(grid()).findByRole("gridcell", { name: /^Website redesign, Mon/ });
    expect(monday).toHaveAttribute("tabindex", "0");
    monday.focus();
    await user.keyboard("{ArrowRight}");
    await waitFor(() => expect(document.activeElement).toBe(cell(/^Website redesign, Tue/)));
    await user.keyboard("{End}");
    await waitFor(() => expect(document.activeElement).toBe(cell(/^Website redesign, Sun/)));
    expect(cell(/^Website redesign, Sun/)).toHaveAttribute("tabindex", "0");
    expect(cell(/^Website redesign, Tue/)).toHaveAttribute("tabindex", "-1");
    await user.keyboard("{Home}{ArrowRight}{Enter}");
    const input = screen.getByLabelText("Hours for Website redesign, Tue, Jun 10");
    expect(input).toHaveFocus();
    await user.keyboard("2{Escape}");
    expect(screen.queryByLabelText("Hours for Website redesign, Tue, Jun 10")).not.toBeInTheDocument();
    await waitFor(() => expect(document.activeElement).toBe(cell(/^Website redesign, Tue/)));
    // Typing a digit on an empty cell starts its editor with that digit.
    await user.keyboard("3");
    expect(screen.getByLabelText("Hours for Website redesign, Tue, Jun 10")).toHaveValue("3");
  });

  it("asks before deleting the one entry of a cleared cell", async () => {
    const s = store();
    const { user } = await openWeek(s);
    const monday = await within(grid()).findByRole("gridcell", { name: /^Website redesign, Mon/ });
    monday.focus();
    await user.keyboard("{Enter}");
    const input = screen.getByLabelText("Hours for Website redesign, Mon, Jun 9");
    expect(input).toHaveValue("1:30");
    await user.clear(input);
    await user.keyboard("{Enter}");
    const dialog = await screen.findByRole("dialog", { name: "Delete entry?" });
    expect(s.entries("p-1")).toHaveLength(1);
    await user.click(within(dialog).getByRole("button", { name: "Delete entry" }));
    await waitFor(() => expect(s.entries("p-1")).toHaveLength(0));
  });
});
