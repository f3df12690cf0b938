// Projects, entries and the floating timer page against the development host with a
// real data folder. Local dates are computed in this process's time zone, which the
// browser shares (tests/e2e/run passes the environment on).

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  bridgeCall,
  clockSeconds,
  devhostMissing as missing,
  eventually,
  launchBrowser,
  newPage,
  saveNewEntry,
  saveNewProject,
  startDevhost,
  stopDevhost,
} from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;

describe("projects, entries and the floating timer against the development host", () => {
  let host;
  let base;
  let dataDir;
  let browser;
  const errors = [];
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const windows = async () => (await fetch(new URL("test/windows", base))).json();
  const project = (name, rateCents = null) => saveNewProject(base, name, { rateCents });
  const entry = (projectId, start, end, description) => saveNewEntry(base, projectId, start, end, description, 6000);
  const nav = (page) => page.getByRole("navigation", { name: "Main navigation" });
  const mainPage = async () => {
    const page = await newPage(browser, errors);
    await page.goto(base);
    await page.getByRole("heading", { level: 1, name: "Overview" }).waitFor();
    return page;
  };

  before(async () => {
    if (missing) return;
    dataDir = mkdtempSync(path.join(os.tmpdir(), "hourbeacon-e2e-manage-"));
    host = startDevhost(dataDir);
    base = await host.url;
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (host) await stopDevhost(host.child);
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  it("creates, edits, archives, restores and deletes a project", { skip: missing }, async () => {
    const page = await mainPage();
    await nav(page).getByRole("button", { name: /^Projects/ }).click();
    await page.getByText("No projects yet", { exact: true }).waitFor();
    await page.getByText("Create a project to track time.").waitFor();

    await page.getByRole("button", { name: "New project" }).click();
    let dialog = page.getByRole("dialog", { name: "Create a project" });
    await dialog.getByText("Optional · Default: $75.00/hr").waitFor();
    await dialog.getByLabel("Project name").fill("Bakery site");
    await dialog.getByPlaceholder("What are you working on?").fill("Menus and ordering");
    // a decimal comma: $85.50, not $855.00
    await dialog.getByRole("textbox", { name: /^Hourly rate/ }).fill("85,5");
    await dialog.getByText("Saves $85.50/hr").waitFor();
    await dialog.getByRole("button", { name: "Create project" }).click();
    await dialog.waitFor({ state: "detached" });
    const card = page.getByRole("region", { name: "Projects" });
    await card.getByText("$85.50/hr").waitFor();
    await card.getByText("1 projects").waitFor();
    const [saved] = await call("ListProjects", true);
    assert.equal(saved.rateCents, 8550);
    if (shots) await page.screenshot({ path: path.join(shots, "projects-page.png") });

    // a name another project has (in any letter case) keeps the dialog open; the service's
    // conflict is said in the page's words, told by the failure's kind
    await page.getByRole("button", { name: "New project" }).click();
    dialog = page.getByRole("dialog", { name: "Create a project" });
    await dialog.getByLabel("Project name").fill("BAKERY SITE");
    await dialog.getByRole("button", { name: "Create project" }).click();
    // the refusal is shown inside the dialog, next to the name, not behind the backdrop
    await dialog.getByRole("alert").getByText("A project with this name already exists.", { exact: true }).waitFor();
    assert.equal(await dialog.getByText(/UNIQUE/).count(), 0);
    assert.equal(await dialog.isVisible(), true);
    assert.equal(await dialog.getByLabel("Project name").getAttribute("aria-invalid"), "true");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });

    // edit: clear the rate (the global rate applies), rename
    await card.getByRole("button", { name: "Actions for Bakery site" }).click();
    await page.getByRole("menuitem", { name: "Edit" }).click();
    dialog = page.getByRole("dialog", { name: "Edit project" });
    const rate = dialog.getByRole("textbox", { name: /^Hourly rate/ });
    assert.equal(await rate.inputValue(), "85.50");
    await dialog.getByLabel("Project name").fill("Bakery website");
    await rate.fill("");
    await dialog.getByRole("button", { name: "Save changes" }).click();
    await dialog.waitFor({ state: "detached" });
    await card.getByRole("button", { name: "Bakery website", exact: true }).waitFor();
    await card.getByText("$75.00/hr").waitFor();

    // archive and restore
    const row = card.locator("li", { has: page.getByRole("button", { name: "Bakery website", exact: true }) });
    await card.getByRole("button", { name: "Actions for Bakery website" }).click();
    await page.getByRole("menuitem", { name: "Archive" }).click();
    await row.getByText("Archived", { exact: true }).waitFor();
    // An archived row steps back by its colours (text in the secondary colour, the dot
    // dimmed), not by fading the whole row, which took its text below a readable contrast.
    assert.equal(await row.evaluate((el) => getComputedStyle(el).opacity), "1");
    assert.equal(await row.locator(".dot").evaluate((el) => getComputedStyle(el).opacity), "0.45");
    const nameColour = (el) => getComputedStyle(el).color;
    assert.equal(
      await row.getByRole("button", { name: "Bakery website", exact: true }).evaluate(nameColour),
      await page.getByRole("heading", { level: 1 }).evaluate(() => {
        const probe = document.createElement("span");
        probe.style.color = "var(--text-secondary)";
        document.body.append(probe);
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      }),
    );
    await card.getByRole("button", { name: "Actions for Bakery website" }).click();
    await page.getByRole("menuitem", { name: "Restore" }).click();
    await row.getByText("Active", { exact: true }).waitFor();

    // open its page, go back, delete it: the open project's page is left for the list
    await card.getByRole("button", { name: "Bakery website", exact: true }).click();
    await page.getByRole("heading", { level: 2, name: "Bakery website" }).waitFor();
    await page.getByRole("button", { name: "← Projects" }).click();
    await card.getByRole("button", { name: "Actions for Bakery website" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("dialog", { name: "Delete project?" });
    await confirm.getByText("Delete Bakery website and all its time entries? This cannot be undone.").waitFor();
    await confirm.getByRole("button", { name: "Delete project" }).click();
    await page.getByText("No projects yet", { exact: true }).waitFor();
    await page.getByRole("heading", { level: 1, name: "Projects" }).waitFor();
    await page.getByText("No projects yet. Add one to begin.").waitFor();
    assert.deepEqual(await call("ListProjects", true), []);
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("adds an entry by hand, edits it keeping the times it did not change, and deletes it", { skip: missing }, async () => {
    const p = await project("Hand entries", 9000);
    const page = await mainPage();
    await page.locator("aside").getByRole("button", { name: "Hand entries" }).click();
    await page.getByRole("heading", { level: 2, name: "Hand entries" }).waitFor();
    await page.getByText("No time entries yet.").waitFor();

    await page.getByRole("button", { name: "Add entry" }).click();
    const add = page.getByRole("dialog", { name: "Add time entry" });
    assert.equal(await add.getByLabel("Project").inputValue(), p.id, "the project page preselects its project");
    await add.getByLabel("Start").fill("2025-01-31T10:00");
    await add.getByLabel("End").fill("2025-01-31T11:30");
    await add.getByText("Duration: 1h 30m").waitFor();
    await add.getByText("Earnings: $135.00").waitFor();
    await add.getByPlaceholder("What did you work on?").fill("Typed in");
    await add.getByRole("button", { name: "Add entry" }).click();
    await add.waitFor({ state: "detached" });
    await page.getByText("Typed in").waitFor();
    const [saved] = await call("ListEntries", p.id, 10);
    assert.equal(saved.startedAt, new Date(2025, 0, 31, 10, 0).toISOString().replace(".000Z", "Z"));
    assert.equal(saved.durationSeconds, 5400);
    assert.equal(saved.rateCents, 9000);

    // an entry with seconds, edited on the entries page without touching its times
    await entry(p.id, new Date(2025, 0, 30, 10, 0, 37), new Date(2025, 0, 30, 10, 45, 12), "With seconds");
    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    const card = page.getByRole("region", { name: "Time entries" });
    await card.getByText("2 entries").waitFor();
    await card.getByRole("button", { name: "Edit With seconds" }).click();
    const edit = page.getByRole("dialog", { name: "Edit time entry" });
    assert.equal(await edit.getByLabel("Start").inputValue(), "2025-01-30T10:00");
    assert.equal(await edit.getByLabel("End").inputValue(), "2025-01-30T10:45");
    if (shots) await page.screenshot({ path: path.join(shots, "entries-dialog.png") });
    // only the description changes: the stored seconds, and so the money, stay
    await edit.getByText("Earnings: $44.58").waitFor();
    await edit.getByLabel(/^Description/).fill("With seconds, reworded");
    await edit.getByRole("button", { name: "Save entry" }).click();
    await edit.waitFor({ state: "detached" });
    let edited = (await call("ListEntries", p.id, 10)).find((e) => e.description === "With seconds, reworded");
    assert.equal(edited.durationSeconds, 44 * 60 + 35);
    assert.equal(edited.startedAt, new Date(2025, 0, 30, 10, 0, 37).toISOString().replace(".000Z", "Z"));
    assert.equal(edited.endedAt, new Date(2025, 0, 30, 10, 45, 12).toISOString().replace(".000Z", "Z"));
    assert.equal(edited.valueCents, 4458);
    assert.equal(edited.rateCents, 6000, "editing keeps the entry's rate");

    // a changed time is cut to the minute; the other keeps its seconds
    await card.getByRole("button", { name: "Edit With seconds, reworded" }).click();
    const again = page.getByRole("dialog", { name: "Edit time entry" });
    await again.getByLabel("End").fill("2025-01-30T11:00");
    await again.getByRole("button", { name: "Save entry" }).click();
    await again.waitFor({ state: "detached" });
    edited = (await call("ListEntries", p.id, 10)).find((e) => e.description === "With seconds, reworded");
    assert.equal(edited.startedAt, new Date(2025, 0, 30, 10, 0, 37).toISOString().replace(".000Z", "Z"));
    assert.equal(edited.endedAt, new Date(2025, 0, 30, 11, 0).toISOString().replace(".000Z", "Z"));

    // an end before the start: no live line, the service's message, the dialog stays
    await card.getByRole("button", { name: "Edit Typed in" }).click();
    const bad = page.getByRole("dialog", { name: "Edit time entry" });
    await bad.getByLabel("End").fill("2025-01-31T09:00");
    assert.equal(await bad.getByText(/^Duration:/).count(), 0);
    await bad.getByRole("button", { name: "Save entry" }).click();
    await bad.getByRole("alert").getByText("End time must be after start time.").waitFor();
    assert.equal(await bad.getByLabel("End").getAttribute("aria-invalid"), "true");
    assert.equal(await bad.isVisible(), true);
    await bad.getByRole("button", { name: "Close" }).click();
    await bad.waitFor({ state: "detached" });

    await card.getByRole("button", { name: "Delete Typed in" }).click();
    const confirm = page.getByRole("dialog", { name: "Delete entry?" });
    await confirm.getByRole("button", { name: "Delete entry" }).click();
    await card.getByText("1 entries").waitFor();
    const left = await call("ListEntries", p.id, 10);
    assert.deepEqual(left.map((e) => e.description), ["With seconds, reworded"]);
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("pages through 112 entries and filters by a local day", { skip: missing }, async () => {
    const p = await project("Paging");
    const other = await project("Night shift");
    for (let i = 0; i < 112; i++) {
      // one an hour long on each local day, going back from Jan 31, 2025
      await entry(p.id, new Date(2025, 0, 31 - i, 9, 0), new Date(2025, 0, 31 - i, 10, 0), `Day ${i + 1}`);
    }
    await entry(other.id, new Date(2025, 0, 30, 23, 30), new Date(2025, 0, 31, 0, 30), "Across midnight");
    await entry(other.id, new Date(2025, 1, 1, 0, 0), new Date(2025, 1, 1, 0, 30), "Next morning");

    const page = await mainPage();
    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    const card = page.getByRole("region", { name: "Time entries" });
    await card.getByLabel("Project").selectOption({ label: "Paging" });
    await card.getByText("1\u201325 of 112").waitFor();
    await card.getByText("Page 1 of 5").waitFor();
    assert.equal(await card.getByRole("button", { name: "Previous" }).isDisabled(), true);
    for (let n = 2; n <= 5; n++) {
      await card.getByRole("button", { name: "Next" }).click();
      await card.getByText(`Page ${n} of 5`).waitFor();
    }
    await card.getByText("101\u2013112 of 112").waitFor();
    assert.equal(await card.getByRole("button", { name: "Next" }).isDisabled(), true);
    assert.equal(await card.locator("tbody tr").count(), 12);
    await card.getByText("Day 112").waitFor();

    // one local day: all projects, the entry of the evening before included
    await card.getByLabel("Project").selectOption({ label: "All projects" });
    await card.getByLabel("From").fill("2025-01-31");
    await card.getByLabel("To").fill("2025-01-31");
    await card.getByText("1\u20132 of 2").waitFor();
    await card.getByText("Across midnight").waitFor();
    await card.getByText("Day 1", { exact: true }).waitFor();
    assert.equal(await card.getByText("Next morning").count(), 0);
    assert.equal(await card.getByLabel("From").getAttribute("max"), "2025-01-31");
    assert.equal(await card.getByLabel("To").getAttribute("min"), "2025-01-31");
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("drives the timer from the floating page while the main window follows", { skip: missing }, async () => {
    const p = await project("Floating work", 12000);
    const main = await mainPage();
    const banner = main.getByRole("region", { name: "Running timer" });

    const floating = await browser.newPage({ viewport: { width: 320, height: 140 } });
    floating.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
    floating.on("console", (m) => m.type() === "error" && errors.push(`console: ${m.text()}`));
    await floating.goto(new URL("?window=timer", base).href);
    await floating.evaluate(() => document.fonts.ready);
    await floating.getByText("Ready to track").waitFor();
    const list = floating.getByRole("combobox", { name: "Timer project" });
    await floating.waitForFunction(() => !document.querySelector("select")?.disabled);
    await list.selectOption({ label: "Floating work" });
    const fits = () =>
      floating.evaluate(() => {
        const el = document.scrollingElement;
        return {
          scrolls: el.scrollHeight > innerHeight || el.scrollWidth > innerWidth,
          selectable: getComputedStyle(document.body).userSelect,
          overflowing: [...document.querySelectorAll("main *")].some((n) => {
            const r = n.getBoundingClientRect();
            return r.width > 0 && (r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5);
          }),
        };
      });
    assert.deepEqual(await fits(), { scrolls: false, selectable: "none", overflowing: false });
    assert.equal(await floating.getByRole("button", { name: "Stop, save and close timer" }).isDisabled(), true);
    if (shots) await floating.screenshot({ path: path.join(shots, "floating-start-320x140.png") });

    // start: the window grows to 440 × 96 (the test sets the viewport the way the shell sizes the window)
    await floating.getByRole("button", { name: "Start timer" }).click();
    await floating.getByText("Tracking").waitFor();
    assert.deepEqual((await windows()).timer, { visible: true, width: 440, height: 96 });
    await floating.setViewportSize({ width: 440, height: 96 });
    await floating.getByText("Floating work").waitFor();
    await banner.getByText("Floating work").waitFor();
    await eventually(async () => (await clockSeconds(floating.getByTestId("elapsed-clock"))) >= 1, { message: "the clock to tick" });
    assert.deepEqual(await fits(), { scrolls: false, selectable: "none", overflowing: false });
    if (shots) await floating.screenshot({ path: path.join(shots, "floating-compact-440x96.png") });

    await floating.getByRole("button", { name: "Pause timer" }).click();
    await floating.getByText("Paused").waitFor();
    await banner.getByRole("button", { name: "Resume" }).waitFor();
    await floating.getByRole("button", { name: "Resume timer" }).click();
    await floating.getByText("Tracking").waitFor();
    await banner.getByRole("button", { name: "Pause" }).waitFor();

    await floating.getByRole("button", { name: "Stop, save and close timer" }).click();
    await floating.getByText("Ready to track").waitFor();
    await banner.waitFor({ state: "detached" });
    assert.deepEqual((await windows()).timer, { visible: false, width: 320, height: 140 });
    const entries = await call("ListEntries", p.id, 10);
    assert.equal(entries.length, 2, "one entry per work interval");
    await floating.close();
    await main.close();
    assert.deepEqual(errors, []);
  });
});
