// The settings page against the development host with a real data folder: the global
// rate, complete backups and their restore, the portable document's export and import,
// and the CSV export, with the native file dialogs answered through /test/dialog.

import assert from "node:assert/strict";
import { copyFileSync, existsSync, readFileSync, utimesSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import * as e2e from "./support.mjs";

const { bridgeCall, eventually, hasTooltip, layoutProblems, newPage, saveNewEntry, saveNewProject } = e2e;
const missing = e2e.devhostMissing;

const shots = process.env.HOURBEACON_E2E_SHOTS;

describe("the settings page against the development host", () => {
  let session;
  let base;
  let dataDir;
  let browser;
  let bakery;
  const errors = [];
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const answerDialog = (answer) => e2e.answerDialog(base, answer);
  const file = (name) => path.join(dataDir, name);
  const nav = (page) => page.getByRole("navigation", { name: "Main navigation" });
  const notice = (page, text) => page.getByRole("status").getByText(text, { exact: true }).waitFor();
  const dismissNotice = async (page) => {
    await page.getByRole("status").getByRole("button", { name: "Dismiss" }).click();
    await page.locator(".notice-text").waitFor({ state: "detached" });
  };
  const dataCard = (page) => page.getByRole("region", { name: "Backups and exports" });
  const backupRows = (page) => page.getByRole("list", { name: "Saved backups" }).getByRole("listitem");
  const openSettings = async (page) => {
    await nav(page).getByRole("button", { name: /^Settings/ }).click();
    await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
  };
  const settingsPage = async () => {
    const page = await newPage(browser, errors);
    await page.goto(base);
    await page.getByRole("heading", { level: 1, name: "Overview" }).waitFor();
    await openSettings(page);
    return page;
  };
  const projectNames = async () => (await call("ListProjects", true)).map((p) => p.name).sort();

  before(async () => {
    if (missing) return;
    session = await e2e.startDevhostSession("hourbeacon-e2e-settings-");
    ({ base, dataDir, browser } = session);
    bakery = await saveNewProject(base, "Bakery site", { rateCents: 9000 });
    await saveNewEntry(base, bakery.id, new Date(2025, 0, 30, 9), new Date(2025, 0, 30, 11), "Menu layout", 9000);
    await saveNewEntry(base, bakery.id, new Date(2025, 0, 31, 9), new Date(2025, 0, 31, 10), "Order form", 9000);
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  it("saves the global rate in whole cents, reads a decimal comma, and asks before a large change", { skip: missing }, async () => {
    const page = await settingsPage();
    const field = page.getByRole("textbox", { name: "Global hourly rate" });
    const question = page.getByText(/Press “Save rate” again to save it\./);
    assert.equal(await field.inputValue(), "75.00");
    // typed, cents saved, field afterwards, whether the change is asked about first
    for (const [typed, cents, shown, asked] of [
      ["85,5", 8550, "85.50", false],
      ["19.99", 1999, "19.99", true],
      ["12,345", 1235, "12.35", false],
      ["", 0, "0.00", true],
      ["85", 8500, "85.00", false],
    ]) {
      await field.fill(typed);
      await page.getByRole("button", { name: "Save rate" }).click();
      if (asked) {
        await question.waitFor();
        assert.notEqual((await call("GetSettings")).globalRateCents, cents, `asked before saving ${JSON.stringify(typed)}`);
        await page.getByRole("button", { name: "Save rate" }).click();
      }
      await notice(page, "Global rate saved. New timers will use this rate.");
      assert.equal((await call("GetSettings")).globalRateCents, cents, `after ${JSON.stringify(typed)}`);
      await eventually(async () => (await field.inputValue()) === shown, { message: `the field to show ${shown}` });
      await dismissNotice(page);
    }
    // refused next to the field, nothing sent
    for (const [typed, message] of [
      ["-5", "Enter a rate of 0 or more."],
      ["1,234.50", "Enter the rate as a number, such as 85.50 or 85,50."],
    ]) {
      await field.fill(typed);
      await page.getByRole("button", { name: "Save rate" }).click();
      await page.getByRole("alert").getByText(message, { exact: true }).waitFor();
      assert.equal((await call("GetSettings")).globalRateCents, 8500, `after ${JSON.stringify(typed)}`);
    }
    await page.close();
  });

  it("saves a complete backup, lists it, and restores it after a confirmation", { skip: missing }, async () => {
    const page = await settingsPage();
    const before = (await call("ListBackups")).length;
    await dataCard(page).getByRole("button", { name: /Save a complete backup/ }).click();
    await notice(page, "Full backup saved.");
    await eventually(async () => (await backupRows(page).count()) === before + 1, { message: "the new backup row" });
    const newest = backupRows(page).first();
    assert.match(await newest.textContent(), /^[A-Z][a-z]{2} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]MManual · \d+ KBRestore$/);

    // the data changes, then comes back from the backup
    await call("DeleteProject", bakery.id);
    await saveNewProject(base, "Scratch work");
    await page.reload();
    await nav(page).getByRole("button", { name: /^Projects/ }).click();
    const projects = page.getByRole("region", { name: "Projects" });
    await projects.getByRole("button", { name: "Scratch work", exact: true }).waitFor();
    await openSettings(page);

    // with a timer, the restore is refused in the dialog
    const scratch = (await call("ListProjects", true)).find((p) => p.name === "Scratch work");
    await call("StartTimer", scratch.id, "");
    await backupRows(page).filter({ hasText: "Manual" }).first().getByRole("button", { name: "Restore" }).click();
    let dialog = page.getByRole("dialog", { name: "Restore backup?" });
    await dialog.getByText("Stop your running timer before restoring a backup.").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Restore backup" }).isDisabled(), true);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    await call("StopTimer", "");

    await backupRows(page).filter({ hasText: "Manual" }).first().getByRole("button", { name: "Restore" }).click();
    dialog = page.getByRole("dialog", { name: "Restore backup?" });
    await dialog.getByText("Restore 1 projects and 2 entries? Your current data will be backed up first.", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Restore backup" }).click();
    await dialog.waitFor({ state: "detached" });
    await notice(page, "Restored 1 projects and 2 entries.");
    assert.deepEqual(await projectNames(), ["Bakery site"]);
    await backupRows(page).filter({ hasText: "Before restore" }).first().waitFor();

    // every view shows the restored data, not what it had cached
    await nav(page).getByRole("button", { name: /^Projects/ }).click();
    await projects.getByRole("button", { name: "Bakery site", exact: true }).waitFor();
    assert.equal(await projects.getByRole("button", { name: "Scratch work", exact: true }).count(), 0);
    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    await page.getByRole("region", { name: "Time entries" }).getByText("Order form").waitFor();
    await page.close();
  });

  it("exports the portable document, asking first while a paused timer exists", { skip: missing }, async () => {
    const page = await settingsPage();
    const exportButton = dataCard(page).getByRole("button", { name: /Export backup/ });

    // a cancelled save dialog says nothing
    const dialogsAsked = async () => (await (await fetch(new URL("test/dialogs", base))).json()).length;
    const asked = await dialogsAsked();
    await answerDialog({ cancel: true });
    await exportButton.click();
    await eventually(async () => (await dialogsAsked()) > asked, { message: "the save dialog" });
    assert.equal(await page.locator(".notice-text").count(), 0);

    await answerDialog({ path: file("plain.json") });
    await exportButton.click();
    await notice(page, "Backup exported.");
    const plain = JSON.parse(readFileSync(file("plain.json"), "utf8"));
    assert.deepEqual(plain.projects.map((p) => p.name), ["Bakery site"]);
    assert.equal(plain.entries.length, 2);
    await dismissNotice(page);

    const [project] = await call("ListProjects", false);
    await call("StartTimer", project.id, "Paused work");
    await call("PauseTimer");
    await page.reload();
    await openSettings(page);
    await page.getByRole("region", { name: "Running timer" }).waitFor();

    await exportButton.click();
    let dialog = page.getByRole("dialog", { name: "Timer is running" });
    await dialog
      .getByText("Your current timer will not be included. Stop it first, or export the backup without it.", { exact: true })
      .waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(existsSync(file("with-timer.json")), false);

    await answerDialog({ path: file("with-timer.json") });
    await exportButton.click();
    dialog = page.getByRole("dialog", { name: "Timer is running" });
    await dialog.getByRole("button", { name: "Export without timer" }).click();
    await notice(page, "Backup exported.");
    const withTimer = readFileSync(file("with-timer.json"), "utf8");
    assert.equal(JSON.parse(withTimer).entries.length, 2);
    assert.equal(withTimer.includes("Paused work"), false, "the unfinished timer is not exported");
    await call("StopTimer", "");
    await page.close();
  });

  it("imports a portable document: preview counts, cancel drops it, confirm replaces and reloads every view", { skip: missing }, async () => {
    // the document to import: today's data; afterwards the data grows
    await answerDialog({ path: file("import.json") });
    await call("ExportPortable");
    const extra = await saveNewProject(base, "Added later");
    await saveNewEntry(base, extra.id, new Date(2025, 1, 3, 9), new Date(2025, 1, 3, 10), "Later work", 5000);
    const entriesBefore = (await call("ListEntries", "", 0)).length;

    const page = await settingsPage();
    // let the projects and entries views cache the grown data
    await nav(page).getByRole("button", { name: /^Projects/ }).click();
    const projects = page.getByRole("region", { name: "Projects" });
    await projects.getByRole("button", { name: "Added later", exact: true }).waitFor();
    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    const entries = page.getByRole("region", { name: "Time entries" });
    await entries.getByText("Later work").waitFor();
    await openSettings(page);

    const importButton = dataCard(page).getByRole("button", { name: /Import backup/ });
    const expected = `This backup has 1 projects and ${entriesBefore - 1} entries. It will replace your current data. A backup copy will be saved first.`;
    await answerDialog({ path: file("import.json") });
    await importButton.click();
    let dialog = page.getByRole("dialog", { name: "Replace your data?" });
    await dialog.getByText(expected, { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    await assert.rejects(call("ConfirmPortableImport"), /Choose a backup file first\./, "the cancelled import is dropped");
    assert.deepEqual(await projectNames(), ["Added later", "Bakery site"]);

    // an invalid file is refused with the service's text
    await answerDialog({ path: file("import-missing.json") });
    await importButton.click();
    await page.locator(".notice-text").waitFor();
    assert.equal(await page.getByRole("dialog").count(), 0);
    await dismissNotice(page);

    await answerDialog({ path: file("import.json") });
    await importButton.click();
    dialog = page.getByRole("dialog", { name: "Replace your data?" });
    await dialog.getByText(expected, { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Replace data" }).click();
    await notice(page, `Imported 1 projects and ${entriesBefore - 1} entries`);
    assert.deepEqual(await projectNames(), ["Bakery site"]);
    await backupRows(page).filter({ hasText: "Before import" }).first().waitFor();

    await nav(page).getByRole("button", { name: /^Projects/ }).click();
    await projects.getByRole("button", { name: "Bakery site", exact: true }).waitFor();
    await eventually(async () => (await projects.getByRole("button", { name: "Added later", exact: true }).count()) === 0, {
      message: "the projects view to drop the replaced project",
    });
    await nav(page).getByRole("button", { name: /^Time entries/ }).click();
    await entries.getByText("Order form").waitFor();
    await eventually(async () => (await entries.getByText("Later work").count()) === 0, {
      message: "the entries view to drop the replaced entry",
    });
    await page.close();
  });

  it("exports every entry as CSV", { skip: missing }, async () => {
    const page = await settingsPage();
    await answerDialog({ path: file("entries.csv") });
    await dataCard(page).getByRole("button", { name: /Export CSV/ }).click();
    await notice(page, "CSV file saved.");
    const lines = readFileSync(file("entries.csv"), "utf8").trim().split(/\r?\n/);
    assert.equal(lines.length, 1 + (await call("ListEntries", "", 0)).length);
    assert.ok(lines.some((l) => l.includes("Menu layout")) && lines.some((l) => l.includes("Order form")));
    await page.close();
  });

  it("lists a dozen backups without sideways scrolling at 1400 and 760 pixels", { skip: missing }, async () => {
    // Backups made within one second share their name, so the dozen are copies of one
    // snapshot under the names and times of past days.
    const made = await call("CreateBackup");
    for (let day = 1; day <= 12; day++) {
      const name = path.join(dataDir, "backups", `${day % 3 ? "manual" : "auto"}-202501${String(day).padStart(2, "0")}-090000.sqlite`);
      copyFileSync(made, name);
      const when = new Date(2025, 0, day, 9, 5 * day);
      utimesSync(name, when, when);
    }
    const count = (await call("ListBackups")).length;
    assert.ok(count >= 13, `${count} backups listed`);
    for (const width of [1400, 760]) {
      const page = await browser.newPage({ viewport: { width, height: 800 } });
      page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
      await page.goto(base);
      await page.evaluate(() => document.fonts.ready);
      await openSettings(page);
      await eventually(async () => (await backupRows(page).count()) === count, { message: `${count} backup rows` });
      assert.deepEqual(await layoutProblems(page), [], `settings at ${width} px`);
      const detail = (await backupRows(page).first().locator(".backup-detail").textContent()).trim();
      assert.ok(await hasTooltip(page, detail), "a backup's kind and size carry a tooltip");
      for (const title of ["Export backup", "Import backup", "Save a complete backup", "Export CSV"]) {
        const box = await dataCard(page).getByRole("button", { name: new RegExp(title) }).boundingBox();
        assert.ok(box && box.x >= 0 && box.x + box.width <= width, `${title} lies inside the window at ${width} px`);
      }
      if (shots) {
        await page.screenshot({ path: path.join(shots, `settings-${width}.png`) });
        await backupRows(page).last().scrollIntoViewIfNeeded();
        await page.screenshot({ path: path.join(shots, `settings-${width}-backups.png`) });
      }
      await page.close();
    }
  });
});
