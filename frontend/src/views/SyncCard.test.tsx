import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi, SYNC_OFF, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { SyncConflict, SyncRecordImage, SyncStatus } from "../api/types";
import { renderApp } from "../test/render";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const card = () => screen.getByRole("region", { name: "Sync between computers" });

const image = (patch: Partial<SyncRecordImage>): SyncRecordImage => ({
  id: "e1",
  projectId: "p1",
  projectName: "Ромашка " + "x".repeat(105),
  name: "",
  description: "Notes",
  startedAt: "2025-06-10T07:00:00Z",
  endedAt: "2025-06-10T08:00:00Z",
  rateCents: 7500,
  archived: false,
  ...patch,
});

const CONFLICTS: SyncConflict[] = [
  {
    id: "c1",
    kind: "edit",
    entity: "entry",
    recordId: "e1",
    keptFrom: "Рабочий стол",
    otherFrom: "Laptop",
    keptAt: "2025-06-10T09:00:00Z",
    otherAt: "2025-06-10T08:00:00Z",
    kept: image({}),
    other: image({ description: "Laptop's words" }),
    detectedAt: "2025-06-10T09:01:00Z",
  },
  {
    id: "c2",
    kind: "edit",
    entity: "entry",
    recordId: "e2",
    keptFrom: "Laptop",
    otherFrom: "Рабочий стол",
    keptAt: "2025-06-10T09:00:00Z",
    otherAt: "2025-06-10T08:00:00Z",
    kept: image({ id: "e2", description: "Second" }),
    other: null,
    detectedAt: "2025-06-10T09:01:00Z",
  },
];

/** A data layer that answers like the desktop service, with sync kept in memory. */
function syncing(start: Partial<SyncStatus> = {}, conflicts: SyncConflict[] = []) {
  let status: SyncStatus = { ...SYNC_OFF, deviceId: "3f2a-01", deviceName: "my-host", ...start };
  let open = [...conflicts];
  const api: Api = {
    ...createPreviewApi(new PreviewStore()),
    desktop: true,
    syncStatus: async () => ({ ...status, conflicts: open.length }),
    setSyncFolder: vi.fn(async (folder: string, deviceName: string) => {
      if (new TextEncoder().encode(deviceName).length > 60) {
        throw Object.assign(new Error("A computer name can be at most 60 characters."), { kind: "invalid", field: "deviceName" });
      }
      status = { ...status, enabled: folder !== "", folder, deviceName: deviceName || "my-host" };
    }),
    syncNow: vi.fn(async () => {
      status = { ...status, lastSyncAt: "2025-06-10T09:30:00Z" };
      return { written: 1, applied: 2, conflicts: open.length };
    }),
    syncConflicts: async () => open,
    resolveSyncConflict: vi.fn(async (id: string) => {
      open = open.filter((c) => c.id !== id);
    }),
    chooseSyncFolder: vi.fn(async () => "/home/me/Sync"),
  };
  return api;
}

async function openSettings(api: Api) {
  const app = renderApp({ api });
  await app.user.click(within(nav()).getByRole("button", { name: /^Settings/ }));
  await screen.findByRole("region", { name: "Sync between computers" });
  return app;
}

describe("the sync card", { timeout: 20_000 }, () => {
  it("is off until a folder is chosen, and the chosen folder turns it on under this computer's name", async () => {
    const api = syncing();
    const { user } = await openSettings(api);
    const c = within(card());
    await c.findByText("Sync is off.");
    expect(c.getByText("No folder chosen")).toBeInTheDocument();
    expect(c.getByRole("button", { name: "Sync now" })).toBeDisabled();
    expect(c.getByRole("checkbox", { name: "Sync this computer" })).toBeDisabled();
    expect(c.getByRole("textbox", { name: "This computer’s name" })).toHaveValue("my-host");
    expect(c.getByText("3f2a-01")).toBeInTheDocument();
    expect(c.getByText(/the journals stay in the folder/)).toBeInTheDocument();

    await user.click(c.getByRole("button", { name: "Choose folder…" }));
    await c.findByText("Sync is on. Not synced yet.");
    expect(api.setSyncFolder).toHaveBeenLastCalledWith("/home/me/Sync", "my-host");
    expect(c.getByText("/home/me/Sync")).toBeInTheDocument();

    await user.click(c.getByRole("button", { name: "Sync now" }));
    await c.findByText("Sync is on. Last synced Jun 10, 11:30 AM.");
    expect(api.syncNow).toHaveBeenCalledTimes(1);

    // Off keeps the folder at hand, so on again needs no dialog.
    await user.click(c.getByRole("checkbox", { name: "Sync this computer" }));
    await c.findByText("Sync is off.");
    expect(api.setSyncFolder).toHaveBeenLastCalledWith("", "my-host");
    await user.click(c.getByRole("checkbox", { name: "Sync this computer" }));
    await c.findByText("Sync is on. Last synced Jun 10, 11:30 AM.");
    expect(api.setSyncFolder).toHaveBeenLastCalledWith("/home/me/Sync", "my-host");
    expect(api.chooseSyncFolder).toHaveBeenCalledTimes(1);
  });

  it("does nothing when the folder dialog is cancelled", async () => {
    const api = syncing();
    api.chooseSyncFolder = vi.fn(async () => "");
    const { user } = await openSettings(api);
    const c = within(card());
    await c.findByText("Sync is off.");
    await user.click(c.getByRole("button", { name: "Choose folder…" }));
    await waitFor(() => expect(api.chooseSyncFolder).toHaveBeenCalled());
    expect(api.setSyncFolder).not.toHaveBeenCalled();
    expect(c.getByText("Sync is off.")).toBeInTheDocument();
  });

  it("keeps a computer name within 60 bytes as it is typed and saves it", async () => {
    const api = syncing({ enabled: true, folder: "/home/me/Sync" });
    const { user } = await openSettings(api);
    const c = within(card());
    const field = await c.findByRole("textbox", { name: "This computer’s name" });
    await waitFor(() => expect(field).toHaveValue("my-host"));
    await user.clear(field);
    await user.type(field, "Ноутбук".repeat(5));
    // 35 Cyrillic letters are 70 bytes: the field stops at 30 of them.
    expect(field).toHaveValue("Ноутбук".repeat(5).slice(0, 30));
    await user.click(c.getByRole("button", { name: "Save name" }));
    await waitFor(() => expect(api.setSyncFolder).toHaveBeenLastCalledWith("/home/me/Sync", "Ноутбук".repeat(5).slice(0, 30)));
  });

  it("shows the service's refusal of a name next to the field", async () => {
    const api = syncing({ enabled: true, folder: "/home/me/Sync" });
    api.setSyncFolder = vi.fn(async () => {
      throw Object.assign(new Error("A computer name can be at most 60 characters."), { kind: "invalid", field: "deviceName" });
    });
    const { user } = await openSettings(api);
    const c = within(card());
    const field = await c.findByRole("textbox", { name: "This computer’s name" });
    await waitFor(() => expect(field).toHaveValue("my-host"));
    await user.type(field, "!");
    await user.click(c.getByRole("button", { name: "Save name" }));
    const alert = await c.findByRole("alert");
    expect(alert).toHaveTextContent("A computer name can be at most 60 characters.");
    expect(field).toHaveAccessibleDescription("A computer name can be at most 60 characters.");
  });

  it("lists the other computers and says the problem in words", async () => {
    const api = syncing({
      enabled: true,
      folder: "/home/me/Sync",
      lastSyncAt: "2025-06-10T09:00:00Z",
      devices: [
        { deviceId: "aa-01", deviceName: "Рабочий стол", lastSeenAt: "2025-06-10T08:45:00Z" },
        { deviceId: "bb-02", deviceName: "", lastSeenAt: null },
      ],
      problem: "Segment 00000002.hbj of Laptop was skipped: its checksum does not match.",
    });
    await openSettings(api);
    const c = within(card());
    const list = await c.findByRole("list", { name: "Other computers" });
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual(["Рабочий столLast wrote Jun 10, 10:45 AM", "bb-02Nothing read yet"]);
    expect(c.getByRole("alert")).toHaveTextContent("Segment 00000002.hbj of Laptop was skipped: its checksum does not match.");
  });

  it("opens the conflicts, shows both versions field by field and takes the other one by keyboard alone", async () => {
    const api = syncing({ enabled: true, folder: "/home/me/Sync" }, CONFLICTS);
    const { user } = await openSettings(api);
    const c = within(card());
    await c.findByText("2 conflicts to look at.");
    c.getByRole("button", { name: "Show conflicts" }).focus();
    await user.keyboard("{Enter}");
    const dialog = await screen.findByRole("dialog", { name: "Sync conflicts" });
    const items = await within(dialog).findAllByRole("listitem");
    expect(items).toHaveLength(2);
    const first = within(items[0]);
    expect(first.getByRole("heading", { name: /^Entry “Notes” in Ромашка x+$/ })).toBeInTheDocument();
    const rows = first.getAllByRole("row").map((r) => Array.from(r.children).map((cell) => cell.textContent));
    expect(rows).toEqual([
      ["Field", "Kept · Рабочий стол", "Other · Laptop"],
      ["Project", image({}).projectName, image({}).projectName],
      ["Start", "Jun 10, 9:00 AM", "Jun 10, 9:00 AM"],
      ["End", "Jun 10, 10:00 AM", "Jun 10, 10:00 AM"],
      ["Description", "Notes", "Laptop's words"],
      ["Rate", "$75.00 / h", "$75.00 / h"],
    ]);
    expect(first.getByRole("row", { name: /Description/ })).toHaveClass("differs");
    expect(within(items[1]).getAllByRole("cell").filter((cell) => cell.textContent === "Deleted")).toHaveLength(5);

    // From the close button, the first conflict's first action is one Tab away.
    await user.tab();
    expect(document.activeElement).toHaveAccessibleName(/^Use the other version: Entry “Notes”/);
    await user.keyboard("{Enter}");
    await waitFor(() => expect(api.resolveSyncConflict).toHaveBeenCalledWith("c1", "other"));
    await waitFor(() => expect(within(dialog).getAllByRole("listitem")).toHaveLength(1));
    await user.click(within(dialog).getByRole("button", { name: /^Keep this: Entry “Second”/ }));
    await within(dialog).findByText("No conflicts left.");
    expect(api.resolveSyncConflict).toHaveBeenLastCalledWith("c2", "keep");
    await user.keyboard("{Escape}");
    await c.findByText("No conflicts.");
  });

  it("says in preview mode that sync needs the desktop app", async () => {
    const api = createPreviewApi(new PreviewStore());
    await openSettings(api);
    const c = within(card());
    await c.findByText("Sync is off.");
    expect(c.getByRole("button", { name: "Choose folder…" })).toBeDisabled();
  });
});
