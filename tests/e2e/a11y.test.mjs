// An accessibility scan (axe-core) of every view of the main window, its entry dialog and
// report dialog, and the floating window, over data with long, Cyrillic and archived
// projects and a running timer: no finding of serious or critical impact may remain.

import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { bridgeCall, devhostMissing as missing, newPage, repoRoot, saveNewEntry, saveNewProject, startDevhostSession } from "./support.mjs";

const axeScript = createRequire(path.join(repoRoot, "frontend", "package.json")).resolve("axe-core/axe.min.js");

const LONG_NAME = "Municipal archive catalogue migration and public search portal for the regional libraries network, phase two".padEnd(120, "X");
const CYRILLIC_NAME = "Разработка приложения для сети кофеен «Утро»";

/** The serious and critical findings on the page as it is now, one line per element. */
async function findings(page) {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ path: axeScript });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return result.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}) at ${n.target.join(" ")}: ${n.failureSummary?.split("\n")[1]?.trim() ?? v.help}`));
}

describe("accessibility scan of every view", () => {
  let session;
  const errors = [];

  before(async () => {
    if (missing) return;
    session = await startDevhostSession("hourbeacon-e2e-a11y-");
    const { base } = session;
    const long = await saveNewProject(base, LONG_NAME, { description: "Ж".repeat(1000), rateCents: 987_654 });
    const cyrillic = await saveNewProject(base, CYRILLIC_NAME, { description: "правка макета и проверка ссылок" });
    const finished = await saveNewProject(base, "Finished client", { description: "Closed in spring" });
    for (let i = 0; i < 6; i++) {
      const who = [long, cyrillic, finished][i % 3];
      const start = new Date();
      start.setDate(start.getDate() - i - 1);
      start.setHours(9, 0, 0, 0);
      await saveNewEntry(base, who.id, start, new Date(start.getTime() + 95 * 60_000), i % 2 ? "Обзор и правки" : "Design review", 999_999);
    }
    await bridgeCall(base, "SetProjectArchived", finished.id, true);
    await bridgeCall(base, "StartTimer", cyrillic.id, "Прототип");
  });

  after(async () => {
    await session?.close();
  });

  it("finds nothing serious in the main window, its dialogs and the floating window", { skip: missing }, async () => {
    const page = await newPage(session.browser, errors);
    // Colours are checked as they rest: a button caught in its fade from disabled would
    // report a contrast no user sees for more than a tenth of a second.
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.goto(session.base);
    await page.evaluate(() => document.fonts.ready);
    const nav = page.getByRole("navigation", { name: "Main navigation" });
    const found = {};
    const scan = async (view) => {
      found[view] = await findings(page);
    };

    await page.getByRole("region", { name: "Running timer" }).waitFor();
    await page.getByText("6 ENTRIES").waitFor();
    await scan("overview");

    await nav.getByRole("button", { name: /^Projects/ }).click();
    const projects = page.getByRole("region", { name: "Projects" });
    await projects.getByText("Archived").waitFor();
    await scan("projects");

    await projects.getByRole("button", { name: "Finished client", exact: true }).click();
    await page.getByRole("heading", { level: 2, name: "Finished client" }).waitFor();
    await page.getByText("2 entries").waitFor();
    await scan("archived project page");
    await page.getByRole("button", { name: "← Projects" }).click();
    await projects.getByRole("button", { name: LONG_NAME, exact: true }).click();
    await page.getByRole("heading", { level: 2, name: LONG_NAME }).waitFor();
    await scan("project page");

    await nav.getByRole("button", { name: /^Time entries/ }).click();
    await page.getByRole("region", { name: "Time entries" }).getByText("1\u20136 of 6").waitFor();
    await scan("entries");
    await page.getByRole("button", { name: "Add time entry" }).click();
    await page.getByRole("dialog").waitFor();
    await scan("entry dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await nav.getByRole("button", { name: /^Reports/ }).click();
    const controls = page.getByRole("region", { name: "Report period" });
    await controls.getByLabel("Period").selectOption("all");
    await page.getByRole("region", { name: "Entries" }).getByText("6 entries").first().waitFor();
    await scan("reports");
    await controls.getByRole("button", { name: "Preview PDF" }).click();
    const report = page.getByRole("dialog", { name: "Customize report" });
    await report.waitFor();
    const stage = report.getByRole("region", { name: "PDF preview" });
    await stage.locator("canvas").first().waitFor();
    assert.equal(await stage.getAttribute("tabindex"), "0", "the preview's scroll area takes the keyboard focus");
    await report.locator("button:enabled", { hasText: "Save PDF" }).waitFor();
    await scan("report dialog");
    await page.keyboard.press("Escape");
    await report.waitFor({ state: "detached" });

    await nav.getByRole("button", { name: /^Settings/ }).click();
    await page.getByRole("heading", { level: 1, name: "Settings" }).waitFor();
    await page.getByText("Saved backups").waitFor();
    await scan("settings");
    await page.close();

    const floating = await newPage(session.browser, errors);
    await floating.setViewportSize({ width: 440, height: 96 });
    await floating.goto(new URL("?window=timer", session.base).href);
    await floating.getByText("Tracking").waitFor();
    found["floating window"] = await findings(floating);
    await floating.close();

    const all = Object.entries(found).flatMap(([view, lines]) => lines.map((line) => `${view}: ${line}`));
    assert.deepEqual(all, []);
    assert.deepEqual(errors, []);
  });
});
