// The reports page on a long history: 100,000 generated entries in the development host.
// "All time" shows its totals and first rows without drawing the whole report: the table
// holds only the rows near the view, and rows far down arrive as the view scrolls there.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import * as e2e from "./support.mjs";

const { eventually, newPage } = e2e;
const missing = e2e.devhostMissing;
const shots = process.env.HOURBEACON_E2E_SHOTS;

const ENTRIES = 100_000;
// The most table rows the page may hold at once, far below the report's length.
const MOST_ROWS_IN_PAGE = 500;

const nav = (page) => page.getByRole("navigation", { name: "Main navigation" });
const controls = (page) => page.getByRole("region", { name: "Report period" });
const entriesCard = (page) => page.getByRole("region", { name: "Entries" });

describe("the reports page at 100,000 entries", () => {
  let session;
  let base;
  const errors = [];

  before(async () => {
    if (missing) return;
    session = await e2e.startDevhostSession("hourbeacon-e2e-report-scale-");
    ({ base } = session);
    const response = await fetch(new URL("test/entries", base), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ entries: ENTRIES }),
    });
    assert.equal(response.status, 200, await response.text());
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  it("All time shows the first rows with few rows in the page, and far rows on scrolling", { skip: missing }, async () => {
    const page = await newPage(session.browser, errors);
    await page.goto(base);
    await page.getByRole("heading", { level: 1, name: "Overview" }).waitFor();
    await nav(page).getByRole("button", { name: /^Reports/ }).click();
    await page.getByRole("heading", { level: 1, name: "Reports" }).waitFor();

    await controls(page).getByLabel("Period", { exact: true }).selectOption({ label: "All time" });
    const chosen = Date.now();
    const table = entriesCard(page).getByRole("table");
    const firstRow = table.locator('tbody tr[aria-rowindex="2"]');
    await firstRow.locator("td").nth(2).waitFor({ timeout: 5_000 });
    await entriesCard(page).getByText(`${ENTRIES} entries`).waitFor({ timeout: 5_000 });
    console.log(`# first rows and totals ${Date.now() - chosen} ms after choosing All time`);

    // The report's own rows; the chart's table beside it holds one row per week of the period.
    const rowsInPage = () => table.locator("tr").count();
    assert.ok((await rowsInPage()) < MOST_ROWS_IN_PAGE, `${await rowsInPage()} rows in the page`);
    assert.equal(await table.getAttribute("aria-rowcount"), String(ENTRIES + 1));
    // The first row is a loaded entry, not a placeholder.
    assert.notEqual(await firstRow.locator("td").first().textContent(), "Loading…");

    // A third of the way down: the rows before it load in pages until the view is filled.
    const scroller = entriesCard(page).getByRole("region", { name: /^Report entries/ });
    await scroller.evaluate((el) => {
      el.scrollTop = el.scrollHeight / 3;
    });
    const farRow = async () => {
      const shown = await table.locator("tbody tr[aria-rowindex]").evaluateAll((rows) =>
        rows
          .filter((r) => r.cells.length > 1)
          .map((r) => Number(r.getAttribute("aria-rowindex"))),
      );
      return shown.some((i) => i > ENTRIES / 4) && shown;
    };
    const shown = await eventually(farRow, { timeout: 60_000, message: "rows a third of the way down" });
    assert.ok(Math.min(...shown) > ENTRIES / 4, `rows ${Math.min(...shown)}–${Math.max(...shown)} shown`);
    assert.ok((await rowsInPage()) < MOST_ROWS_IN_PAGE, `${await rowsInPage()} rows in the page after scrolling`);
    if (shots) await page.screenshot({ path: `${shots}/report-scale.png` });
    await page.close();
  });
});
