import { screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { createPreviewApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { TrackerImportPreview } from "../api/types";
import { renderApp } from "../test/render";
import { importBlocker, problemText } from "./TrackerImportDialog";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const dataCard = () => screen.getByRole("region", { name: "Backups and exports" });

function dryRun(p: Partial<TrackerImportPreview> = {}): TrackerImportPreview {
  return {
    path: "/home/me/toggl.csv",
    layout: "csv-columns",
    timeZone: "Europe/Berlin",
    entries: 2,
    newProjects: 1,
    newProjectNames: ["Beta"],
    duplicates: 1,
    problems: [{ line: 4, reason: "The end is before the start." }],
    problemCount: 1,
    columns: ["Date", "Start time", "End time", "Project"],
    mapping: ["date", "start", "end", "project"],
    dateOrderAmbiguous: false,
    dateOrder: "",
    ...p,
  };
}

function desktopApi(first: TrackerImportPreview, reviewed: (tz: string, order: string, mapping: string[]) => TrackerImportPreview): Api {
  return {
    ...createPreviewApi(new PreviewStore()),
    desktop: true,
    previewTrackerImport: vi.fn(async () => first),
    reviewTrackerImport: vi.fn(async (tz: string, order: string, mapping: string[]) => reviewed(tz, order, mapping)),
    confirmTrackerImport: vi.fn(async () => "Imported 2 entries and 1 new projects"),
    cancelTrackerImport: vi.fn(async () => {}),
  };
}

async function openDryRun(api: Api) {
  const app = renderApp({ api });
  await app.user.click(within(nav()).getByRole("button", { name: /^Settings/ }));
  await screen.findByRole("heading", { level: 1, name: "Settings" });
  await app.user.click(within(dataCard()).getByRole("button", { name: /Import from another tracker/ }));
  const dialog = await screen.findByRole("dialog", { name: "Import from another tracker" });
  return { ...app, dialog };
}

const count = (dialog: HTMLElement, label: string) =>
  within(dialog).getByText(label).nextElementSibling?.textContent;

describe("import from another tracker", { timeout: 60_000 }, () => {
  it("shows the dry run's counts and problem lines, asks for the date order, then imports", async () => {
    const api = desktopApi(dryRun({ dateOrderAmbiguous: true }), (tz, order) =>
      dryRun({ timeZone: tz, dateOrderAmbiguous: true, dateOrder: order, entries: 3 }),
    );
    const { user, dialog } = await openDryRun(api);
    expect(api.previewTrackerImport).toHaveBeenCalledWith("");
    expect(count(dialog, "Entries to import")).toBe("2");
    expect(count(dialog, "New projects")).toBe("1");
    expect(count(dialog, "Duplicates skipped")).toBe("1");
    expect(within(dialog).getByText("Line 4: The end is before the start.")).toBeInTheDocument();
    expect(within(dialog).getByLabelText("New projects")).toHaveTextContent("Beta");
    const importButton = within(dialog).getByRole("button", { name: "Import" });
    expect(importButton).toBeDisabled();
    expect(within(dialog).getByRole("alert")).toHaveTextContent("day or the month first");

    await user.click(within(dialog).getByRole("radio", { name: /Month first/ }));
    expect(api.reviewTrackerImport).toHaveBeenLastCalledWith("Europe/Berlin", "month-first", []);
    await waitFor(() => expect(count(dialog, "Entries to import")).toBe("3"));
    expect(importButton).toBeEnabled();

    await user.selectOptions(within(dialog).getByRole("combobox", { name: /Time zone/ }), "America/New_York");
    expect(api.reviewTrackerImport).toHaveBeenLastCalledWith("America/New_York", "month-first", []);

    await waitFor(() => expect(importButton).toBeEnabled());
    await user.click(importButton);
    await within(screen.getByRole("status")).findByText("Imported 2 entries and 1 new projects");
    expect(api.confirmTrackerImport).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(api.cancelTrackerImport).not.toHaveBeenCalled();
  });

  it("lets the user map unrecognised columns and sends the mapping", async () => {
    const first = dryRun({ layout: "unrecognised", entries: 0, mapping: ["", "", ""], columns: ["Who", "When", "Howlong"] });
    const api = desktopApi(first, (_tz, _order, mapping) =>
      dryRun({ layout: mapping.filter(Boolean).length === 3 ? "csv-columns" : "unrecognised", mapping, columns: first.columns, entries: 1 }),
    );
    const { user, dialog } = await openDryRun(api);
    expect(within(dialog).getByRole("button", { name: "Import" })).toBeDisabled();
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Who" }), "project");
    expect(api.reviewTrackerImport).toHaveBeenLastCalledWith("Europe/Berlin", "", ["project", "", ""]);
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "When" }), "start");
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Howlong" }), "duration");
    expect(api.reviewTrackerImport).toHaveBeenLastCalledWith("Europe/Berlin", "", ["project", "start", "duration"]);
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Import" })).toBeEnabled());
  });

  it("drops the pending import on cancel and opens nothing when no file is chosen", async () => {
    const api = desktopApi(dryRun(), () => dryRun());
    const { user, dialog } = await openDryRun(api);
    await user.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(api.cancelTrackerImport).toHaveBeenCalledTimes(1);
    expect(api.confirmTrackerImport).not.toHaveBeenCalled();

    (api.previewTrackerImport as ReturnType<typeof vi.fn>).mockResolvedValueOnce(dryRun({ path: "" }));
    await user.click(within(dataCard()).getByRole("button", { name: /Import from another tracker/ }));
    await waitFor(() => expect(api.previewTrackerImport).toHaveBeenCalledTimes(2));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });
});

describe("dry run texts", () => {
  it.each([
    [{ line: 0, reason: "This is not a text file." }, "File: This is not a text file."],
    [{ line: 12, reason: "The duration is negative." }, "Line 12: The duration is negative."],
  ])("%j → %s", (p, text) => expect(problemText(p)).toBe(text));

  it.each([
    [dryRun(), ""],
    [dryRun({ entries: 0 }), "There is nothing new to import."],
    [dryRun({ dateOrderAmbiguous: true }), "Choose whether the dates give the day or the month first."],
    [dryRun({ dateOrderAmbiguous: true, dateOrder: "day-first" }), ""],
    [dryRun({ layout: "unrecognised" }), "Choose the columns that hold the project, the start, and the end or the duration."],
  ])("blocks import: %#", (p, text) => expect(importBlocker(p)).toBe(text));
});
