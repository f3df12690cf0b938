import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { Project, ReportEntry, ReportLogo, RoundingRules } from "../api/types";
import { anyRounded, NO_ROUNDING_RULES } from "../lib/rounding";
import { renderApp } from "../test/render";

// pdf.js needs a canvas; the dialog's rules are checked against a stand-in viewer that
// shows the PDF text it was given and draws its page on request.
vi.mock("../reports/PdfViewer", () => ({
  PdfViewer: ({ pdf, onRendered }: { pdf: string; onRendered(): void }) => (
    <div>
      <p data-testid="shown-pdf">{pdf}</p>
      <button type="button" onClick={onRendered}>
        Draw page
      </button>
    </div>
  ),
}));

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
// Hidden as well: while the modal dialog is open the rest of the window is hidden from the
// accessibility tree, yet the notice line stays on screen.
const notice = () => screen.getByRole("status", { hidden: true });
const controls = () => screen.getByRole("region", { name: "Report period" });
const entriesCard = () => screen.getByRole("region", { name: "Entries" });
const card = (label: string) => screen.getByRole("region", { name: label });

function project(id: string, name: string, archived = false): Project {
  return { id, name, description: "", rateCents: null, archived, createdAt: "2025-01-01T00:00:00Z", hours: 0, valueCents: 0 };
}

function entry(id: string, patch: Partial<ReportEntry> = {}): ReportEntry {
  const worked = {
    id,
    projectId: "p-a",
    projectName: "alpha",
    description: "Design",
    startedAt: "2025-03-01T09:00:00.000Z",
    endedAt: "2025-03-01T10:05:00.000Z",
    durationSeconds: 3900,
    rateCents: 9000,
    valueCents: 9750,
    ...patch,
  };
  // Billed as worked unless the case says otherwise.
  return { billedDurationSeconds: worked.durationSeconds, billedValueCents: worked.valueCents, ...worked };
}

const PROJECTS = [project("p-z", "Zeta"), project("p-a", "alpha"), project("p-old", "Old work", true), project("p-b", "Beta")];

/** A data layer answering like the desktop service, with the given report entries: the page's
 *  rows and totals are those of `reportEntries` (whose calls the tests follow), a page at a
 *  time as the service gives them. */
function desktopApi(entries: ReportEntry[] = [], rules?: RoundingRules): Api {
  return {
    ...createPreviewApi(new PreviewStore()),
    desktop: true,
    projects: async () => PROJECTS,
    reportEntries: vi.fn(async () => entries),
    async reportPage(projectId: string, from: string, to: string, cursor: string, limit: number) {
      const rows = await this.reportEntries(projectId, from, to);
      const first = cursor === "" ? 0 : Number(cursor);
      return { items: rows.slice(first, first + limit), nextCursor: first + limit < rows.length ? String(first + limit) : "" };
    },
    reportSummary: vi.fn(async () => ({
      entries: entries.length,
      durationSeconds: entries.reduce((sum, e) => sum + e.durationSeconds, 0),
      valueCents: entries.reduce((sum, e) => sum + e.valueCents, 0),
      billedDurationSeconds: entries.reduce((sum, e) => sum + e.billedDurationSeconds, 0),
      billedValueCents: entries.reduce((sum, e) => sum + e.billedValueCents, 0),
      rounded: anyRounded(rules ?? NO_ROUNDING_RULES, entries),
    })),
    ...(rules ? { roundingRules: vi.fn(async () => rules) } : {}),
    exportReportCSV: vi.fn(async () => "/home/me/report.csv"),
    previewPDF: vi.fn(async () => "UERGLW9uZQ=="),
    customizedPDF: vi.fn(async () => "UERGLXR3bw=="),
    savePDF: vi.fn(async () => "/home/me/report.pdf"),
    chooseReportLogo: vi.fn(async (): Promise<ReportLogo | null> => ({ name: "studio-logo.png", base64: "iVBORw0KGgo=", mimeType: "image/png" })),
  };
}

async function openReports(api: Api) {
  const app = renderApp({ api });
  await app.user.click(within(nav()).getByRole("button", { name: /^Reports/ }));
  await screen.findByRole("heading", { level: 1, name: "Reports" });
  return app;
}

async function openDialog(api: Api) {
  const app = await openReports(api);
  await app.user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
  const dialog = await screen.findByRole("dialog", { name: "Customize report" });
  return { ...app, dialog };
}

beforeEach(() => {
  // 10:00 in Berlin on March 14th, 2025; only the date is faked so that user events run.
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-14T09:00:00.000Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("reports page", { timeout: 30_000 }, () => {

  it("opens on the current month for all projects and asks for its local midnights", async () => {
    const api = desktopApi();
    const { user } = await openReports(api);
    expect(within(controls()).getByLabelText("MONTH")).toHaveValue("2025-03");
    expect(within(controls()).getByLabelText("Project")).toHaveValue("all");
    expect(within(controls()).getByLabelText("Period")).toHaveValue("month");
    await waitFor(() =>
      expect(api.reportEntries).toHaveBeenCalledWith("", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z"),
    );
    expect(within(card("PROJECT")).getByText("All")).toBeInTheDocument();
    expect(within(card("PROJECT")).getByText("This month")).toBeInTheDocument();

    await user.selectOptions(within(controls()).getByLabelText("Period"), "range");
    expect(within(controls()).queryByLabelText("MONTH")).not.toBeInTheDocument();
    expect(within(controls()).getByLabelText("Start date")).toHaveValue("2025-03-01");
    expect(within(controls()).getByLabelText("End date")).toHaveValue("2025-03-14");
    expect(within(controls()).getByLabelText("End date")).toHaveAttribute("max", "2025-03-14");
    expect(within(card("PROJECT")).getByText("Selected dates")).toBeInTheDocument();
    await waitFor(() =>
      expect(api.reportEntries).toHaveBeenLastCalledWith("", "2025-02-28T23:00:00.000Z", "2025-03-14T23:00:00.000Z"),
    );

    await user.selectOptions(within(controls()).getByLabelText("Period"), "all");
    await waitFor(() => expect(api.reportEntries).toHaveBeenLastCalledWith("", "", ""));
    expect(within(card("PROJECT")).getByText("All time")).toBeInTheDocument();
  });

  it("offers the active projects by name, ignoring letter case, then the archived ones, and asks for the chosen one", async () => {
    const api = desktopApi();
    const { user } = await openReports(api);
    const list = within(controls()).getByLabelText("Project");
    await waitFor(() => expect(within(list).getAllByRole("option")).toHaveLength(5));
    expect(within(list).getAllByRole("option").map((o) => o.textContent)).toEqual([
      "All projects",
      "alpha",
      "Beta",
      "Zeta",
      "Old work (archived)",
    ]);
    await user.selectOptions(list, "p-b");
    await waitFor(() => expect(api.reportEntries).toHaveBeenLastCalledWith("p-b", expect.any(String), expect.any(String)));
    expect(within(card("PROJECT")).getByText("Beta")).toBeInTheDocument();
  });

  it("reports on an archived project: a finished client's time stays reachable", async () => {
    const api = desktopApi();
    const { user } = await openReports(api);
    const list = within(controls()).getByLabelText("Project");
    await waitFor(() => expect(within(list).getAllByRole("option")).toHaveLength(5));
    await user.selectOptions(list, "p-old");
    await waitFor(() => expect(api.reportEntries).toHaveBeenLastCalledWith("p-old", expect.any(String), expect.any(String)));
    expect(within(card("PROJECT")).getByText("Old work")).toBeInTheDocument();
    await user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
    expect(api.previewPDF).toHaveBeenCalledWith("p-old", expect.any(String), expect.any(String));
  });

  it("names a month that is not the current one on the PROJECT card", async () => {
    const api = desktopApi();
    await openReports(api);
    const month = within(controls()).getByLabelText("MONTH");
    fireEvent.change(month, { target: { value: "2024-11" } });
    expect(within(card("PROJECT")).getByText("November 2024")).toBeInTheDocument();
    expect(within(card("PROJECT")).queryByText("This month")).not.toBeInTheDocument();
    await waitFor(() =>
      expect(api.reportEntries).toHaveBeenLastCalledWith("", "2024-10-31T23:00:00.000Z", "2024-11-30T23:00:00.000Z"),
    );
    fireEvent.change(month, { target: { value: "2025-03" } });
    expect(within(card("PROJECT")).getByText("This month")).toBeInTheDocument();
  });

  it("a range out of order or with an empty date disables both exports and the preview and asks for nothing", async () => {
    const api = desktopApi();
    const { user } = await openReports(api);
    await user.selectOptions(within(controls()).getByLabelText("Period"), "range");
    await waitFor(() => expect(api.reportEntries).toHaveBeenCalledTimes(2));

    const start = within(controls()).getByLabelText("Start date");
    await user.clear(start);
    const exportButtons = () => screen.getAllByRole("button", { name: /Export CSV/ });
    expect(exportButtons()).toHaveLength(2);
    for (const b of exportButtons()) expect(b).toBeDisabled();
    expect(within(controls()).getByRole("button", { name: "Preview PDF" })).toBeDisabled();

    await user.type(start, "2025-03-20");
    expect(start).toHaveValue("2025-03-20");
    for (const b of exportButtons()) expect(b).toBeDisabled();
    expect(within(controls()).getByRole("button", { name: "Preview PDF" })).toBeDisabled();
    expect(api.reportEntries).toHaveBeenCalledTimes(2);
    for (const call of vi.mocked(api.reportEntries).mock.calls) expect(call[1]).not.toBe("");
    expect(api.exportReportCSV).not.toHaveBeenCalled();
  });

  it("sums the entries into the cards and lists them in the service's order", async () => {
    const api = desktopApi([
      entry("e1", { description: "", startedAt: "2025-02-28T23:00:00.000Z", durationSeconds: 7200, valueCents: 18000 }),
      entry("e2", { projectName: "Beta", durationSeconds: 3900, valueCents: 175750 }),
    ]);
    await openReports(api);
    const table = await within(entriesCard()).findByRole("table");
    const rows = within(table).getAllByRole("row").slice(1);
    // A cell's own text (the description cell also holds the project line shown when narrow).
    const cellText = (c: HTMLElement) => c.firstElementChild?.textContent ?? c.textContent;
    expect(rows.map((r) => within(r).getAllByRole("cell").map(cellText))).toEqual([
      // Clipped to the period, the first entry's start is March 1st, local time.
      ["Time entry", "alpha", "Mar 1, 2025", "2h 0m", "$180.00"],
      ["Design", "Beta", "Mar 1, 2025", "1h 5m", "$1,757.50"],
    ]);
    expect(within(card("TIME")).getByText("3h 5m")).toBeInTheDocument();
    expect(within(card("TIME")).getByText("2 entries")).toBeInTheDocument();
    expect(within(card("EARNINGS")).getByText("$1,937.50")).toBeInTheDocument();
    expect(within(card("EARNINGS")).getByText("USD")).toBeInTheDocument();
    expect(within(entriesCard()).getByText("2 entries")).toBeInTheDocument();
    expect(within(entriesCard()).queryByText("No entries for this period.")).not.toBeInTheDocument();
  });

  it("shows the failure and the empty period", async () => {
    const failing = { ...desktopApi(), reportEntries: vi.fn(async () => Promise.reject(new Error("disk"))) };
    await openReports(failing);
    expect(await within(entriesCard()).findByText("Couldn't load report entries", {}, { timeout: 10_000 })).toBeInTheDocument();
  });

  it("says when a period has no entries, with a count line of 0 entries", async () => {
    await openReports(desktopApi([]));
    expect(await within(entriesCard()).findByText("No entries for this period.")).toBeInTheDocument();
    expect(within(card("TIME")).getByText("0 entries")).toBeInTheDocument();
  });

  it.each([
    ["a saved file", async () => "/tmp/r.csv", "CSV file saved."],
    ["a failure with a text", async () => Promise.reject(new Error("Could not write the file")), "Could not write the file"],
    ["a failure without one", async () => Promise.reject(new Error("")), "Report export failed"],
  ])("CSV export: %s", async (_name, answer, text) => {
    const api = { ...desktopApi(), exportReportCSV: vi.fn(answer) };
    const { user } = await openReports(api);
    await user.click(within(entriesCard()).getByRole("button", { name: /Export CSV/ }));
    expect(await within(notice()).findByText(text)).toBeInTheDocument();
    expect(api.exportReportCSV).toHaveBeenCalledWith("", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z");
  });

  it("CSV export: a cancelled save dialog shows nothing", async () => {
    const api = { ...desktopApi(), exportReportCSV: vi.fn(async () => "") };
    const { user } = await openReports(api);
    await user.click(within(controls()).getByRole("button", { name: "Export CSV" }));
    await waitFor(() => expect(api.exportReportCSV).toHaveBeenCalled());
    await act(async () => {});
    expect(notice()).toBeEmptyDOMElement();
  });

  it("preview mode: the CSV export and the preview answer with their texts", async () => {
    const { user } = await openReports(createPreviewApi(new PreviewStore()));
    await user.click(within(controls()).getByRole("button", { name: "Export CSV" }));
    expect(await within(notice()).findByText("Open the desktop app to save a CSV file.")).toBeInTheDocument();
    await user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
    expect(await within(notice()).findByText("Open the desktop app to preview a PDF.")).toBeInTheDocument();
    expect(within(controls()).getByRole("button", { name: "Preview PDF" })).toBeEnabled();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("a failing preview without a text uses the fallback and clears the preparing mark", async () => {
    const api = { ...desktopApi(), previewPDF: vi.fn(async () => Promise.reject(new Error(""))) };
    const { user } = await openReports(api);
    await user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
    expect(await within(notice()).findByText("Could not create report preview.")).toBeInTheDocument();
    expect(within(controls()).getByRole("button", { name: "Preview PDF" })).toBeEnabled();
  });

  it("reads Preparing… while the first preview is made, then opens the dialog with it", async () => {
    let finish: (text: string) => void = () => {};
    const api = { ...desktopApi(), previewPDF: vi.fn(() => new Promise<string>((resolve) => (finish = resolve))) };
    const { user } = await openReports(api);
    await user.selectOptions(within(controls()).getByLabelText("Project"), "p-z");
    await user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
    expect(within(controls()).getByRole("button", { name: "Preparing…" })).toBeDisabled();
    expect(api.previewPDF).toHaveBeenCalledWith("p-z", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z");
    await act(async () => finish("Zmlyc3Q="));
    const dialog = await screen.findByRole("dialog", { name: "Customize report" });
    expect(within(dialog).getByTestId("shown-pdf")).toHaveTextContent("Zmlyc3Q=");
    expect(within(dialog).getByLabelText("Report title")).toHaveValue("Zeta");
    expect(within(dialog).getByLabelText("Report title")).toHaveAttribute("placeholder", "Zeta");
    expect(screen.getByRole("button", { name: "Preview PDF", hidden: true })).toBeEnabled();
  });
});

describe("the Customize report dialog", { timeout: 30_000 }, () => {
  it("starts from the defaults: all fields empty but the title, payment closed, nothing to save until drawn", async () => {
    const { dialog, user } = await openDialog(desktopApi());
    expect(within(dialog).getByText("Add your details and branding, review the PDF, then save.")).toBeInTheDocument();
    expect(within(dialog).queryByRole("button", { name: "Close dialog" })).not.toBeInTheDocument();
    expect(within(dialog).getByLabelText("Report title")).toHaveValue("Time report");
    expect(within(dialog).getByLabelText("Report title")).toHaveAttribute("maxlength", "120");
    expect(within(dialog).getByLabelText("Company / brand")).toHaveAttribute("placeholder", "Optional");
    expect(within(dialog).getByLabelText("Prepared by")).toHaveAttribute("placeholder", "Your name (optional)");
    expect(within(dialog).getByLabelText("Payment link")).not.toBeVisible();
    expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Update preview" })).toBeDisabled();
    await user.click(within(dialog).getByRole("button", { name: "Draw page" }));
    expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeEnabled();
    await user.click(within(dialog).getByText("Payment information (optional)"));
    expect(within(dialog).getByLabelText("Payment link")).toBeVisible();
    expect(within(dialog).getByLabelText("Payment instructions")).toHaveAttribute("maxlength", "500");
  });

  it("a change blocks saving until it is applied or set back", async () => {
    const api = desktopApi();
    const { dialog, user } = await openDialog(api);
    await user.click(within(dialog).getByRole("button", { name: "Draw page" }));
    const brand = within(dialog).getByLabelText("Company / brand");
    await user.type(brand, "Acme");
    expect(within(dialog).getByText("Update preview to apply changes before saving.")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Update preview" })).toBeEnabled();

    await user.clear(brand);
    expect(within(dialog).queryByText("Update preview to apply changes before saving.")).not.toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeEnabled();

    await user.type(brand, "Acme");
    await user.click(within(dialog).getByRole("button", { name: "Update preview" }));
    await waitFor(() => expect(within(dialog).getByTestId("shown-pdf")).toHaveTextContent("UERGLXR3bw=="));
    expect(api.customizedPDF).toHaveBeenCalledWith("", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z", {
      title: "Time report",
      brandName: "Acme",
      preparedBy: "",
      logoBase64: "",
      paymentDetails: "",
      paymentUrl: "",
      paymentLabel: "",
    });
    expect(within(dialog).queryByText("Update preview to apply changes before saving.")).not.toBeInTheDocument();
    // The new PDF must be drawn before it can be saved.
    expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeDisabled();
    await user.click(within(dialog).getByRole("button", { name: "Draw page" }));
    await user.click(within(dialog).getByRole("button", { name: "Save PDF" }));
    await within(notice()).findByText("PDF saved.");
    expect(api.savePDF).toHaveBeenCalledWith("UERGLXR3bw==");
    // Saving keeps the dialog open; saving again writes the same PDF.
    await user.click(within(dialog).getByRole("button", { name: "Save PDF" }));
    await waitFor(() => expect(api.savePDF).toHaveBeenCalledTimes(2));
    expect(vi.mocked(api.savePDF).mock.calls[1][0]).toBe("UERGLXR3bw==");
  });

  it("a failed update keeps the shown PDF and says why", async () => {
    const api = { ...desktopApi(), customizedPDF: vi.fn(async () => Promise.reject(new Error("Payment link must start with https://"))) };
    const { dialog, user } = await openDialog(api);
    await user.type(within(dialog).getByLabelText("Prepared by"), "Ann");
    await user.click(within(dialog).getByRole("button", { name: "Update preview" }));
    expect(await within(dialog).findByText("Payment link must start with https://")).toBeInTheDocument();
    expect(within(dialog).getByTestId("shown-pdf")).toHaveTextContent("UERGLW9uZQ==");
    expect(within(dialog).getByRole("button", { name: "Update preview" })).toBeEnabled();
  });

  it("reads Updating… and disables everything while the update runs", async () => {
    let finish: (text: string) => void = () => {};
    const api = { ...desktopApi(), customizedPDF: vi.fn(() => new Promise<string>((resolve) => (finish = resolve))) };
    const { dialog, user } = await openDialog(api);
    await user.type(within(dialog).getByLabelText("Report title"), "!");
    await user.click(within(dialog).getByRole("button", { name: "Update preview" }));
    expect(within(dialog).getByRole("button", { name: "Updating…" })).toBeDisabled();
    expect(within(dialog).getByRole("button", { name: "Close" })).toBeDisabled();
    expect(within(dialog).getByLabelText("Report title")).toBeDisabled();
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: "Customize report" })).toBeInTheDocument();
    await act(async () => finish("bmV3"));
    expect(within(dialog).getByRole("button", { name: "Close" })).toBeEnabled();
    expect(within(dialog).getByLabelText("Report title")).toBeEnabled();
  });

  it("chooses, changes and removes a logo; a refused logo keeps the previous one", async () => {
    const api = desktopApi();
    const { dialog, user } = await openDialog(api);
    await user.click(within(dialog).getByRole("button", { name: "Browse for logo" }));
    const thumb = await within(dialog).findByRole("img", { name: "Selected report logo" });
    expect(thumb).toHaveAttribute("src", "data:image/png;base64,iVBORw0KGgo=");
    expect(within(dialog).getByText("studio-logo.png")).toHaveAttribute("title", "studio-logo.png");
    expect(within(dialog).getByText("Update preview to apply changes before saving.")).toBeInTheDocument();

    vi.mocked(api.chooseReportLogo).mockRejectedValueOnce(new Error("Logo must be at most 4 megapixels."));
    await user.click(within(dialog).getByRole("button", { name: "Change logo" }));
    expect(await within(dialog).findByText("Logo must be at most 4 megapixels.")).toBeInTheDocument();
    expect(within(dialog).getByRole("img", { name: "Selected report logo" })).toHaveAttribute("src", "data:image/png;base64,iVBORw0KGgo=");

    vi.mocked(api.chooseReportLogo).mockResolvedValueOnce(null);
    await user.click(within(dialog).getByRole("button", { name: "Change logo" }));
    await waitFor(() => expect(within(dialog).queryByText("Logo must be at most 4 megapixels.")).not.toBeInTheDocument());
    expect(within(dialog).getByText("studio-logo.png")).toBeInTheDocument();

    await user.click(within(dialog).getByRole("button", { name: "Remove logo" }));
    expect(within(dialog).queryByRole("img", { name: "Selected report logo" })).not.toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Browse for logo" })).toBeInTheDocument();
    // Back to the applied options: nothing to update.
    expect(within(dialog).queryByText("Update preview to apply changes before saving.")).not.toBeInTheDocument();
  });

  it("a cancelled save shows nothing, a failed one its fallback in the dialog", async () => {
    const api = { ...desktopApi(), savePDF: vi.fn(async () => "") };
    const { dialog, user } = await openDialog(api);
    await user.click(within(dialog).getByRole("button", { name: "Draw page" }));
    await user.click(within(dialog).getByRole("button", { name: "Save PDF" }));
    await waitFor(() => expect(api.savePDF).toHaveBeenCalled());
    await waitFor(() => expect(within(dialog).getByRole("button", { name: "Save PDF" })).toBeEnabled());
    expect(notice()).toBeEmptyDOMElement();
    vi.mocked(api.savePDF).mockRejectedValueOnce(new Error(""));
    await user.click(within(dialog).getByRole("button", { name: "Save PDF" }));
    expect(await within(dialog).findByText("Could not save PDF.")).toBeInTheDocument();
  });

  it("closing forgets the options: the next preview starts from the defaults", async () => {
    const { dialog, user } = await openDialog(desktopApi());
    await user.type(within(dialog).getByLabelText("Company / brand"), "Acme");
    await user.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    await user.click(within(controls()).getByRole("button", { name: "Preview PDF" }));
    const again = await screen.findByRole("dialog", { name: "Customize report" });
    expect(within(again).getByLabelText("Company / brand")).toHaveValue("");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
  });
});

describe("reports page under rounding rules", { timeout: 30_000 }, () => {
  const rows = [
    entry("e1", { description: "Design", durationSeconds: 3900, valueCents: 9750, billedDurationSeconds: 4500, billedValueCents: 11250 }),
    entry("e2", { projectId: "p-b", projectName: "Beta", description: "Call", durationSeconds: 600, rateCents: 6000, valueCents: 1000 }),
  ];
  const headers = () => within(entriesCard()).getAllByRole("columnheader").map((h) => h.textContent);

  it.each([
    ["no rule", false, { default: { mode: "off", minutes: 15, per: "entry" }, projects: [] }],
    ["a rule for a project not shown", false, { default: { mode: "off", minutes: 15, per: "entry" }, projects: [{ projectId: "p-z", rule: { mode: "up", minutes: 6, per: "entry" } }] }],
    ["the default rounds", true, { default: { mode: "up", minutes: 15, per: "entry" }, projects: [] }],
    ["one shown project rounds", true, { default: { mode: "off", minutes: 15, per: "entry" }, projects: [{ projectId: "p-a", rule: { mode: "nearest", minutes: 15, per: "day" } }] }],
  ] as [string, boolean, RoundingRules][])("with %s, billed columns shown: %s", async (_name, shown, rules) => {
    await openReports(desktopApi(rows, rules));
    await within(entriesCard()).findByText("Design");
    if (!shown) {
      expect(headers()).toEqual(["Description", "Project", "Date", "Duration", "Earnings"]);
      expect(within(card("TIME")).getByText("2 entries")).toBeInTheDocument();
      return;
    }
    await waitFor(() => expect(headers()).toEqual(["Description", "Project", "Date", "Worked", "Billed", "Earnings", "Billed value"]));
    const design = within(entriesCard()).getByText("Design").closest("tr")!;
    expect(within(design).getByText("1h 5m")).toBeInTheDocument();
    expect(within(design).getByText("1h 15m")).toBeInTheDocument();
    expect(within(design).getByText("$97.50")).toBeInTheDocument();
    expect(within(design).getByText("$112.50")).toBeInTheDocument();
    // The totals are the sums of the rows, worked and billed.
    expect(within(card("TIME")).getByText("1h 15m")).toBeInTheDocument();
    expect(within(card("TIME")).getByText("Billed 1h 25m · 2 entries")).toBeInTheDocument();
    expect(within(card("EARNINGS")).getByText("$107.50")).toBeInTheDocument();
    expect(within(card("EARNINGS")).getByText("Billed $122.50 · USD")).toBeInTheDocument();
  });
});

describe("reports page on a long report", { timeout: 30_000 }, () => {
  // jsdom lays nothing out: the scrolling card reads 600 px tall and each row 45 px.
  const names = ["clientHeight", "clientWidth", "offsetHeight", "offsetWidth"] as const;
  const kept = names.map((name) => [name, Object.getOwnPropertyDescriptor(HTMLElement.prototype, name) ?? Object.getOwnPropertyDescriptor(Element.prototype, name)] as const);
  beforeEach(() => {
    for (const name of names) {
      Object.defineProperty(HTMLElement.prototype, name, {
        configurable: true,
        get(this: HTMLElement) {
          if (name.endsWith("Width")) return 1000;
          return this.classList.contains("report-scroll") ? 600 : 45;
        },
      });
    }
  });
  afterEach(() => {
    for (const [name, descriptor] of kept) {
      if (descriptor) Object.defineProperty(HTMLElement.prototype, name, descriptor);
      else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
    }
  });

  it("draws only rows near the view, numbered for screen readers, and asks for rows a page at a time", async () => {
    const many = Array.from({ length: 1200 }, (_, i) => entry(`e${i}`, { description: `Task ${i}` }));
    const api = desktopApi(many);
    const pages = vi.spyOn(api, "reportPage");
    await openReports(api);
    const table = await within(entriesCard()).findByRole("table");
    await within(table).findByText("Task 0");
    expect(table).toHaveAttribute("aria-rowcount", "1201");
    const rows = within(table).getAllByRole("row");
    expect(rows[0]).toHaveAttribute("aria-rowindex", "1");
    expect(rows[1]).toHaveAttribute("aria-rowindex", "2");
    expect(rows.length).toBeGreaterThan(1);
    expect(rows.length).toBeLessThan(100);
    // The first page of 500 rows only: the view is far from its end.
    expect(pages).toHaveBeenCalledTimes(1);
    expect(pages).toHaveBeenCalledWith("", "2025-02-28T23:00:00.000Z", "2025-03-31T22:00:00.000Z", "", 500);
    expect(within(entriesCard()).getByRole("region", { name: "Report entries, 1200 rows" })).toHaveAttribute("tabindex", "0");
    expect(within(card("TIME")).getByText("1200 entries")).toBeInTheDocument();
  });
});
