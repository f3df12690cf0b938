import { render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewApi } from "../api/client";
import { PreviewStore } from "../api/preview";
import type { ChartSeries, Entry } from "../api/types";
import { TooltipProvider } from "../components/Tooltip";
import { bucketBounds, chartData } from "../lib/charts";
import { formatDuration, formatMoney } from "../lib/format";
import { renderApp } from "../test/render";
import { HoursChart, hourScale } from "./HoursChart";
import { ProjectBreakdown } from "./ProjectBreakdown";

// Berlin (package.json): 30 March 2025 has 23 hours.
const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).toISOString();

/** A series of `days` days from 24 March 2025 with pseudo-random time of two projects. */
function series(days: number): ChartSeries {
  const bounds = bucketBounds(local(2025, 3, 24), local(2025, 3, 24 + days), "day");
  const buckets = bounds.slice(0, -1).map((startAt, i) => ({
    startAt,
    endAt: bounds[i + 1],
    // Places in the period's list below: "b" first, then "a".
    projects: [
      { project: 1, seconds: ((i * 7919) % 20000) + 60, valueCents: (i * 331) % 9000 },
      ...(i % 3 === 0 ? [] : [{ project: 0, seconds: (i * 104729) % 30000, valueCents: 0 }]),
    ],
  }));
  const place = { a: 1, b: 0 };
  const total = (id: "a" | "b") => buckets.flatMap((b) => b.projects).filter((p) => p.project === place[id]);
  const sum = (id: "a" | "b", key: "seconds" | "valueCents") => total(id).reduce((s, p) => s + p[key], 0);
  return {
    bucket: "day",
    startAt: bounds[0],
    endAt: bounds[bounds.length - 1],
    buckets,
    projects: [
      { projectId: "b", projectName: "Очень длинное название проекта для клиента", seconds: sum("b", "seconds"), valueCents: 0 },
      { projectId: "a", projectName: "Alpha", seconds: sum("a", "seconds"), valueCents: sum("a", "valueCents") },
    ],
  };
}

describe("HoursChart", () => {
  it("shows in its text table the numbers the columns draw", () => {
    const data = chartData(series(14));
    render(
      <TooltipProvider>
        <HoursChart data={data} title="Hours per day" />
      </TooltipProvider>,
    );
    const table = screen.getByRole("table", { name: "Hours per day" });
    const rows = within(table).getAllByTestId("chart-table-row");
    const columns = [...screen.getByTestId("hours-chart-plot").querySelectorAll<HTMLElement>(".hours-chart-column")];
    expect(rows).toHaveLength(14);
    expect(columns).toHaveLength(14);
    const top = hourScale(data.maxSeconds).top;
    data.rows.forEach((row, i) => {
      const cells = within(rows[i]).getAllByRole("cell");
      expect(within(rows[i]).getByRole("rowheader")).toHaveTextContent(row.label);
      expect(cells[1]).toHaveTextContent(formatDuration(row.seconds));
      expect(cells[2]).toHaveTextContent(formatMoney(row.valueCents));
      // The column of the same day draws the same seconds, stacked in the same parts.
      expect(columns[i].dataset.seconds).toBe(String(row.seconds));
      const stack = columns[i].querySelector<HTMLElement>(".hours-chart-stack")!;
      expect(parseFloat(stack.style.height)).toBeCloseTo((row.seconds / top) * 100, 6);
      const parts = [...stack.querySelectorAll<HTMLElement>(".hours-chart-part")];
      expect(parts.map((p) => Number(p.style.flexGrow))).toEqual(row.parts.map((p) => p.seconds));
    });
    // The 23-hour day of the clock change is one day like any other.
    expect(data.rows[6].label).toBe("Sun Mar 30");
  });

  it.each([
    [0, 1, [1]],
    [3600, 1, [1]],
    [5 * 3600, 6, [2, 4, 6]],
    [9.5 * 3600, 12, [4, 8, 12]],
    [170 * 3600, 200, [50, 100, 150, 200]],
  ])("scales %s seconds to a top of %s hours", (max, topHours, lineHours) => {
    const scale = hourScale(max);
    expect(scale.top).toBe(topHours * 3600);
    expect(scale.lines).toEqual(lineHours.map((h) => h * 3600));
  });
});

describe("ProjectBreakdown", () => {
  it("lists each project's time, earnings and shares, which add up to the whole", () => {
    const data = chartData(series(20));
    render(
      <TooltipProvider>
        <ProjectBreakdown data={data} title="By project" />
      </TooltipProvider>,
    );
    const rows = screen.getAllByTestId("breakdown-row");
    expect(rows).toHaveLength(2);
    data.projects.forEach((p, i) => {
      expect(within(rows[i]).getByRole("rowheader")).toHaveTextContent(p.projectName);
      const text = rows[i].textContent ?? "";
      expect(text).toContain(formatDuration(p.seconds));
      expect(text).toContain(formatMoney(p.valueCents));
    });
    expect(data.projects.reduce((s, p) => s + p.timeShare, 0)).toBeCloseTo(1, 12);
  });
});

describe("charts on the pages", { timeout: 30_000 }, () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2025-03-31T10:00:00.000Z"));
  });
  afterEach(() => vi.useRealTimers());

  /** Entries of the sample projects, two of them across local midnights. */
  function storeWith(): PreviewStore {
    const store = new PreviewStore();
    const add = (projectId: string, startedAt: string, endedAt: string) =>
      store.saveEntry({ id: "", projectId, projectName: "", description: "", startedAt, endedAt, durationSeconds: 0, rateCents: 9500, valueCents: 0 } as Entry);
    add("p-1", local(2025, 3, 29, 22, 30), local(2025, 3, 30, 4, 15));
    add("p-2", local(2025, 3, 25, 9), local(2025, 3, 25, 17, 20));
    add("p-1", local(2025, 3, 31, 8), local(2025, 3, 31, 9, 45));
    add("p-2", local(2025, 1, 10, 23), local(2025, 1, 11, 1));
    return store;
  }

  it("the overview charts the last 14 days; each day's figures are those of a report of that day", async () => {
    const store = storeWith();
    renderApp({ api: createPreviewApi(store) });
    const card = await screen.findByRole("region", { name: "Last 14 days" });
    const rows = await within(card).findAllByTestId("chart-table-row");
    expect(rows).toHaveLength(14);
    const bounds = bucketBounds(local(2025, 3, 18), local(2025, 4, 1), "day");
    rows.forEach((row, i) => {
      const entries = store.reportEntries("", bounds[i], bounds[i + 1]);
      const cells = within(row).getAllByRole("cell");
      const seconds = entries.reduce((s, e) => s + e.durationSeconds, 0);
      // A day without time reads "—" rather than a zero that could pass for a total.
      expect(cells[1]).toHaveTextContent(seconds > 0 ? formatDuration(seconds) : "—");
      expect(cells[2]).toHaveTextContent(seconds > 0 ? formatMoney(entries.reduce((s, e) => s + e.valueCents, 0)) : "—");
    });
    expect(within(rows[12]).getAllByRole("cell")[1]).toHaveTextContent("3h 15m"); // 00:00 to 04:15 on the day the clocks skip an hour
  });

  it("the reports page charts all time by week and its breakdown matches the report's totals", async () => {
    const store = storeWith();
    const { user } = renderApp({ api: createPreviewApi(store) });
    await user.click(within(screen.getByRole("navigation", { name: "Main navigation" })).getByRole("button", { name: /^Reports/ }));
    await user.selectOptions(within(screen.getByRole("region", { name: "Report period" })).getByLabelText("Period"), "all");
    const hours = await screen.findByRole("region", { name: "Hours per week" });
    const rows = await within(hours).findAllByTestId("chart-table-row");
    // From the week of 6 January to the week of 31 March 2025.
    expect(rows).toHaveLength(13);
    const breakdown = screen.getByRole("region", { name: "By project" });
    await waitFor(() => expect(within(breakdown).getAllByTestId("breakdown-row")).toHaveLength(2));
    const all = store.reportEntries("", "", "");
    for (const row of within(breakdown).getAllByTestId("breakdown-row")) {
      const name = within(row).getByRole("rowheader").textContent ?? "";
      const mine = all.filter((e) => e.projectName === name);
      expect(mine.length).toBeGreaterThan(0);
      expect(row).toHaveTextContent(formatDuration(mine.reduce((s, e) => s + e.durationSeconds, 0)));
      expect(row).toHaveTextContent(formatMoney(mine.reduce((s, e) => s + e.valueCents, 0)));
    }
  });
});
