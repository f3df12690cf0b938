import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi, SYNC_OFF, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { ImportPreview, RestorePreview } from "../api/types";
import { renderApp } from "../test/render";
import { importText, restoreText } from "./SettingsPage";
import { MESSAGES } from "../api/messages";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const notice = () => screen.getByRole("status");
const dataCard = () => screen.getByRole("region", { name: "Backups and exports" });

async function openSettings(api?: Api) {
  const app = renderApp(api ? { api } : {});
  await app.user.click(within(nav()).getByRole("button", { name: /^Settings/ }));
  await screen.findByRole("heading", { level: 1, name: "Settings" });
  return app;
}

/** A data layer that answers like the desktop service, with a pending import of 2 projects and 5 entries. */
function desktopLike(): Api {
  return {
    ...createPreviewApi(new PreviewStore()),
    desktop: true,
    backups: async () => [
      { id: "manual-1.sqlite", createdAt: "2025-01-05T14:07:00Z", sizeBytes: 999_500, kind: "Manual" },
      { id: "auto-1.sqlite", createdAt: "2025-01-04T08:00:00Z", sizeBytes: 1_000_000, kind: "Automatic" },
    ],
    previewPortableImport: async () => ({ hasBackup: true, projectCount: 2, entryCount: 5, globalRateCents: 5000 }),
    confirmPortableImport: async () => "Imported 2 projects and 5 entries",
    cancelPortableImport: async () => {},
  };
}

describe("settings page", { timeout: 20_000 }, () => {
  it("saves the rate rounded to cents and then shows the stored rate", async () => {
    const api = createPreviewApi(new PreviewStore());
    const update = vi.spyOn(api, "updateSettings");
    const { user } = await openSettings(api);
    const field = screen.getByRole("textbox", { name: "Global hourly rate" });
    expect(field).toHaveValue("75.00");
    await user.clear(field);
    await user.type(field, "12.345");
    expect(screen.getByText("Saves $12.35/hr")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Save rate" }));
    // less than half of $75.00: asked first, saved on the second press
    expect(screen.getByText(/less than half the current rate of \$75\.00\/hr/)).toBeInTheDocument();
    expect(update).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "Save rate" }));
    await within(notice()).findByText("Global rate saved. New timers will use this rate.");
    expect(update).toHaveBeenLastCalledWith({ currency: "USD", globalRateCents: 1235 });
    await waitFor(() => expect(field).toHaveDisplayValue("12.35"));
  });

  // The review's fault: "85,5" in a number field saved 85,500 cents.
  it.each([
    ["85,5", 8550],
    ["85.5", 8550],
    ["80,00", 8000],
  ])("reads %j as %d cents without asking (close to $75.00)", async (text, cents) => {
    const api = createPreviewApi(new PreviewStore());
    const update = vi.spyOn(api, "updateSettings");
    const { user } = await openSettings(api);
    const field = screen.getByRole("textbox", { name: "Global hourly rate" });
    await user.clear(field);
    await user.type(field, text);
    expect(field).toHaveAccessibleDescription(`Saves ${new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" }).format(cents / 100)}/hr`);
    await user.click(screen.getByRole("button", { name: "Save rate" }));
    await within(notice()).findByText("Global rate saved. New timers will use this rate.");
    expect(update).toHaveBeenCalledTimes(1);
    expect(update).toHaveBeenLastCalledWith({ currency: "USD", globalRateCents: cents });
  });

  it("refuses a rate that is no number next to the field and sends nothing", async () => {
    const api = createPreviewApi(new PreviewStore());
    const update = vi.spyOn(api, "updateSettings");
    const { user } = await openSettings(api);
    const field = screen.getByRole("textbox", { name: "Global hourly rate" });
    for (const [text, message] of [
      ["1,234.50", "Enter the rate as a number, such as 85.50 or 85,50."],
      ["85 USD", "Enter the rate as a number, such as 85.50 or 85,50."],
      ["-5", MESSAGES.rateNegative],
      ["100000.01", MESSAGES.rateTooHigh],
    ]) {
      await user.clear(field);
      await user.type(field, text);
      await user.click(screen.getByRole("button", { name: "Save rate" }));
      expect(field).toHaveAttribute("aria-invalid", "true");
      expect(field).toHaveAccessibleDescription(message);
      expect(field).toHaveValue(text);
    }
    expect(update).not.toHaveBeenCalled();
  });

  it("away-time thresholds: a decimal comma is refused, not read as a bigger number", async () => {
    const api = createPreviewApi(new PreviewStore());
    const save = vi.spyOn(api, "updateAwaySettings");
    const { user } = await openSettings(api);
    const minutes = screen.getByRole("textbox", { name: "Ask after being away for" });
    await user.clear(minutes);
    await user.type(minutes, "1,5");
    expect(minutes).toHaveAccessibleDescription(MESSAGES.awayMinutesRange);
    await user.click(screen.getByRole("button", { name: "Save away settings" }));
    expect(save).not.toHaveBeenCalled();
    await user.clear(minutes);
    await user.type(minutes, "15,0");
    expect(minutes).toHaveAccessibleDescription("Saves 15 minutes");
    await user.click(screen.getByRole("button", { name: "Save away settings" }));
    await waitFor(() => expect(save).toHaveBeenCalledWith(expect.objectContaining({ awayMinutes: 15 })));
  });

  it.each([
    ["Save a complete backup", "Open the desktop app to save a full backup."],
    ["Export backup", "Open the desktop app to export a backup."],
    ["Import backup", "Open the desktop app to choose a backup."],
    ["Export CSV", "Open the desktop app to save a CSV file."],
  ])("preview mode: %s says %j", async (action, text) => {
    const { user } = await openSettings();
    await screen.findByText("No backups saved yet.");
    await user.click(within(dataCard()).getByRole("button", { name: new RegExp(action) }));
    expect(await within(notice()).findByText(text)).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("lists backups with their time, kind and size", async () => {
    await openSettings(desktopLike());
    const list = await screen.findByRole("list", { name: "Saved backups" });
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual([
      "Jan 5, 2025, 3:07 PMManual · 1000 KBRestore",
      "Jan 4, 2025, 9:00 AMAutomatic · 1.0 MBRestore",
    ]);
  });

  it("says in the import's confirmation that the other computers follow when sync is on", async () => {
    for (const enabled of [false, true]) {
      const api = { ...desktopLike(), syncStatus: async () => ({ ...SYNC_OFF, enabled }) };
      const { user, unmount } = await openSettings(api);
      await user.click(within(dataCard()).getByRole("button", { name: /Import backup/ }));
      const dialog = await screen.findByRole("dialog", { name: "Replace your data?" });
      const sentence = "Sync is on: this will also replace the data on your other computers.";
      if (enabled) await waitFor(() => expect(dialog.textContent).toContain(sentence));
      else expect(dialog.textContent).not.toContain(sentence);
      expect(dialog.textContent).toContain("It will replace your current data.");
      unmount();
    }
  });

  it("drops the waiting import on cancel and reloads every view's data on confirm", async () => {
    const api = desktopLike();
    const cancel = vi.spyOn(api, "cancelPortableImport");
    const confirm = vi.spyOn(api, "confirmPortableImport");
    const { user, queryClient } = await openSettings(api);
    const importButton = within(dataCard()).getByRole("button", { name: /Import backup/ });
    const text = "This backup has 2 projects and 5 entries. It will replace your current data. A backup copy will be saved first.";

    await user.click(importButton);
    let dialog = await screen.findByRole("dialog", { name: "Replace your data?" });
    expect(within(dialog).getByText(text)).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(confirm).not.toHaveBeenCalled();

    const invalidate = vi.spyOn(queryClient, "invalidateQueries");
    await user.click(importButton);
    dialog = await screen.findByRole("dialog", { name: "Replace your data?" });
    await user.click(within(dialog).getByRole("button", { name: "Replace data" }));
    await within(notice()).findByText("Imported 2 projects and 5 entries");
    expect(cancel).toHaveBeenCalledTimes(1);
    const reloaded = invalidate.mock.calls.map(([filters]) => filters?.queryKey?.[0]);
    expect(new Set(reloaded)).toEqual(new Set(["projects", "entries", "backups", "report", "timer", "settings"]));
  });
});

describe("restoreText", () => {
  const preview = (p: Partial<RestorePreview>): RestorePreview => ({
    backupId: "b",
    projectCount: 3,
    entryCount: 120,
    restoresActiveTimer: false,
    currentTimerRunning: false,
    ...p,
  });
  it.each([
    [{}, "Restore 3 projects and 120 entries? Your current data will be backed up first."],
    [
      { restoresActiveTimer: true },
      "Restore 3 projects and 120 entries? Your current data will be backed up first. The unfinished timer will retain its running or paused state.",
    ],
    [{ currentTimerRunning: true, restoresActiveTimer: true }, "Stop your running timer before restoring a backup."],
  ])("%j → %s", (p, text) => {
    expect(restoreText(preview(p))).toBe(text);
  });

  // With sync on, a confirmation that replaces the data says so of the other computers too; a
  // refusal stays as it is.
  it.each([
    [
      {},
      "Restore 3 projects and 120 entries? Your current data will be backed up first. Sync is on: this will also replace the data on your other computers.",
    ],
    [
      { restoresActiveTimer: true },
      "Restore 3 projects and 120 entries? Your current data will be backed up first. The unfinished timer will retain its running or paused state. Sync is on: this will also replace the data on your other computers.",
    ],
    [{ currentTimerRunning: true }, "Stop your running timer before restoring a backup."],
  ])("sync on: %j → %s", (p, text) => {
    expect(restoreText(preview(p), true)).toBe(text);
  });

  it("an import's confirmation names the other computers only with sync on", () => {
    const p: ImportPreview = { hasBackup: true, projectCount: 2, entryCount: 5, globalRateCents: 0 };
    const plain = "This backup has 2 projects and 5 entries. It will replace your current data. A backup copy will be saved first.";
    expect(importText(p)).toBe(plain);
    expect(importText(p, true)).toBe(plain + " Sync is on: this will also replace the data on your other computers.");
  });
});

describe("billing rounding card", { timeout: 20_000 }, () => {
  const card = () => screen.getByRole("region", { name: "Billing rounding" });

  it("saves the default rule chosen in its three selects and shows the steps only while it rounds", async () => {
    const api = createPreviewApi(new PreviewStore());
    const set = vi.spyOn(api, "setRoundingRule");
    const { user } = await openSettings(api);
    const mode = await within(card()).findByRole("combobox", { name: "Rounding" });
    expect(mode).toHaveValue("off");
    expect(within(card()).queryByRole("combobox", { name: "Rounding step" })).toBeNull();
    await user.selectOptions(mode, "nearest");
    await user.selectOptions(within(card()).getByRole("combobox", { name: "Rounding step" }), "6");
    await user.selectOptions(within(card()).getByRole("combobox", { name: "Rounding applies to" }), "day");
    await user.click(within(card()).getByRole("button", { name: "Save rounding" }));
    await within(notice()).findByText("Rounding rule saved.");
    expect(set).toHaveBeenLastCalledWith("", { mode: "nearest", minutes: 6, per: "day" });
    expect(await api.roundingRules()).toEqual({ default: { mode: "nearest", minutes: 6, per: "day" }, projects: [] });
  });

  it("shows a refusal beside the choice it names", async () => {
    const api = createPreviewApi(new PreviewStore());
    api.setRoundingRule = vi.fn(async () => {
      throw Object.assign(new Error(MESSAGES.roundingMinutes), { kind: "invalid", field: "minutes" });
    });
    const { user } = await openSettings(api);
    await user.selectOptions(await within(card()).findByRole("combobox", { name: "Rounding" }), "up");
    await user.click(within(card()).getByRole("button", { name: "Save rounding" }));
    expect(await within(card()).findByRole("alert")).toHaveTextContent(MESSAGES.roundingMinutes);
    expect(within(card()).getByRole("combobox", { name: "Rounding step" })).toHaveAttribute("aria-invalid", "true");
    expect(within(card()).getByRole("combobox", { name: "Rounding" })).not.toHaveAttribute("aria-invalid");
  });
});

describe("reminder card", { timeout: 20_000 }, () => {
  const card = () => screen.getByRole("region", { name: "Reminder" });

  it("is off by default and saves the switch, the time and the chosen days as the service's bits", async () => {
    const api = createPreviewApi(new PreviewStore());
    const update = vi.spyOn(api, "updateReminder");
    const { user } = await openSettings(api);
    const on = await within(card()).findByRole("checkbox", { name: "Remind me when no timer is running" });
    await waitFor(() => expect(on).not.toBeChecked());
    const days = within(card()).getAllByRole("checkbox").slice(1);
    expect(days).toHaveLength(7);
    // Monday to Friday by default; Saturday added, Monday dropped.
    expect(days.map((d) => (d as HTMLInputElement).checked)).toEqual([true, true, true, true, true, false, false]);
    await user.click(on);
    await user.click(days[5]);
    await user.click(days[0]);
    const time = within(card()).getByLabelText("At");
    await user.clear(time);
    await user.type(time, "08:15");
    await user.click(within(card()).getByRole("button", { name: "Save reminder" }));
    await within(notice()).findByText("Reminder saved.");
    expect(update).toHaveBeenLastCalledWith({ enabled: true, time: "08:15", weekdays: 0b0111110 });
    expect(await api.reminder()).toEqual({ enabled: true, time: "08:15", weekdays: 0b0111110 });
  });

  it("shows the refusal beside the days when none is chosen", async () => {
    const { user } = await openSettings(createPreviewApi(new PreviewStore()));
    await user.click(await within(card()).findByRole("checkbox", { name: "Remind me when no timer is running" }));
    for (const day of within(card()).getAllByRole("checkbox").slice(1)) if ((day as HTMLInputElement).checked) await user.click(day);
    await user.click(within(card()).getByRole("button", { name: "Save reminder" }));
    expect(await within(card()).findByRole("alert")).toHaveTextContent(MESSAGES.reminderNoDay);
    expect(within(card()).getByRole("group", { name: "On" })).toHaveAttribute("aria-invalid", "true");
  });
});
