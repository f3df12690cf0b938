// The import from another tracker against the development host: a small CSV chosen through
// the file dialog's stand-in, the dry run's counts and unreadable lines, the time zone chosen
// in the dialog, cancel and confirm, and the imported entries on the Time entries page. The
// dry-run dialog at 1400 and 760 px.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import * as e2e from "./support.mjs";

const { bridgeCall, eventually, layoutProblems, saveNewEntry, saveNewProject } = e2e;
const missing = e2e.devhostMissing;
const shots = process.env.HOURBEACON_E2E_SHOTS;
const fixture = path.join(e2e.repoRoot, "tests", "e2e", "fixtures", "tracker-import.csv");

describe("the import from another tracker against the development host", () => {
  let session;
  let base;
  let browser;
  const errors = [];
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const nav = (page) => page.getByRole("navigation", { name: "Main navigation" });
  const openSettings = async (page) => {
    await nav(page).getByRole("button", { name: /^Settings/ }).click();
    await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
  };
  // Chooses the fixture and waits for the dry run's dialog.
  const dryRun = async (page) => {
    await e2e.answerDialog(base, { path: fixture });
    await page.getByRole("button", { name: /Import from another tracker/ }).click();
    const dialog = page.getByRole("dialog", { name: "Import from another tracker" });
    await dialog.getByText("Entries to import").waitFor();
    return dialog;
  };
  // The dry run's counts by their labels.
  const counts = (dialog) =>
    dialog
      .locator(".tracker-import-counts > div")
      .evaluateAll((rows) => Object.fromEntries(rows.map((r) => [r.querySelector("dt").textContent, Number(r.querySelector("dd").textContent)])));
  const problems = (dialog) => dialog.getByRole("region", { name: "Lines not imported" }).getByRole("listitem").allTextContents();

  before(async () => {
    if (missing) return;
    session = await e2e.startDevhostSession("hourbeacon-e2e-tracker-import-");
    ({ base, browser } = session);
    const bakery = await saveNewProject(base, "Bakery site", { rateCents: 9000 });
    // The file's second Bakery line read in Tokyo (09:00 there is midnight UTC).
    await saveNewEntry(base, bakery.id, new Date(Date.UTC(2025, 2, 4, 0)), new Date(Date.UTC(2025, 2, 4, 1, 30)), "Stored menu photos", 9000);
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  it("shows the dry run without sideways scrolling at 760 px and adds nothing when cancelled", { skip: missing }, async () => {
    const page = await browser.newPage({ viewport: { width: 760, height: 800 } });
    page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
    await page.goto(base);
    await page.evaluate(() => document.fonts.ready);
    await openSettings(page);
    const dialog = await dryRun(page);
    assert.deepEqual(await problems(dialog), [
      "Line 6: The end is before the start.",
      "Line 7: The start “09:00” can't be read as a date and time.",
    ]);
    assert.equal((await counts(dialog))["Lines not imported"], 2);
    await dialog.getByText("Harbour museum, Tea room with a rather long name for a project", { exact: true }).waitFor();
    assert.deepEqual(await layoutProblems(page), [], "the dry run at 760 px");
    if (shots) await page.screenshot({ path: path.join(shots, "tracker-import-760.png") });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    await assert.rejects(call("ConfirmTrackerImport"), /Choose a file to import first\./, "the cancelled import is dropped");
    assert.equal((await call("ListEntries", "", 0)).length, 1);
    await page.close();
  });

  it("reads the times in the chosen zone, skips duplicates, and shows the imported entries", { skip: missing }, async () => {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
    await page.goto(base);
    await page.evaluate(() => document.fonts.ready);
    await openSettings(page);
    const dialog = await dryRun(page);
    await dialog.getByRole("combobox", { name: "Time zone of times without an offset" }).selectOption("Asia/Tokyo");
    // In Tokyo the file's 4 March line is the stored entry, and its fourth line repeats its first.
    const expected = { "Entries to import": 3, "New projects": 2, "Duplicates skipped": 2, "Lines not imported": 2 };
    await eventually(async () => JSON.stringify(await counts(dialog)) === JSON.stringify(expected), {
      message: `the counts ${JSON.stringify(expected)}`,
    });
    assert.deepEqual(await layoutProblems(page), [], "the dry run at 1400 px");
    if (shots) await page.screenshot({ path: path.join(shots, "tracker-import-1400.png") });
    assert.equal((await call("ListEntries", "", 0)).length, 1, "nothing is written before the import is confirmed");

    await dialog.getByRole("button", { name: "Import" }).click();
    await page.getByRole("status").getByText("Imported 3 entries and 2 new projects", { exact: true }).waitFor();
    await dialog.waitFor({ state: "detached" });
    const byText = Object.fromEntries((await call("ListEntries", "", 0)).map((e) => [e.description, e]));
    assert.deepEqual(Object.keys(byText).sort(), ["Floor plan", "Logo sketch", "Menu photos", "Stored menu photos"]);
    assert.equal(byText["Floor plan"].startedAt, "2025-03-03T02:00:00Z");
    assert.equal(byText["Floor plan"].endedAt, "2025-03-03T03:00:00Z");
    assert.equal(byText["Menu photos"].rateCents, 9000);
    assert.equal(byText["Logo sketch"].rateCents, 6000);

    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    const entries = page.getByRole("region", { name: "Time entries" });
    for (const text of ["Floor plan", "Logo sketch", "Menu photos", "Stored menu photos"]) await entries.getByText(text, { exact: true }).waitFor();
    const row = entries.getByRole("row").filter({ hasText: "Logo sketch" });
    assert.match(await row.textContent(), /Tea room with a rather long name for a project/);
    if (shots) await page.screenshot({ path: path.join(shots, "tracker-import-entries-1400.png") });
    await page.close();
  });
});
