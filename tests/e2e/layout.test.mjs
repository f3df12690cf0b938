// Every view at the narrowest main window (760 px) and a common desktop width, filled
// with the longest texts the service accepts and non-Latin text: nothing may scroll
// sideways, every button must stay inside the window, and cut texts carry the whole
// text as a tooltip. With HOURBEACON_E2E_SHOTS set, each view is also saved as a picture.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  bridgeCall,
  devhostMissing as missing,
  hasTooltip,
  launchBrowser,
  layoutProblems as problems,
  saveNewEntry,
  saveNewProject,
  startDevhost,
  stopDevhost,
} from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;

/** Repeats `unit` and cuts the text to exactly `bytes` bytes of UTF-8 (never inside a character). */
function textOfBytes(unit, bytes) {
  let out = "";
  while (Buffer.byteLength(out + unit) <= bytes) out += unit;
  for (const ch of unit) {
    if (Buffer.byteLength(out + ch) > bytes) break;
    out += ch;
  }
  return out;
}

// 120 characters, the most a project name may hold (names count bytes; this one is ASCII).
const LONG_NAME = "Municipal archive catalogue migration and public search portal for the regional libraries network, phase two".padEnd(120, "X");
// Cyrillic and accented names within the 120-byte limit.
const CYRILLIC_NAME = "Разработка приложения для сети кофеен «Утро»";
const ACCENTED_NAME = "Überprüfung der Barrierefreiheit – Café Déjà‑vu";
// 2,000 bytes, the most a description may hold: two-byte letters without a single space…
const UNBROKEN = textOfBytes("Ж", 2000);
// …and words in mixed scripts.
const WORDS = textOfBytes("Überarbeitung der Übersicht, правка макета и проверка ссылок; ", 2000);

describe("layouts with long texts from 1920 down to 760 pixels", () => {
  let host;
  let base;
  let dataDir;
  let browser;
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const project = (name, description, rateCents = null) => saveNewProject(base, name, { description, rateCents });
  const entry = (projectId, start, minutes, description) =>
    saveNewEntry(base, projectId, start, new Date(start.getTime() + minutes * 60_000), description, 999_999);

  before(async () => {
    if (missing) return;
    assert.equal(LONG_NAME.length, 120);
    assert.equal(Buffer.byteLength(UNBROKEN), 2000);
    assert.ok(Buffer.byteLength(CYRILLIC_NAME) <= 120 && Buffer.byteLength(ACCENTED_NAME) <= 120);
    dataDir = mkdtempSync(path.join(os.tmpdir(), "hourbeacon-e2e-layout-"));
    host = startDevhost(dataDir);
    base = await host.url;
    browser = await launchBrowser();

    const long = await project(LONG_NAME, UNBROKEN, 987_654);
    const cyrillic = await project(CYRILLIC_NAME, WORDS);
    await project(ACCENTED_NAME, "");
    for (let i = 0; i < 12; i++) {
      const who = i % 2 ? cyrillic : long;
      await entry(who.id, new Date(2025, 0, 31 - i, 9, 0), 95, i % 3 ? WORDS : UNBROKEN);
    }
    // one that crosses midnight, with the longest name
    await entry(long.id, new Date(2025, 1, 1, 23, 46), 153, UNBROKEN);
    await call("StartTimer", long.id, UNBROKEN);
  });

  after(async () => {
    await browser?.close();
    if (host) await stopDevhost(host.child);
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  for (const width of [1920, 1400, 1024, 760]) {
    it(`fits every view at ${width} × 800`, { skip: missing }, async () => {
      const errors = [];
      const page = await browser.newPage({ viewport: { width, height: 800 } });
      page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
      await page.goto(base);
      await page.evaluate(() => document.fonts.ready);
      const nav = page.getByRole("navigation", { name: "Main navigation" });
      const banner = page.getByRole("region", { name: "Running timer" });
      await banner.waitFor();
      const check = async (view) => {
        assert.deepEqual(await problems(page), [], `${view} at ${width} px`);
        if (shots) await page.screenshot({ path: path.join(shots, `layout-${width}-${view}.png`) });
      };

      // overview with the running timer: the banner keeps Stop in view
      await page.getByText("13 ENTRIES").waitFor();
      await check("overview");
      assert.ok(await hasTooltip(page, LONG_NAME), "the banner's cut name has the whole name as its tooltip");
      const stop = await banner.getByRole("button", { name: "Stop" }).boundingBox();
      assert.ok(stop.x + stop.width <= width, `Stop ends at ${stop.x + stop.width}`);

      // paused: said in words and colour
      await banner.getByRole("button", { name: "Pause" }).click();
      await banner.getByText("Timer paused").waitFor();
      await check("overview-paused");
      await banner.getByRole("button", { name: "Resume" }).click();
      await banner.getByRole("button", { name: "Pause" }).waitFor();

      await nav.getByRole("button", { name: /^Projects/ }).click();
      await page.getByRole("region", { name: "Projects" }).getByRole("button", { name: LONG_NAME, exact: true }).waitFor();
      await check("projects");
      const nameCell = await page.getByRole("region", { name: "Projects" }).getByRole("button", { name: LONG_NAME, exact: true }).boundingBox();
      assert.ok(nameCell.width >= 100, `the name column keeps room (${nameCell.width} px)`);

      await page.getByRole("region", { name: "Projects" }).getByRole("button", { name: LONG_NAME, exact: true }).click();
      await page.getByRole("heading", { level: 2, name: LONG_NAME }).waitFor();
      await page.getByText("7 entries").waitFor();
      await check("project");
      const title = await page.getByRole("heading", { level: 2, name: LONG_NAME }).boundingBox();
      assert.ok(title.height < 40, `the project title stays on one line (${title.height} px high)`);

      await page.getByRole("button", { name: "Edit project" }).click();
      const projectDialog = page.getByRole("dialog", { name: "Edit project" });
      await projectDialog.waitFor();
      await check("project-dialog");
      // a refusal shows inside the dialog, under its field
      await projectDialog.getByLabel("Project name").fill("");
      await projectDialog.getByRole("button", { name: "Save changes" }).click();
      await projectDialog.getByRole("alert").getByText("Enter a project name.").waitFor();
      await check("project-dialog-refused");
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").waitFor({ state: "detached" });

      await nav.getByRole("button", { name: /^Time entries/ }).click();
      const card = page.getByRole("region", { name: "Time entries" });
      await card.getByText("1\u201313 of 13").waitFor();
      await check("entries");
      await card.getByText("+1 day").filter({ visible: true }).waitFor();
      assert.ok(await hasTooltip(page, UNBROKEN), "a cut description has the whole text as its tooltip");

      await card.getByRole("button", { name: /^Edit / }).first().click();
      const dialog = page.getByRole("dialog", { name: "Edit time entry" });
      await dialog.waitFor();
      await check("entry-dialog");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      await dialog.waitFor({ state: "detached" });

      for (const [item, view] of [
        [/^Reports/, "reports"],
        [/^Settings/, "settings"],
      ]) {
        await nav.getByRole("button", { name: item }).click();
        await page.getByRole("heading", { level: 1, name: view === "reports" ? "Reports" : "Settings" }).waitFor();
        await check(view);
      }

      await page.getByRole("button", { name: "Collapse sidebar" }).click();
      await nav.getByRole("button", { name: "Overview" }).click();
      await check("overview-collapsed");
      await page.close();
      assert.deepEqual(errors, []);
    });
  }

  it("fits the floating window with the longest name while a timer runs", { skip: missing }, async () => {
    const page = await browser.newPage({ viewport: { width: 440, height: 96 } });
    await page.goto(new URL("?window=timer", base).href);
    await page.evaluate(() => document.fonts.ready);
    await page.getByText("Tracking").waitFor();
    assert.deepEqual(await problems(page), []);
    assert.ok(await hasTooltip(page, LONG_NAME));
    if (shots) await page.screenshot({ path: path.join(shots, "layout-floating-440x96.png") });
    await page.close();
  });
});
