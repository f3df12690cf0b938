import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { MESSAGES } from "../api/messages";
import { PreviewStore } from "../api/preview";
import type { Entry } from "../api/types";
import { serviceError } from "../bridge";
import { renderApp } from "../test/render";


const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const card = () => screen.getByRole("region", { name: "Time entries" });

function entry(projectId: string, start: Date, minutes: number, description: string, rateCents = 6000): Entry {
  return {
    id: "",
    projectId,
    projectName: "",
    description,
    startedAt: start.toISOString(),
    endedAt: new Date(start.getTime() + minutes * 60_000).toISOString(),
    durationSeconds: 0,
    rateCents,
    valueCents: 0,
  };
}

/** A preview store with `count` one-hour entries, one per local day going back from Jan 31, 2025. */
function storeWith(count: number) {
  const store = new PreviewStore();
  for (let i = 0; i < count; i++) {
    store.saveEntry(entry(i % 2 ? "p-1" : "p-2", new Date(2025, 0, 31 - i, 9, 0), 60, `Task ${i + 1}`));
  }
  return store;
}

async function openEntries(store: PreviewStore) {
  const api = createPreviewApi(store);
  const app = renderApp({ api });
  await app.user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
  return app;
}

describe("entries page", { timeout: 20_000 }, () => {
  it("pages through the entries and returns to page 1 on a new page size", async () => {
    const { user } = await openEntries(storeWith(23));
    const c = card();
    const rows = () => c.querySelectorAll("tbody tr");
    expect(await within(c).findByText("1\u201323 of 23")).toBeInTheDocument();
    await user.selectOptions(within(c).getByLabelText("Rows per page"), "10");
    expect(await within(c).findByText("1\u201310 of 23")).toBeInTheDocument();
    expect(within(c).getByText("23 entries")).toBeInTheDocument();
    expect(within(c).getByText("Page 1 of 3")).toBeInTheDocument();
    expect(within(c).getByRole("button", { name: "Previous" })).toBeDisabled();
    // newest first; one row per entry of the page
    expect(rows()).toHaveLength(10);
    expect(rows()[0]).toHaveTextContent("Task 1");
    expect(rows()[0]).toHaveTextContent("Jan 31, 2025");
    expect(rows()[0]).toHaveTextContent("9:00 AM\u201310:00 AM");
    expect(rows()[0]).toHaveTextContent("1h 0m");
    expect(rows()[0]).toHaveTextContent("$60.00");

    await user.click(within(c).getByRole("button", { name: "Next" }));
    expect(await within(c).findByText("11\u201320 of 23")).toBeInTheDocument();
    await user.click(within(c).getByRole("button", { name: "Next" }));
    expect(await within(c).findByText("21\u201323 of 23")).toBeInTheDocument();
    expect(within(c).getByText("Page 3 of 3")).toBeInTheDocument();
    expect(within(c).getByRole("button", { name: "Next" })).toBeDisabled();
    expect(rows()).toHaveLength(3);

    await user.selectOptions(within(c).getByLabelText("Rows per page"), "25");
    expect(await within(c).findByText("1\u201323 of 23")).toBeInTheDocument();
    expect(within(c).getByText("Page 1 of 1")).toBeInTheDocument();
  });

  it("searches and filters by project, each change returning to page 1", async () => {
    const { user } = await openEntries(storeWith(60));
    const c = card();
    await user.selectOptions(within(c).getByLabelText("Rows per page"), "10");
    await user.click(await within(c).findByRole("button", { name: "Next" }));
    await within(c).findByText("Page 2 of 6");
    await user.selectOptions(within(c).getByLabelText("Project"), "p-1");
    expect(await within(c).findByText("1\u201310 of 30")).toBeInTheDocument();
    expect(within(c).getByText("Page 1 of 3")).toBeInTheDocument();
    await user.type(within(c).getByPlaceholderText("Search entries..."), "TASK 1");
    // Task 1, 10..19 are p-2 or p-1 by parity: of p-1 (even numbers) Task 10, 12, 14, 16, 18
    expect(await within(c).findByText("1\u20135 of 5")).toBeInTheDocument();
    await user.type(within(c).getByPlaceholderText("Search entries..."), "zz");
    expect(await within(c).findByText("No entries match these filters.")).toBeInTheDocument();
    // the filter line's total and the pagination line
    expect(within(c).getAllByText("0 entries")).toHaveLength(2);
  });

  it("filters by a local day: the to date counts whole, and the dates bound each other", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-1", new Date(2025, 0, 30, 23, 30), 60, "Across midnight"));
    store.saveEntry(entry("p-1", new Date(2025, 0, 31, 22, 0), 90, "Late on the 31st"));
    store.saveEntry(entry("p-1", new Date(2025, 1, 1, 0, 0), 30, "February"));
    store.saveEntry(entry("p-1", new Date(2025, 0, 29, 12, 0), 30, "Two days before"));
    const page = vi.spyOn(store, "entryPage");
    await openEntries(store);
    const c = card();
    await within(c).findByText("4 entries");
    const from = within(c).getByLabelText("From");
    const to = within(c).getByLabelText("To");
    fireEvent.change(from, { target: { value: "2025-01-31" } });
    fireEvent.change(to, { target: { value: "2025-01-31" } });
    await within(c).findByText("2 entries");
    expect(within(c).getByText("Across midnight")).toBeInTheDocument();
    expect(within(c).getByText("Late on the 31st")).toBeInTheDocument();
    expect(page).toHaveBeenLastCalledWith("", "", "2025-01-30T23:00:00.000Z", "2025-01-31T23:00:00.000Z", 1, 25);
    expect(from).toHaveAttribute("max", "2025-01-31");
    expect(to).toHaveAttribute("min", "2025-01-31");
    // a to date before the from date is not taken, nor a from date after the to date
    fireEvent.change(to, { target: { value: "2025-01-30" } });
    fireEvent.change(from, { target: { value: "2025-02-01" } });
    expect(to).toHaveValue("2025-01-31");
    expect(from).toHaveValue("2025-01-31");
  });

  it("deletes an entry after confirmation", async () => {
    const { user } = await openEntries(storeWith(2));
    const c = card();
    await user.click(await within(c).findByRole("button", { name: "Delete Task 1" }));
    const confirm = screen.getByRole("dialog", { name: "Delete entry?" });
    expect(confirm).toHaveTextContent("This time entry will be permanently deleted.");
    await user.click(within(confirm).getByRole("button", { name: "Delete entry" }));
    await waitFor(() => expect(within(c).queryByText("Task 1")).not.toBeInTheDocument());
    expect(within(c).getByText("1 entries")).toBeInTheDocument();
  });
});

describe("entries page while the next answer loads", { timeout: 20_000 }, () => {
  it("keeps the previous page and its counts on screen while paging and searching", async () => {
    const store = storeWith(30);
    const api = createPreviewApi(store);
    const answer = api.entryPage;
    let hold: Promise<void> | null = null;
    vi.spyOn(api, "entryPage").mockImplementation(async (filter) => {
      if (hold) await hold;
      return answer(filter);
    });
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
    const c = card();
    await within(c).findByText("1\u201325 of 30");

    let release!: () => void;
    hold = new Promise((resolve) => (release = resolve));
    await user.click(within(c).getByRole("button", { name: "Next" }));
    // the next page is on its way: the rows of page 1 and the totals stay
    expect(within(c).queryByText("Loading entries…")).not.toBeInTheDocument();
    expect(within(c).getByText("Task 1")).toBeInTheDocument();
    expect(within(c).getByText("30 entries")).toBeInTheDocument();
    expect(within(c).queryByText("0 entries")).not.toBeInTheDocument();
    expect(c.querySelector("[aria-busy=true]")).not.toBeNull();
    release();
    expect(await within(c).findByText("Task 26")).toBeInTheDocument();
    expect(within(c).getByText("26\u201330 of 30")).toBeInTheDocument();
    expect(within(c).queryByText("Task 1")).not.toBeInTheDocument();

    hold = new Promise((resolve) => (release = resolve));
    await user.type(within(c).getByRole("searchbox", { name: "Search entries" }), "Task 3");
    expect(within(c).getByText("Task 26")).toBeInTheDocument();
    expect(within(c).queryByText("Loading entries…")).not.toBeInTheDocument();
    release();
    expect(await within(c).findByText("1\u20132 of 2")).toBeInTheDocument();
  });

  it("names both search fields for assistive technology", async () => {
    const { user } = await openEntries(storeWith(1));
    expect(within(card()).getByRole("searchbox", { name: "Search entries" })).toBeInTheDocument();
    await user.click(within(nav()).getByRole("button", { name: /^Projects/ }));
    expect(screen.getByRole("searchbox", { name: "Find a project" })).toHaveAttribute("id", "project-search");
  });

  it("hints that an entry crossing midnight ends the next day", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-1", new Date(2025, 0, 30, 23, 46), 153, "Night work"));
    store.saveEntry(entry("p-1", new Date(2025, 0, 30, 9, 0), 60, "Day work"));
    await openEntries(store);
    const row = (await within(card()).findByText("Night work")).closest("tr")!;
    expect(row).toHaveTextContent("11:46 PM\u20132:19 AM +1 day");
    expect(within(row).getByTitle("Ends on Jan 31, 2025")).toHaveTextContent("+1 day");
    expect(within(card()).getByText("Day work").closest("tr")).not.toHaveTextContent("+1 day");
  });
});

describe("entry dialog", { timeout: 20_000 }, () => {
  it("adds an entry by hand with the first active project and its rate, showing the live line", async () => {
    const store = new PreviewStore();
    const save = vi.spyOn(store, "saveEntry");
    const { user } = await openEntries(store);
    await user.click(screen.getByRole("button", { name: "Add time entry" }));
    const dialog = screen.getByRole("dialog", { name: "Add time entry" });
    expect(dialog).toHaveTextContent("Enter the start and end times for this work.");
    expect(within(dialog).getByLabelText("Project")).toHaveValue("p-1");
    expect(within(dialog).getByLabelText("Start")).toHaveValue("");
    fireEvent.change(within(dialog).getByLabelText("Start"), { target: { value: "2025-01-31T10:00" } });
    fireEvent.change(within(dialog).getByLabelText("End"), { target: { value: "2025-01-31T09:00" } });
    expect(within(dialog).queryByText(/Duration:/)).not.toBeInTheDocument();
    fireEvent.change(within(dialog).getByLabelText("End"), { target: { value: "2025-01-31T11:30" } });
    expect(within(dialog).getByText(/Duration:/)).toHaveTextContent("Duration: 1h 30m");
    // p-1 has its own rate of $95/hr
    expect(within(dialog).getByText(/Earnings:/)).toHaveTextContent("Earnings: $142.50");
    await user.selectOptions(within(dialog).getByLabelText("Project"), "p-2");
    expect(within(dialog).getByText(/Earnings:/)).toHaveTextContent("Earnings: $112.50");
    await user.type(within(dialog).getByPlaceholderText("What did you work on?"), "Typed by hand");
    await user.click(within(dialog).getByRole("button", { name: "Add entry" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenCalledWith({
      id: "",
      projectId: "p-2",
      projectName: "Brand guidelines",
      description: "Typed by hand",
      startedAt: "2025-01-31T09:00:00.000Z",
      endedAt: "2025-01-31T10:30:00.000Z",
      durationSeconds: 0,
      rateCents: 7500,
      valueCents: 0,
    });
    expect(await within(card()).findByText("Typed by hand")).toBeInTheDocument();
  });

  it("edits an entry, keeping its own rate and the stored times the user left on their minute", async () => {
    const store = new PreviewStore();
    store.saveEntry({ ...entry("p-1", new Date(2025, 0, 31, 10, 0, 37), 45, "Old words", 4000), endedAt: new Date(2025, 0, 31, 10, 45, 12).toISOString() });
    const save = vi.spyOn(store, "saveEntry");
    const { user } = await openEntries(store);
    await user.click(await within(card()).findByRole("button", { name: "Edit Old words" }));
    const dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    expect(within(dialog).getByLabelText("Start")).toHaveValue("2025-01-31T10:00");
    expect(within(dialog).getByLabelText("End")).toHaveValue("2025-01-31T10:45");
    await user.selectOptions(within(dialog).getByLabelText("Project"), "p-3");
    await user.click(within(dialog).getByRole("button", { name: "Save entry" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(
      expect.objectContaining({
        projectId: "p-3",
        // untouched: saved as stored, seconds included, so the money does not change
        startedAt: "2025-01-31T09:00:37.000Z",
        endedAt: "2025-01-31T09:45:12.000Z",
        rateCents: 4000,
      }),
    );
  });

  it("cuts to the minute only the time the user changed, and the live line follows the stored seconds", async () => {
    const store = new PreviewStore();
    // 09:41:43–10:21:58 local at $60.00/hr: 40 min 15 s, $40.25
    store.saveEntry({ ...entry("p-1", new Date(2025, 0, 31, 9, 41, 43), 40, "Only the words change", 6000), endedAt: new Date(2025, 0, 31, 10, 21, 58).toISOString() });
    const save = vi.spyOn(store, "saveEntry");
    const { user } = await openEntries(store);
    await user.click(await within(card()).findByRole("button", { name: "Edit Only the words change" }));
    let dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    expect(within(dialog).getByText("$40.25")).toBeInTheDocument();
    const description = within(dialog).getByLabelText(/^Description/);
    await user.clear(description);
    await user.type(description, "New words");
    await user.click(within(dialog).getByRole("button", { name: "Save entry" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(
      expect.objectContaining({ description: "New words", startedAt: "2025-01-31T08:41:43.000Z", endedAt: "2025-01-31T09:21:58.000Z" }),
    );

    await user.click(await within(card()).findByRole("button", { name: "Edit New words" }));
    dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    fireEvent.change(within(dialog).getByLabelText("End"), { target: { value: "2025-01-31T10:30" } });
    await user.click(within(dialog).getByRole("button", { name: "Save entry" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(
      expect.objectContaining({ startedAt: "2025-01-31T08:41:43.000Z", endedAt: "2025-01-31T09:30:00.000Z" }),
    );
  });

  it("edits a long description in a growing field: Enter saves, Shift+Enter breaks the line, bytes are counted", async () => {
    const store = new PreviewStore();
    const long = "Ж".repeat(1000); // 2,000 bytes, the service's limit
    store.saveEntry(entry("p-1", new Date(2025, 0, 31, 9, 0), 30, long));
    const save = vi.spyOn(store, "saveEntry");
    const { user } = await openEntries(store);
    // the row's buttons carry the description's start, not 1,000 letters
    const edit = await within(card()).findByRole("button", { name: `Edit ${"Ж".repeat(39)}…` });
    expect(within(card()).getByRole("button", { name: `Delete ${"Ж".repeat(39)}…` })).toBeInTheDocument();
    await user.click(edit);
    let dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    const field = within(dialog).getByLabelText(/^Description/);
    expect(field.tagName).toBe("TEXTAREA");
    expect(within(dialog).getByText("2,000 / 2,000 bytes")).toBeInTheDocument();
    // at the limit nothing more gets in
    await user.type(field, "a");
    expect(field).toHaveValue(long);

    await user.clear(field);
    await user.type(field, "First line{Shift>}{Enter}{/Shift}second line");
    expect(field).toHaveValue("First line\nsecond line");
    expect(screen.getByRole("dialog", { name: "Edit time entry" })).toBeInTheDocument();
    await user.type(field, "{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(save).toHaveBeenLastCalledWith(expect.objectContaining({ description: "First line\nsecond line" }));

    await user.click(screen.getByRole("button", { name: "Add time entry" }));
    dialog = screen.getByRole("dialog", { name: "Add time entry" });
    await user.type(within(dialog).getByLabelText(/^Description/), "Привет");
    expect(within(dialog).getByText("12 / 2,000 bytes")).toBeInTheDocument();
  });

  it("opens on its first field and shows refusals next to the field, without browser bubbles", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-1", new Date(2025, 0, 31, 10, 0), 30, "Short"));
    const save = vi.spyOn(store, "saveEntry");
    const { user } = await openEntries(store);
    await user.click(screen.getByRole("button", { name: "Add time entry" }));
    const dialog = screen.getByRole("dialog", { name: "Add time entry" });
    await waitFor(() => expect(within(dialog).getByLabelText("Project")).toHaveFocus());
    expect(dialog.querySelector("form")).toHaveAttribute("novalidate");

    // the page's own rule: no start time
    await user.click(within(dialog).getByRole("button", { name: "Add entry" }));
    const start = within(dialog).getByLabelText("Start");
    expect(start).toHaveAttribute("aria-invalid", "true");
    expect(start).toHaveAccessibleDescription(MESSAGES.enterValidStart);
    expect(save).not.toHaveBeenCalled();

    // the service's refusal lands next to End, inside the dialog, not in the notice line
    fireEvent.change(start, { target: { value: "2025-01-31T10:00" } });
    fireEvent.change(within(dialog).getByLabelText("End"), { target: { value: "2025-01-31T09:00" } });
    await user.click(within(dialog).getByRole("button", { name: "Add entry" }));
    const end = within(dialog).getByLabelText("End");
    await waitFor(() => expect(end).toHaveAccessibleDescription(MESSAGES.endAfterStart));
    expect(within(dialog).getByRole("alert")).toHaveTextContent(MESSAGES.endAfterStart);
    expect(start).not.toHaveAttribute("aria-invalid");
    // the notice line behind the backdrop stays empty
    expect(screen.getByRole("status", { hidden: true })).toHaveTextContent("");
  });

  it("keeps the dialog open on a refused save and shows the message; an archived project is not offered", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-3", new Date(2025, 0, 31, 10, 0), 30, "Archived work"));
    store.archiveProject("p-3", true);
    const api = createPreviewApi(store);
    vi.spyOn(api, "saveEntry").mockRejectedValue(serviceError(MESSAGES.chooseActiveProject, "invalid", "projectId"));
    const { user } = renderApp({ api });
    await user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
    await user.click(await within(card()).findByRole("button", { name: "Edit Archived work" }));
    const dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    const offered = within(dialog)
      .getAllByRole("option")
      .filter((o) => !(o as HTMLOptionElement).hidden)
      .map((o) => o.textContent);
    expect(offered).toEqual(["Website redesign", "Brand guidelines"]);
    await user.click(within(dialog).getByRole("button", { name: "Save entry" }));
    await waitFor(() => expect(within(dialog).getByLabelText("Project")).toHaveAccessibleDescription(MESSAGES.chooseActiveProject));
    expect(screen.getByRole("dialog", { name: "Edit time entry" })).toBeInTheDocument();
  });
});
