// Sync between computers with two development hosts: two data folders, one sync folder. An
// entry made on one appears on the other; an entry edited on both without syncing is listed
// as a conflict, and taking the other version makes it win on both. The card and the list
// are looked at 1400 and 760 px wide, with long Cyrillic names.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  answerDialog,
  bridgeCall,
  devhostMissing,
  eventually,
  launchBrowser,
  layoutProblems,
  newPage,
  saveNewEntry,
  saveNewProject,
  startDevhost,
  stopDevhost,
} from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;
const PROJECT = "Ромашка и партнёры " + "ж".repeat(41); // 120 bytes, the longest name

describe("sync between two development hosts", { skip: devhostMissing }, () => {
  const folders = [];
  const hosts = [];
  let browser;
  const errors = [];

  before(async () => {
    for (let i = 0; i < 3; i++) folders.push(mkdtempSync(path.join(os.tmpdir(), "hb-sync-e2e-")));
    for (const dir of folders.slice(0, 2)) hosts.push(startDevhost(dir));
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    for (const h of hosts) await stopDevhost(h.child);
    for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  });

  it("carries an entry across, lists a conflict and takes the other version", async () => {
    const [a, b] = await Promise.all(hosts.map((h) => h.url));
    const syncFolder = folders[2];
    const page = await newPage(browser, errors);
    await page.goto(a);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: /^Settings/ }).click();
    const card = page.getByRole("region", { name: "Sync between computers" });
    await card.getByText("Sync is off.").waitFor();

    // The laptop by hand: its name, then the folder from the dialog; the desk by its bridge.
    await card.getByRole("textbox", { name: "This computer’s name" }).fill("Ноутбук «Север»");
    await answerDialog(a, { path: syncFolder });
    await card.getByRole("button", { name: "Choose folder…" }).click();
    await card.getByText(/^Sync is on\./).waitFor();
    await card.getByText(syncFolder, { exact: true }).waitFor();
    await bridgeCall(b, "SetSyncFolder", syncFolder, "Рабочий стол " + "д".repeat(17)); // 58 bytes

    const project = await saveNewProject(a, PROJECT);
    const entry = await saveNewEntry(a, project.id, new Date("2025-06-10T07:00:00Z"), new Date("2025-06-10T08:00:00Z"), "Первый вариант", 7500);
    await card.getByRole("button", { name: "Sync now" }).click();
    await bridgeCall(b, "SyncNow");
    const onDesk = await bridgeCall(b, "ListEntries", "", 10);
    assert.deepEqual(
      onDesk.map((e) => [e.id, e.projectName, e.description]),
      [[entry.id, PROJECT, "Первый вариант"]],
    );

    // Edited on both without a sync between; the desk's edit, made last, is kept.
    await bridgeCall(a, "SaveEntry", { ...entry, description: "Слова ноутбука" });
    await bridgeCall(b, "SaveEntry", { ...entry, description: "Слова рабочего стола" });
    for (const host of [a, b, a]) await bridgeCall(host, "SyncNow");
    const listed = await bridgeCall(b, "ListSyncConflicts");
    assert.equal(listed.length, 1);
    assert.equal(listed[0].recordId, entry.id);

    await card.getByText("1 conflict to look at.").waitFor();
    await card.getByRole("list", { name: "Other computers" }).getByText(/^Рабочий стол д+$/).waitFor();
    for (const width of [1400, 760]) {
      await page.setViewportSize({ width, height: 900 });
      await card.scrollIntoViewIfNeeded();
      assert.deepEqual(await layoutProblems(page), [], `the card at ${width} px`);
      if (shots) await card.screenshot({ path: path.join(shots, `sync-card-${width}.png`) });
      await card.getByRole("button", { name: "Show conflicts" }).click();
      const dialog = page.getByRole("dialog", { name: "Sync conflicts" });
      const row = dialog.getByRole("row", { name: /^Description/ });
      assert.deepEqual(await row.locator("th, td").allTextContents(), ["Description", "Слова рабочего стола", "Слова ноутбука"]);
      assert.deepEqual(await layoutProblems(page), [], `the list at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `sync-conflicts-${width}.png`) });
      if (width === 1400) {
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
      } else {
        await dialog.getByRole("button", { name: /^Use the other version/ }).click();
        await dialog.getByText("No conflicts left.").waitFor();
        await page.keyboard.press("Escape");
      }
    }
    await card.getByText("No conflicts.").waitFor();

    for (const host of [a, b]) await bridgeCall(host, "SyncNow");
    for (const host of [a, b]) {
      const [got] = await bridgeCall(host, "ListEntries", "", 10);
      assert.equal(got.description, "Слова ноутбука");
      assert.deepEqual(await bridgeCall(host, "ListSyncConflicts"), []);
    }
    await eventually(async () => (await bridgeCall(b, "GetSyncStatus")).conflicts === 0, { message: "no conflict on the desk" });
    assert.deepEqual(errors, []);
  });
});
