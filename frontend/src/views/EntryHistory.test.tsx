import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createPreviewApi } from "../api/client";
import { MESSAGES } from "../api/messages";
import { PreviewStore } from "../api/preview";
import type { Entry } from "../api/types";
import { renderApp } from "../test/render";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const card = () => screen.getByRole("region", { name: "Time entries" });

function entry(projectId: string, start: Date, minutes: number, description: string): Entry {
  return {
    id: "",
    projectId,
    projectName: "",
    description,
    startedAt: start.toISOString(),
    endedAt: new Date(start.getTime() + minutes * 60_000).toISOString(),
    durationSeconds: 0,
    rateCents: 6000,
    valueCents: 0,
  };
}

async function openEntries(store: PreviewStore) {
  const app = renderApp({ api: createPreviewApi(store) });
  await app.user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
  return app;
}

describe("entry history", { timeout: 20_000 }, () => {
  it("shows each change with its kind and every changed field before and after", async () => {
    const store = new PreviewStore();
    const made = store.saveEntry(entry("p-1", new Date(2025, 0, 31, 9, 0), 60, "Черновик"));
    store.saveEntry({ ...made, projectId: "p-2", description: "Отчёт для клиента" });
    const { user } = await openEntries(store);
    await user.click(await within(card()).findByRole("button", { name: "Edit Отчёт для клиента" }));
    const dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    await user.click(within(dialog).getByText("History"));
    const list = await within(dialog).findByRole("list", { name: "Changes, newest first" });
    const items = within(list).getAllByRole("listitem").filter((li) => li.classList.contains("history-item"));
    expect(items).toHaveLength(2);
    expect(items[0]).toHaveTextContent("Edited");
    expect(items[0]).toHaveTextContent("Project: Website redesign → Brand guidelines");
    expect(items[0]).toHaveTextContent("Description: Черновик → Отчёт для клиента");
    // Fields the edit left alone are not listed.
    expect(items[0]).not.toHaveTextContent("Start:");
    expect(items[0]).not.toHaveTextContent("Rate:");
    expect(items[1]).toHaveTextContent("Created by hand");
  });

  it("asks for the history only once the section is opened", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-1", new Date(2025, 0, 31, 9, 0), 60, "Quiet"));
    let asked = 0;
    const api = createPreviewApi(store);
    const counted = { ...api, entryHistory: (id: string) => (asked++, api.entryHistory(id)) };
    const { user } = renderApp({ api: counted });
    await user.click(within(nav()).getByRole("button", { name: /^Time entries/ }));
    await user.click(await within(card()).findByRole("button", { name: "Edit Quiet" }));
    const dialog = screen.getByRole("dialog", { name: "Edit time entry" });
    expect(asked).toBe(0);
    await user.click(within(dialog).getByText("History"));
    expect(await within(dialog).findByText("Created by hand")).toBeInTheDocument();
    expect(asked).toBe(1);
  });
});

describe("recently deleted", { timeout: 20_000 }, () => {
  it("lists a deleted entry and brings it back with Restore", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-1", new Date(2025, 0, 30, 9, 0), 60, "Kept"));
    store.saveEntry(entry("p-1", new Date(2025, 0, 31, 9, 0), 90, "Удалённая запись"));
    const { user } = await openEntries(store);
    const c = card();
    await user.click(await within(c).findByRole("button", { name: "Delete Удалённая запись" }));
    const confirm = screen.getByRole("dialog", { name: "Delete entry?" });
    await user.click(within(confirm).getByRole("button", { name: "Delete entry" }));
    await waitFor(() => expect(within(c).queryByText("Удалённая запись")).not.toBeInTheDocument());

    await user.click(screen.getByText("Recently deleted"));
    const list = await screen.findByRole("list", { name: "Recently deleted entries" });
    expect(within(list).getAllByRole("listitem")).toHaveLength(1);
    expect(list).toHaveTextContent("Удалённая запись");
    expect(list).toHaveTextContent("Website redesign · Jan 31, 2025 9:00 AM–10:30 AM");
    await user.click(within(list).getByRole("button", { name: "Restore Удалённая запись" }));

    expect(await within(c).findByText("Удалённая запись")).toBeInTheDocument();
    expect(within(c).getByText("2 entries")).toBeInTheDocument();
    expect(await screen.findByText("No entries were deleted lately.")).toBeInTheDocument();
  });

  it("shows the service's refusal when the entry's project is gone", async () => {
    const store = new PreviewStore();
    store.saveEntry(entry("p-3", new Date(2025, 0, 31, 9, 0), 60, "Orphan"));
    const id = store.entries("")[0].id;
    store.deleteEntry(id);
    store.deleteProject("p-3");
    const { user } = await openEntries(store);
    await user.click(screen.getByText("Recently deleted"));
    const list = await screen.findByRole("list", { name: "Recently deleted entries" });
    await user.click(within(list).getByRole("button", { name: "Restore Orphan" }));
    expect(await screen.findByText(MESSAGES.entryProjectDeleted)).toBeInTheDocument();
    expect(within(card()).queryByText("Orphan")).not.toBeInTheDocument();
  });
});
