// The week page and the day timeline against the development host: a duration typed into a
// cell becomes an entry, the grid works from the keyboard alone, an untracked stretch recorded
// through the host's scripted idle source becomes an entry from the timeline, and both views
// fit at 1400 and 760 pixels with long names. With HOURBEACON_E2E_SHOTS set, each is saved as
// a picture.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  bridgeCall,
  devhostMissing as missing,
  eventually,
  layoutProblems as problems,
  newPage,
  saveNewEntry,
  saveNewProject,
  startDevhostSession,
} from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;
const LONG_NAME = "Municipal archive catalogue migration and public search portal for the regional libraries network, phase two".padEnd(120, "X");

describe("the week page and the day timeline", () => {
  let session;
  const errors = [];

  before(async () => {
    if (missing) return;
    session = await startDevhostSession("hourbeacon-week-");
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  async function openWeek(width = 1400) {
    const page = await newPage(session.browser, errors);
    await page.setViewportSize({ width, height: 900 });
    await page.goto(session.base);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Week" }).click();
    await page.getByRole("grid", { name: "Hours by project and day" }).waitFor();
    return page;
  }

  it("adds an entry of the duration typed into an empty cell", { skip: missing }, async () => {
    const project = await saveNewProject(session.base, "Grid typing", { rateCents: 6000 });
    const page = await openWeek();
    // Last week, away from today's activity.
    await page.getByRole("button", { name: "Previous week" }).click();
    await page.getByLabel("Add a project row").selectOption({ label: "Grid typing" });
    const grid = page.getByRole("grid", { name: "Hours by project and day" });
    const firstCell = grid.getByRole("gridcell", { name: /^Grid typing, / }).first();
    const label = (await firstCell.getAttribute("aria-label")).replace(/: no time$/, "");
    await firstCell.click();
    await page.getByLabel(`Hours for ${label}`).fill("1:30");
    await page.keyboard.press("Enter");
    await grid.getByRole("gridcell", { name: `${label}: 1:30` }).waitFor();
    const [entry] = await bridgeCall(session.base, "ListEntries", project.id, 10);
    assert.equal(entry.durationSeconds, 5400);
    assert.equal(entry.valueCents, 9000);
    // Started at 9:00 local time on that day.
    assert.equal(new Date(entry.startedAt).getHours(), 9);
    assert.equal(new Date(entry.startedAt).getMinutes(), 0);
    await page.close();
  });

  it("moves, edits and cancels from the keyboard alone", { skip: missing }, async () => {
    const project = await saveNewProject(session.base, "Keyboard only", { rateCents: 6000 });
    const page = await openWeek();
    await page.getByRole("button", { name: "Previous week" }).click();
    await page.getByRole("button", { name: "Previous week" }).click();
    await page.getByLabel("Add a project row").selectOption({ label: "Keyboard only" });
    const grid = page.getByRole("grid", { name: "Hours by project and day" });
    // Tab until a cell of the grid has the focus: the grid is one stop in the tab order.
    const focusedCell = () => page.evaluate(() => document.activeElement?.getAttribute("role") === "gridcell" && document.activeElement.getAttribute("aria-label"));
    await page.getByRole("button", { name: "Next week" }).focus();
    let at = null;
    for (let i = 0; i < 40 && !at; i++) {
      await page.keyboard.press("Tab");
      at = await focusedCell();
    }
    assert.ok(at, "the tab order reaches the grid");
    // The new row is the last one: down to it, then right to the third day.
    for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    at = await focusedCell();
    assert.match(at, /^Keyboard only, \w{3}, \w{3} \d+: no time$/);
    const label = at.replace(/: no time$/, "");
    // Escape leaves the cell as it was.
    await page.keyboard.press("Enter");
    await page.keyboard.type("2h");
    await page.keyboard.press("Escape");
    assert.equal(await focusedCell(), at);
    // Enter saves.
    await page.keyboard.press("Enter");
    await page.keyboard.type("45m");
    await page.keyboard.press("Enter");
    await grid.getByRole("gridcell", { name: `${label}: 0:45` }).waitFor();
    await eventually(async () => (await focusedCell()) === `${label}: 0:45`, { message: "the focus back on the cell" });
    const entries = await bridgeCall(session.base, "ListEntries", project.id, 10);
    assert.deepEqual(
      entries.map((e) => e.durationSeconds),
      [2700],
    );
    await page.close();
  });

  it("turns an untracked stretch from the idle samples into an entry", { skip: missing }, async () => {
    const project = await saveNewProject(session.base, "Forgot the timer", { rateCents: 6000 });
    // The user works 40 minutes at the computer with no timer, then steps away for a second.
    const reply = await fetch(new URL("test/away", session.base), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ workedSeconds: 40 * 60, seconds: 1 }),
    });
    assert.equal(reply.status, 200, await reply.clone().text());
    const page = await newPage(session.browser, errors);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(session.base);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: /^Time entries/ }).click();
    const timeline = page.getByRole("region", { name: /^Timeline of / });
    const add = timeline.getByRole("button", { name: /^Add entry for / }).last();
    await add.waitFor();
    await add.click();
    const dialog = page.getByRole("dialog", { name: "Add time entry" });
    await dialog.waitFor();
    await dialog.getByLabel("Project", { exact: true }).selectOption({ label: "Forgot the timer" });
    await dialog.getByRole("button", { name: /^(Add|Save)/ }).click();
    await dialog.waitFor({ state: "detached" });
    const [entry] = await bridgeCall(session.base, "ListEntries", project.id, 10);
    assert.ok(entry, "an entry was saved");
    // The stretch ran at least the scripted 40 minutes (shown and saved to the minute).
    assert.ok(entry.durationSeconds >= 39 * 60, `${entry.durationSeconds} s`);
    await timeline.getByText("Forgot the timer").first().waitFor();
    await page.close();
  });

  for (const width of [1400, 760]) {
    it(`fits the week and a day's timeline with long names at ${width} px`, { skip: missing }, async () => {
      const base = session.base;
      const long = (await bridgeCall(base, "ListProjects", true)).find((p) => p.name === LONG_NAME) ?? (await saveNewProject(base, LONG_NAME, { rateCents: 987_654 }));
      const other = (await bridgeCall(base, "ListProjects", true)).find((p) => p.name === "Разработка приложения для сети кофеен «Утро»") ??
        (await saveNewProject(base, "Разработка приложения для сети кофеен «Утро»", {}));
      const monday = new Date(); // two weeks back, on today's weekday
      monday.setDate(monday.getDate() - 14);
      monday.setHours(0, 0, 0, 0);
      if (width === 1400) {
        for (let d = 0; d < 7; d++) {
          const day = new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + d, 8, 15);
          await saveNewEntry(base, long.id, day, new Date(day.getTime() + 150 * 60_000), "A long day of catalogue work", 987_654);
          // Overlapping the first, in the other project.
          await saveNewEntry(base, other.id, new Date(day.getTime() + 90 * 60_000), new Date(day.getTime() + 200 * 60_000), "Макет", 7500);
        }
      }
      const page = await openWeek(width);
      await page.evaluate(() => document.fonts.ready);
      await page.getByRole("button", { name: "Previous week" }).click();
      await page.getByRole("button", { name: "Previous week" }).click();
      const grid = page.getByRole("grid", { name: "Hours by project and day" });
      await grid.getByRole("rowheader", { name: LONG_NAME }).waitFor();
      assert.deepEqual(await problems(page), [], `week at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `week-${width}.png`), fullPage: true });
      // The first day with entries, two weeks back on the same weekday as today.
      const dayName = `${["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"][monday.getDay()]}, ${
        ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"][monday.getMonth()]
      } ${monday.getDate()}`;
      await grid.getByRole("button", { name: `Show the timeline of ${dayName}` }).click();
      const timeline = page.getByRole("region", { name: /^Timeline of / });
      await timeline.getByText("Overlaps").first().waitFor();
      await timeline.scrollIntoViewIfNeeded();
      assert.deepEqual(await problems(page), [], `timeline at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `timeline-${width}.png`), fullPage: true });
      await page.close();
    });
  }
});
