import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createPreviewApi, type Api } from "../api/client";
import { PreviewStore } from "../api/preview";
import { renderApp } from "../test/render";

const nav = () => screen.getByRole("navigation", { name: "Main navigation" });
const never = () => new Promise<never>(() => {});
/** Long enough for the failed load and the one retry the data layer allows. */
const SETTLED = { timeout: 8_000 };

function apiWith(overrides: Partial<Api>): Api {
  return { ...createPreviewApi(new PreviewStore()), desktop: true, backups: async () => [], ...overrides };
}

async function show(api: Api, view: string) {
  const app = renderApp({ api });
  if (view !== "Overview") await app.user.click(within(nav()).getByRole("button", { name: new RegExp(`^${view}`) }));
  return app;
}

describe("a failed load is told apart from empty data", { timeout: 20_000 }, () => {
  it.each<[string, keyof Api, string, string[]]>([
    ["Overview", "projects", "your totals", ["No projects yet. Add one to begin.", "$0.00"]],
    ["Overview", "entries", "entries", ["No entries yet."]],
    ["Overview", "timer", "the timer", ["Ready", "Choose a project to start tracking time."]],
    ["Projects", "projects", "projects", ["No projects yet", "0 projects"]],
    ["Time entries", "entryPage", "entries", ["No entries match these filters.", "0 entries"]],
    ["Reports", "reportPage", "report entries", ["No entries for this period.", "$0.00", "0 entries"]],
    ["Reports", "reportSummary", "report entries", ["No entries for this period.", "$0.00", "0 entries"]],
    ["Settings", "backups", "backups", ["No backups saved yet."]],
  ])("%s with %s failing says so with the service's message", async (view, method, what, emptyTexts) => {
    const message = `${method}: database is locked`;
    await show(apiWith({ [method]: async () => Promise.reject(new Error(message)) }), view);
    const failure = (await screen.findByText(`Couldn't load ${what}`, {}, SETTLED)).closest(".load-failed") as HTMLElement;
    expect(failure).toHaveAttribute("role", "alert");
    expect(within(failure).getByText(message)).toBeInTheDocument();
    expect(within(failure).getByRole("button", { name: "Retry" })).toBeEnabled();
    for (const text of emptyTexts) expect(screen.queryByText(text)).not.toBeInTheDocument();
  });

  it("loads again on Retry and then shows the answer", async () => {
    let calls = 0;
    const backups: Api["backups"] = async () => {
      calls++;
      if (calls <= 2) throw new Error("backups: folder is not readable");
      return [{ id: "manual-1.sqlite", createdAt: "2025-01-05T14:07:00Z", sizeBytes: 2_500_000, kind: "Manual" }];
    };
    const { user } = await show(apiWith({ backups }), "Settings");
    await screen.findByText("backups: folder is not readable", {}, SETTLED);
    await user.click(screen.getByRole("button", { name: "Retry" }));
    expect(await screen.findByText("Manual · 2.5 MB")).toBeInTheDocument();
    expect(screen.queryByText("Couldn't load backups")).not.toBeInTheDocument();
  });
});

describe("a load that has not answered yet", { timeout: 20_000 }, () => {
  it("shows loading on the overview, not Ready, the default rate or zero totals", async () => {
    await show(apiWith({ timer: never, projects: never, entries: never, settings: never }), "Overview");
    expect(await screen.findByText("Loading the timer…")).toBeInTheDocument();
    expect(screen.getByText("Loading your totals…")).toBeInTheDocument();
    expect(screen.getByText("Loading entries…")).toBeInTheDocument();
    expect(screen.getByText("Loading projects…")).toBeInTheDocument();
    for (const text of ["Ready", "No entries yet.", "$0.00", "0 ENTRIES", "0 ACTIVE"]) expect(screen.queryByText(text)).not.toBeInTheDocument();
  });

  it("shows no default rate while the settings load, once the timer answered", async () => {
    await show(apiWith({ settings: never }), "Overview");
    const card = screen.getByRole("region", { name: "Timer" });
    await within(card).findByText("Ready");
    expect(within(card).queryByText("$75.00/hr")).not.toBeInTheDocument();
    expect(within(card).getByText("Rate:").querySelector("strong")).toHaveTextContent("—");
  });

  it.each<[string, keyof Api, string, string]>([
    ["Projects", "projects", "projects", "No projects yet"],
    ["Settings", "backups", "backups", "No backups saved yet."],
    ["Time entries", "entryPage", "entries", "No entries match these filters."],
  ])("%s shows loading, not its empty text", async (view, method, what, emptyText) => {
    await show(apiWith({ [method]: never }), view);
    expect(await screen.findByText(`Loading ${what}…`)).toBeInTheDocument();
    expect(screen.queryByText(emptyText)).not.toBeInTheDocument();
  });
});
