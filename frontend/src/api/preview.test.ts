import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi, PREVIEW_TEXTS } from "./client";
import { PREVIEW_NAME_TAKEN, PreviewStore } from "./preview";
import type { ServiceError } from "../bridge";
import { MESSAGES } from "./messages";
import type { Entry } from "./types";

/** What a refused call threw: the text, and the kind and field the pages route it by. */
function refusal(run: () => unknown): Pick<ServiceError, "message" | "kind" | "field"> {
  try {
    run();
  } catch (e) {
    const { message, kind, field } = e as ServiceError;
    return { message, ...(kind ? { kind } : {}), ...(field ? { field } : {}) };
  }
  throw new Error("the call was not refused");
}

const T0 = Date.parse("2025-01-31T10:00:00.000Z");

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("sample data", () => {
  it("has three active projects p-1..p-3 with the sample totals, no entries, no timer", () => {
    const store = new PreviewStore();
    const projects = store.projects();
    expect(projects.map((p) => p.id)).toEqual(["p-1", "p-2", "p-3"]);
    expect(projects.map((p) => [p.rateCents, p.hours, p.valueCents])).toEqual([
      [9500, 18.5, 175750],
      [null, 12.25, 91875],
      [null, 7.75, 58125],
    ]);
    for (const p of projects) {
      expect(p.archived).toBe(false);
      expect(p.name).not.toBe("");
      expect(p.description).not.toBe("");
      expect(p.createdAt).toBe("2025-01-31T10:00:00.000Z");
    }
    expect(store.entries()).toEqual([]);
    expect(store.timer()).toBeNull();
    expect(store.settings()).toEqual({ currency: "USD", globalRateCents: 7500 });
  });

  it("returns copies, so a caller cannot change the store by accident", () => {
    const store = new PreviewStore();
    store.projects()[0].name = "changed";
    expect(store.projects()[0].name).not.toBe("changed");
  });
});

describe("projects", () => {
  it("puts a saved project first, with a new UUID and the defaults", () => {
    const store = new PreviewStore();
    const saved = store.saveProject({ name: "New one" });
    expect(saved.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(saved).toMatchObject({ description: "", rateCents: null, archived: false, hours: 0, valueCents: 0 });
    expect(store.projects()[0].id).toBe(saved.id);
  });

  it("replaces a project with the same id and moves it first", () => {
    const store = new PreviewStore();
    store.saveProject({ id: "p-3", name: "Renamed", rateCents: 8000 });
    const list = store.projects();
    expect(list.map((p) => p.id)).toEqual(["p-3", "p-1", "p-2"]);
    expect(list[0]).toMatchObject({ name: "Renamed", rateCents: 8000 });
  });

  it.each([
    ["an empty name", { name: "" }, MESSAGES.enterProjectName, "name"],
    ["a name of spaces", { name: " \t " }, MESSAGES.enterProjectName, "name"],
    ["a name over 120 bytes", { name: "ü".repeat(61) }, MESSAGES.nameOrDescriptionTooLong, "name"],
    ["a description over 2,000 bytes", { name: "Site", description: "x".repeat(2001) }, MESSAGES.nameOrDescriptionTooLong, "description"],
    ["a negative rate", { name: "Site", rateCents: -1 }, MESSAGES.rateNegative, "rateCents"],
    ["a rate above the ceiling", { name: "Site", rateCents: 10_000_001 }, MESSAGES.rateTooHigh, "rateCents"],
  ])("refuses a project with %s as the service does", (_case, input, message, field) => {
    const store = new PreviewStore();
    expect(refusal(() => store.saveProject(input))).toEqual({ message, kind: "invalid", field });
    expect(store.projects()).toHaveLength(3);
  });

  it("refuses another project's name in any ASCII letter case as a conflict about the name", () => {
    const store = new PreviewStore();
    expect(refusal(() => store.saveProject({ name: " website REDESIGN " }))).toEqual({ message: PREVIEW_NAME_TAKEN, kind: "conflict", field: "name" });
    // The project itself keeps its name.
    expect(store.saveProject({ id: "p-1", name: "Website Redesign" }).name).toBe("Website Redesign");
  });

  it("trims, takes 120 bytes and the ceiling rate, and keeps an edited project's archived state", () => {
    const store = new PreviewStore();
    const saved = store.saveProject({ name: "  " + "ü".repeat(60) + " ", description: " about ", rateCents: 10_000_000 });
    expect(saved).toMatchObject({ name: "ü".repeat(60), description: "about", rateCents: 10_000_000 });
    store.archiveProject("p-2", true);
    expect(store.saveProject({ id: "p-2", name: "Guidelines" }).archived).toBe(true);
  });

  it.each([
    [{ currency: "EUR", globalRateCents: 100 }, MESSAGES.currencyStaysUSD, "currency"],
    [{ currency: "USD", globalRateCents: -1 }, MESSAGES.rateNegative, "globalRateCents"],
    [{ currency: "USD", globalRateCents: 10_000_001 }, MESSAGES.rateTooHigh, "globalRateCents"],
  ])("refuses the settings %j as the service does", (settings, message, field) => {
    const store = new PreviewStore();
    expect(refusal(() => store.updateSettings(settings))).toEqual({ message, kind: "invalid", field });
    expect(store.settings()).toEqual({ currency: "USD", globalRateCents: 7500 });
  });

  it("hides archived projects unless asked, and deletes a project with its entries", () => {
    const store = new PreviewStore();
    store.archiveProject("p-2", true);
    expect(store.projects().map((p) => p.id)).toEqual(["p-1", "p-3"]);
    expect(store.projects(true).map((p) => p.id)).toEqual(["p-1", "p-2", "p-3"]);

    store.start("p-1", "");
    vi.advanceTimersByTime(60_000);
    store.stop("");
    expect(store.entries("p-1")).toHaveLength(1);
    store.deleteProject("p-1");
    expect(store.projects(true).map((p) => p.id)).toEqual(["p-2", "p-3"]);
    expect(store.entries()).toEqual([]);
  });
});

describe("timer simulation", () => {
  it("starts, pauses, resumes and stops, making one entry per work interval", () => {
    const store = new PreviewStore();
    const started = store.start("p-1", "Homepage");
    expect(started).toMatchObject({
      paused: false,
      elapsedSeconds: 0,
      projectId: "p-1",
      projectName: "Website redesign",
      description: "Homepage",
      rateCents: 9500,
      startedAt: "2025-01-31T10:00:00.000Z",
      segmentStartedAt: "2025-01-31T10:00:00.000Z",
    });

    vi.advanceTimersByTime(90_500);
    const paused = store.pause();
    expect(paused.paused).toBe(true);
    expect(paused.elapsedSeconds).toBe(90);

    vi.advanceTimersByTime(600_000); // paused time does not count
    expect(store.timer()?.elapsedSeconds).toBe(90);

    const resumed = store.resume();
    expect(resumed.paused).toBe(false);
    expect(resumed.segmentStartedAt).toBe("2025-01-31T10:11:30.500Z");
    expect(resumed.elapsedSeconds).toBe(90);

    vi.advanceTimersByTime(30_000);
    const last = store.stop("");
    expect(store.timer()).toBeNull();

    const entries = store.entries();
    expect(entries).toHaveLength(2);
    // newest first
    expect(entries.map((e) => [e.startedAt, e.endedAt, e.durationSeconds])).toEqual([
      ["2025-01-31T10:11:30.500Z", "2025-01-31T10:12:00.500Z", 30],
      ["2025-01-31T10:00:00.000Z", "2025-01-31T10:01:30.500Z", 90],
    ]);
    for (const e of entries) {
      expect(e).toMatchObject({ projectId: "p-1", projectName: "Website redesign", description: "Homepage", rateCents: 9500 });
    }
    // 90 s at $95/h = 237.5 cents → 238; 30 s → 79.17 → 79
    expect(entries.map((e) => e.valueCents)).toEqual([79, 238]);
    expect(last?.startedAt).toBe("2025-01-31T10:11:30.500Z");
  });

  it("uses the global rate for a project without its own, and a stop description replaces the start one", () => {
    const store = new PreviewStore();
    expect(store.start("p-2", "start text").rateCents).toBe(7500);
    vi.advanceTimersByTime(3600_000);
    const entry = store.stop("stop text");
    expect(entry).toMatchObject({ description: "stop text", durationSeconds: 3600, valueCents: 7500 });
  });

  it("stops a paused timer with its closed intervals only", () => {
    const store = new PreviewStore();
    store.start("p-3", "");
    vi.advanceTimersByTime(10_000);
    store.pause();
    vi.advanceTimersByTime(50_000);
    store.stop("");
    expect(store.entries().map((e) => e.durationSeconds)).toEqual([10]);
  });

  it("refuses the timer calls the service refuses, with its texts and kinds", () => {
    const store = new PreviewStore();
    expect(refusal(() => store.pause())).toEqual({ message: MESSAGES.noTimerToPause, kind: "conflict" });
    expect(refusal(() => store.resume())).toEqual({ message: MESSAGES.noPausedTimer, kind: "conflict" });
    expect(refusal(() => store.stop(""))).toEqual({ message: MESSAGES.noRunningTimer, kind: "conflict" });
    expect(refusal(() => store.start("nope", ""))).toEqual({ message: MESSAGES.projectNotFound, kind: "notFound", field: "projectId" });
    store.archiveProject("p-3", true);
    expect(refusal(() => store.start("p-3", ""))).toEqual({ message: MESSAGES.restoreBeforeTracking, kind: "conflict", field: "projectId" });
    expect(refusal(() => store.start("p-1", "é".repeat(1001)))).toEqual({ message: MESSAGES.descriptionTooLong, kind: "invalid", field: "description" });
    store.start("p-1", "  trimmed  ");
    expect(store.timer()?.description).toBe("trimmed");
    expect(refusal(() => store.start("p-2", ""))).toEqual({ message: MESSAGES.timerAlreadyRunning, kind: "conflict" });
    expect(refusal(() => store.archiveProject("p-1", true))).toEqual({ message: MESSAGES.stopTimerBeforeArchiving, kind: "conflict" });
    expect(refusal(() => store.deleteProject("p-1"))).toEqual({ message: MESSAGES.stopTimerBeforeDeleting, kind: "conflict" });
    expect(store.projects().map((p) => p.id)).toContain("p-1");
  });

  it("never counts negative time when the clock goes back", () => {
    const store = new PreviewStore();
    store.start("p-1", "");
    vi.setSystemTime(T0 - 60_000);
    expect(store.pause().elapsedSeconds).toBe(0);
  });
});

describe("entries: filter and paging", () => {
  function storeWithEntries(count: number): PreviewStore {
    const store = new PreviewStore();
    for (let i = 0; i < count; i++) {
      const start = Date.parse("2025-01-01T08:00:00.000Z") + i * 3600_000;
      store.saveEntry({
        id: "",
        projectId: i % 2 === 0 ? "p-1" : "p-2",
        projectName: "",
        description: i % 5 === 0 ? `Design review ${i}` : `Coding ${i}`,
        startedAt: new Date(start).toISOString(),
        endedAt: new Date(start + 1800_000).toISOString(),
        durationSeconds: 0,
        rateCents: 7500,
        valueCents: 0,
      });
    }
    return store;
  }

  it("pages newest first and reports the total", () => {
    const store = storeWithEntries(112);
    const page5 = store.entryPage("", "", "", "", 5, 25);
    expect(page5.total).toBe(112);
    expect(page5.page).toBe(5);
    expect(page5.pageSize).toBe(25);
    expect(page5.items).toHaveLength(12);
    const first = store.entryPage("", "", "", "", 1, 10);
    const starts = first.items.map((e) => e.startedAt);
    expect(starts).toEqual([...starts].sort().reverse());
    expect(first.items[0].description).toBe("Coding 111");
  });

  it("filters by project, by case-insensitive text over project name and description, and by period", () => {
    const store = storeWithEntries(20);
    expect(store.entryPage("p-2", "", "", "", 1, 100).total).toBe(10);
    expect(store.entryPage("", "DESIGN review", "", "", 1, 100).total).toBe(4);
    // p-2 holds the odd entries; 5 and 15 are design reviews
    expect(store.entryPage("", "brand guidelines coding", "", "", 1, 100).total).toBe(8);
    // entries that end after from and start before to
    const from = "2025-01-01T09:15:00.000Z"; // inside entry 1 (09:00–09:30)
    const to = "2025-01-01T11:00:00.000Z"; // entry 3 starts exactly here: excluded
    const page = store.entryPage("", "", from, to, 1, 100);
    expect(page.items.map((e) => e.description)).toEqual(["Coding 2", "Coding 1"]);
  });

  it("clips report entries to the period", () => {
    const store = storeWithEntries(3);
    const from = "2025-01-01T09:15:00.000Z";
    const rows = store.reportEntries("", from, "");
    const clipped = rows.find((e) => e.description === "Coding 1") as Entry;
    expect(clipped.startedAt).toBe(from);
    expect(clipped.durationSeconds).toBe(900);
    expect(clipped.valueCents).toBe(1875);
    expect(rows).toHaveLength(2);
  });

  const base: Entry = {
    id: "",
    projectId: "p-1",
    projectName: "",
    description: "",
    startedAt: "2025-01-31T10:00:00Z",
    endedAt: "2025-01-31T09:00:00Z",
    durationSeconds: 0,
    rateCents: 9500,
    valueCents: 0,
  };
  const later = { endedAt: "2025-01-31T10:30:59.9Z" };

  it.each([
    ["no start", { startedAt: "nonsense" }, MESSAGES.enterValidStart, "startedAt"],
    ["an end before the start", {}, MESSAGES.endAfterStart, "endedAt"],
    ["an end that is no time", { endedAt: "nonsense" }, MESSAGES.endAfterStart, "endedAt"],
    ["a description over 2,000 bytes", { ...later, description: "€".repeat(667) }, MESSAGES.descriptionTooLong, "description"],
    ["a negative rate", { ...later, rateCents: -1 }, MESSAGES.rateNegative, "rateCents"],
    ["a rate above the ceiling", { ...later, rateCents: 10_000_001 }, MESSAGES.rateTooHigh, "rateCents"],
    ["an unknown project", { ...later, projectId: "zz" }, MESSAGES.chooseActiveProject, "projectId"],
    ["an archived project", { ...later, projectId: "p-3" }, MESSAGES.chooseActiveProject, "projectId"],
  ])("refuses an entry with %s as the service does", (_case, change, message, field) => {
    const store = new PreviewStore();
    store.archiveProject("p-3", true);
    expect(refusal(() => store.saveEntry({ ...base, ...change }))).toEqual({ message, kind: "invalid", field });
    expect(store.entries()).toEqual([]);
  });

  it("saves an entry at the ceiling rate with its description trimmed and the service's value", () => {
    const store = new PreviewStore();
    const saved = store.saveEntry({ ...base, ...later, description: "  notes \n" });
    expect(saved).toMatchObject({ projectName: "Website redesign", description: "notes", durationSeconds: 1859, valueCents: 4906 });
    // The longest entry at the highest rate: a product past 2^53, counted exactly.
    const top = store.saveEntry({ ...base, startedAt: "0001-01-01T00:00:00Z", endedAt: "9999-12-31T23:59:59Z", rateCents: 10_000_000 });
    expect(top).toMatchObject({ durationSeconds: 315_537_897_599, valueCents: 876_494_159_997_222 });
    store.deleteEntry(saved.id);
    expect(store.entries().map((e) => e.id)).toEqual([top.id]);
  });
});

describe("the preview data layer's desktop-only answers", () => {
  it("answers with the exact texts", async () => {
    const api = createPreviewApi(new PreviewStore());
    expect(api.desktop).toBe(false);
    await expect(api.backup()).resolves.toBe("Open the desktop app to save a full backup.");
    await expect(api.backups()).resolves.toEqual([]);
    // The texts of the operations that join once the service registers them.
    expect(PREVIEW_TEXTS).toMatchObject({
      csv: "Open the desktop app to save a CSV file.",
      previewPDF: "Open the desktop app to preview a PDF.",
      savePDF: "Open the desktop app to save a PDF.",
      logo: "Open the desktop app to choose a logo.",
      exportBackup: "Open the desktop app to export a backup.",
      importBackup: "Open the desktop app to import a backup.",
      restore: "Open the desktop app to restore a backup.",
    });
    await expect(api.showFloatingTimer()).resolves.toBeUndefined();
    expect(PREVIEW_TEXTS.popOut).toBe("Open the desktop app to use the pop-out timer.");
  });

  it("answers the report operations it cannot do with their texts", async () => {
    const api = createPreviewApi(new PreviewStore());
    const options = { title: "t", brandName: "", preparedBy: "", logoBase64: "", paymentDetails: "", paymentUrl: "", paymentLabel: "" };
    await expect(api.exportReportCSV("", "", "")).resolves.toBe("Open the desktop app to save a CSV file.");
    await expect(api.previewPDF("", "", "")).rejects.toThrow("Open the desktop app to preview a PDF.");
    await expect(api.customizedPDF("", "", "", options)).rejects.toThrow("Open the desktop app to preview a PDF.");
    await expect(api.savePDF("JVBERi0=")).rejects.toThrow("Open the desktop app to save a PDF.");
    await expect(api.chooseReportLogo()).rejects.toThrow("Open the desktop app to choose a logo.");
  });
});

describe("away-time simulation", () => {
  const startAndWait = (store: PreviewStore) => {
    store.start("p-1", "work");
    vi.setSystemTime(T0 + 5_000);
    const span = store.pendingAway();
    if (!span) throw new Error("no simulated span");
    return span;
  };

  it("offers one span of 42 minutes inside the first timer once it has run a few seconds", () => {
    const store = new PreviewStore();
    store.start("p-1", "work");
    expect(store.pendingAway()).toBeNull();
    vi.setSystemTime(T0 + 5_000);
    const span = store.pendingAway()!;
    expect(span.kind).toBe("away");
    expect(Date.parse(span.endedAt) - Date.parse(span.startedAt)).toBe(42 * 60_000);
    expect(span.timerStartedAt).toBe(store.timer()!.startedAt);
    expect(Date.parse(span.endedAt)).toBeLessThanOrEqual(T0 + 5_000);
    expect(store.pendingAway()).toEqual(span);
  });

  it("remove turns the span into a pause; keep and a second answer are told apart", () => {
    const store = new PreviewStore();
    const span = startAndWait(store);
    const t = store.removeAway(span.id);
    expect(t.elapsedSeconds).toBe(180);
    expect(t.segmentStartedAt).toBe(span.endedAt);
    expect(store.pendingAway()).toBeNull();
    expect(() => store.keepAway(span.id)).toThrow(MESSAGES.awayAlreadyHandled);
    const entry = store.stop("")!;
    expect(entry.startedAt).toBe(span.endedAt);
    expect(store.entries()).toHaveLength(2);
  });

  it("stop ends the entry where the user left, and no second span is simulated", () => {
    const store = new PreviewStore();
    const span = startAndWait(store);
    const entry = store.stopAtAway(span.id)!;
    expect(entry.endedAt).toBe(span.startedAt);
    expect(entry.durationSeconds).toBe(180);
    expect(entry.valueCents).toBe(475);
    expect(store.timer()).toBeNull();
    store.start("p-1", "");
    vi.setSystemTime(T0 + 60_000);
    expect(store.pendingAway()).toBeNull();
  });

  it("checks the thresholds like the service", () => {
    const store = new PreviewStore();
    expect(store.updateAwaySettings({ awayMinutes: 0, longRunHours: 168 })).toEqual({ awayMinutes: 0, longRunHours: 168 });
    expect(refusal(() => store.updateAwaySettings({ awayMinutes: 1441, longRunHours: 1 }))).toEqual({
      message: MESSAGES.awayMinutesRange,
      kind: "invalid",
      field: "awayMinutes",
    });
    expect(refusal(() => store.updateAwaySettings({ awayMinutes: 1, longRunHours: -1 }))).toEqual({
      message: MESSAGES.longRunHoursRange,
      kind: "invalid",
      field: "longRunHours",
    });
    store.start("p-1", "");
    vi.setSystemTime(T0 + 60_000);
    expect(store.pendingAway()).toBeNull();
  });
});
