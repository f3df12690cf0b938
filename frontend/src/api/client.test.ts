import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createServiceApi } from "./client";

function recorder(result: unknown = null) {
  const call = vi.fn().mockResolvedValue(result);
  return { call, api: createServiceApi({ call }) };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2025-01-31T10:00:00.123Z"));
});

afterEach(() => {
  vi.useRealTimers();
});

describe("desktop-mode data layer", () => {
  it("fills in a project's fields before SaveProject", async () => {
    const { call, api } = recorder({});
    await api.saveProject({ name: "Site" });
    expect(call).toHaveBeenCalledWith("SaveProject", [
      {
        id: "",
        name: "Site",
        description: "",
        rateCents: null,
        archived: false,
        createdAt: "2025-01-31T10:00:00.123Z",
        hours: 0,
        valueCents: 0,
      },
    ]);
    await api.saveProject({ id: "x", name: "Site", description: "d", rateCents: 8550, createdAt: "2024-01-01T00:00:00Z", hours: 3 });
    expect(call.mock.calls[1][1][0]).toMatchObject({ id: "x", description: "d", rateCents: 8550, createdAt: "2024-01-01T00:00:00Z", hours: 0 });
  });

  it.each([
    ["projects", [true], "ListProjects", [true]],
    ["archiveProject", ["p", true], "SetProjectArchived", ["p", true]],
    ["deleteProject", ["p"], "DeleteProject", ["p"]],
    ["entries", [], "ListEntries", ["", 500]],
    ["entries", ["p"], "ListEntries", ["p", 500]],
    ["reportEntries", ["p", "a", "b"], "GetReportEntries", ["p", "a", "b"]],
    ["reportSummary", ["p", "a", "b"], "GetReportSummary", ["p", "a", "b"]],
    ["reportPage", ["p", "a", "b", "c", 200], "GetReportPage", ["p", "a", "b", "c", 200]],
    ["deleteEntry", ["e"], "DeleteEntry", ["e"]],
    ["timer", [], "GetActiveTimer", []],
    ["start", ["p", "note"], "StartTimer", ["p", "note"]],
    ["pause", [], "PauseTimer", []],
    ["resume", [], "ResumeTimer", []],
    ["stop", ["note"], "StopTimer", ["note"]],
    ["settings", [], "GetSettings", []],
    ["updateSettings", [{ currency: "USD", globalRateCents: 9000 }], "UpdateSettings", ["USD", 9000]],
    ["showFloatingTimer", [], "ShowFloatingTimer", []],
    ["hideFloatingTimer", [], "HideFloatingTimer", []],
    ["logTimerSelection", ["p", 3, false], "LogTimerSelection", ["p", 3, false]],
    ["backup", [], "CreateBackup", []],
    ["backups", [], "ListBackups", []],
    ["exportReportCSV", ["p", "a", "b"], "ExportReportCSV", ["p", "a", "b"]],
    ["previewPDF", ["", "a", "b"], "PreviewPDF", ["", "a", "b"]],
    ["savePDF", ["JVBERi0="], "SavePDF", ["JVBERi0="]],
    ["chooseReportLogo", [], "ChooseReportLogo", []],
  ] as const)("%s → %s", async (operation, args, method, sent) => {
    const { call, api } = recorder();
    await (api[operation] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(call).toHaveBeenCalledWith(method, sent);
  });

  it("reads a missing items list of an entry page as empty", async () => {
    const { call, api } = recorder({ total: 0, page: 1, pageSize: 25 });
    await expect(api.entryPage({ projectId: "", search: "x", from: "", to: "", page: 1, pageSize: 25 })).resolves.toEqual({ items: [], total: 0, page: 1, pageSize: 25 });
    expect(call).toHaveBeenCalledWith("ListEntriesPage", ["", "x", "", "", 1, 25]);
  });

  it("passes the service's error text through", async () => {
    const call = vi.fn().mockRejectedValue(new Error("A timer is already running. Stop it first."));
    await expect(createServiceApi({ call }).start("p", "")).rejects.toThrow("A timer is already running. Stop it first.");
  });
});
