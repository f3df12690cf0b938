// The charts against the development host: the overview's last 14 days and the reports
// page's weeks and projects show the numbers of their text tables, and those are the
// service's own report figures for each day. Long and Cyrillic project names at 1400 and
// 760 px.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import * as e2e from "./support.mjs";

const { bridgeCall, eventually, layoutProblems, newPage, saveNewEntry, saveNewProject } = e2e;
const missing = e2e.devhostMissing;
const shots = process.env.HOURBEACON_E2E_SHOTS;

const money = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD" });
const formatMoney = (cents) => money.format(cents / 100);
const formatDuration = (s) => `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;

/** The cells of a text table's rows: the row's head, then its cells. */
const tableRows = (table) =>
  table.locator("tbody tr").evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent.trim())));

describe("the charts against the development host", () => {
  let session;
  let base;
  let browser;
  const errors = [];
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const today = new Date();
  const day = (back, hour, minute = 0) => new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, hour, minute);

  before(async () => {
    if (missing) return;
    session = await e2e.startDevhostSession("hourbeacon-e2e-charts-");
    ({ base, browser } = session);
    const long = await saveNewProject(base, "Редизайн сайта и приложения пекарни «Булочная на углу»", { rateCents: 9000 });
    const short = await saveNewProject(base, "Support", { rateCents: 12000 });
    for (let back = 0; back < 14; back += 2) {
      await saveNewEntry(base, long.id, day(back, 9), day(back, 11, 30 + back), `Design ${back}`, 9000);
      if (back % 4 === 0) await saveNewEntry(base, short.id, day(back, 13), day(back, 14, 15), `Call ${back}`, 12000);
    }
    // Across midnight from five days back into four days back, and far back in another week.
    await saveNewEntry(base, short.id, day(5, 22), day(4, 2, 30), "Night release", 12000);
    await saveNewEntry(base, long.id, day(40, 10), day(40, 12), "Kick-off", 9000);
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  it("the overview's chart shows each day's figures of the service's report", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    await page.goto(base);
    const card = page.getByRole("region", { name: "Last 14 days" });
    const table = card.getByRole("table", { name: "Hours per day, last 14 days" });
    await eventually(async () => (await table.locator("tbody tr").count()) === 14, { message: "14 days" });
    const rows = await tableRows(table);
    const columns = card.locator(".hours-chart-column");
    assert.equal(await columns.count(), 14);
    for (let i = 0; i < 14; i++) {
      const start = day(13 - i, 0);
      const end = day(12 - i, 0);
      const entries = await call("GetReportEntries", "", start.toISOString(), end.toISOString());
      const seconds = entries.reduce((s, e) => s + e.durationSeconds, 0);
      const cents = entries.reduce((s, e) => s + e.valueCents, 0);
      const want = entries.length === 0 ? ["—", "—"] : [formatDuration(seconds), formatMoney(cents)];
      assert.deepEqual(rows[i].slice(2), want, `day ${i}`);
      // The column draws the same seconds, its height in proportion to them.
      assert.equal(Number(await columns.nth(i).getAttribute("data-seconds")), seconds, `column ${i}`);
    }
    // The midnight-crossing entry counts on both days.
    assert.notEqual(rows[8][2], "—");
    assert.notEqual(rows[9][2], "—");

    // A column's tooltip gives the exact figures of its row.
    const busiest = rows.findIndex((r) => r[3] !== "—");
    await columns.nth(busiest).hover();
    const tip = page.getByRole("tooltip");
    await tip.waitFor();
    const tipText = await tip.textContent();
    assert.ok(tipText.includes(rows[busiest][2]) && tipText.includes(rows[busiest][3]), tipText);

    // The table can be shown for everyone.
    await card.getByRole("button", { name: "Show table" }).click();
    await table.waitFor({ state: "visible" });
    await card.getByRole("button", { name: "Hide table" }).click();

    for (const width of [1400, 760]) {
      await page.setViewportSize({ width, height: 900 });
      await page.evaluate(() => document.fonts.ready);
      assert.deepEqual(await layoutProblems(page), [], `overview at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `overview-chart-${width}.png`), fullPage: true });
    }
    await page.close();
  });

  it("the reports page charts all time by week, and its projects are the report's totals", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    await page.goto(base);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: /^Reports/ }).click();
    await page.getByRole("heading", { level: 1, name: "Reports" }).waitFor();
    await page.getByRole("region", { name: "Report period" }).getByLabel("Period", { exact: true }).selectOption("all");

    const hours = page.getByRole("region", { name: "Hours per week" });
    const weeks = hours.getByRole("table", { name: "Hours per week" });
    await eventually(async () => (await weeks.locator("tbody tr").count()) >= 7, { message: "the weeks" });
    const series = await call("GetChartSeries", "", "", "week");
    const weekRows = await tableRows(weeks);
    assert.equal(weekRows.length, series.buckets.length);
    series.buckets.forEach((b, i) => {
      const seconds = b.projects.reduce((s, p) => s + p.seconds, 0);
      const cents = b.projects.reduce((s, p) => s + p.valueCents, 0);
      const want = b.projects.length === 0 ? ["—", "—"] : [formatDuration(seconds), formatMoney(cents)];
      assert.deepEqual(weekRows[i].slice(2), want, `week ${i}`);
    });

    const breakdown = page.getByRole("region", { name: "By project" });
    await eventually(async () => (await breakdown.locator("tbody tr").count()) === 2, { message: "two projects" });
    const entries = await call("GetReportEntries", "", "", "");
    for (const row of await tableRows(breakdown)) {
      const mine = entries.filter((e) => e.projectName === row[0]);
      assert.ok(mine.length > 0, row[0]);
      const seconds = mine.reduce((s, e) => s + e.durationSeconds, 0);
      const cents = mine.reduce((s, e) => s + e.valueCents, 0);
      assert.equal(row[2], formatDuration(seconds), row[0]);
      assert.equal(row[4], formatMoney(cents), row[0]);
    }
    // The shares of time add up to the whole (each rounded to a percent).
    const shares = (await tableRows(breakdown)).map((r) => Number(r[3].replace("%", "")));
    assert.ok(Math.abs(shares.reduce((a, b) => a + b, 0) - 100) <= 1, String(shares));

    // This month's chart is by day.
    await page.getByRole("region", { name: "Report period" }).getByLabel("Period", { exact: true }).selectOption("month");
    await page.getByRole("region", { name: "Hours per day" }).waitFor();

    for (const width of [1400, 760]) {
      await page.setViewportSize({ width, height: 900 });
      await page.evaluate(() => document.fonts.ready);
      assert.deepEqual(await layoutProblems(page), [], `reports at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `reports-chart-${width}.png`), fullPage: true });
    }
    await page.close();
  });
});
