// The reports page against the development host with a real data folder: a month of
// entries, the CSV export, and the "Customize report" dialog drawing the service's PDF
// with pdf.js (paging, zoom, links, logo, saving), with the native file dialogs answered
// through /test/dialog. Then the same page in preview mode, served as plain files.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import * as e2e from "./support.mjs";

const { bridgeCall, distDir, eventually, layoutProblems, newPage, saveNewEntry, saveNewProject, serveStatic } = e2e;
const missing = e2e.devhostMissing;

const shots = process.env.HOURBEACON_E2E_SHOTS;
const logoFixture = path.join(e2e.repoRoot, "tests", "e2e", "fixtures", "report-logo.png");

const nav = (page) => page.getByRole("navigation", { name: "Main navigation" });
const controls = (page) => page.getByRole("region", { name: "Report period" });
const entriesCard = (page) => page.getByRole("region", { name: "Entries" });
const notice = (page, text) => page.getByRole("status").getByText(text, { exact: true }).waitFor();
const dialogOf = (page) => page.getByRole("dialog", { name: "Customize report" });

async function openReports(page, base) {
  await page.goto(base);
  await page.getByRole("heading", { level: 1, name: "Overview" }).waitFor();
  await nav(page).getByRole("button", { name: /^Reports/ }).click();
  await page.getByRole("heading", { level: 1, name: "Reports" }).waitFor();
}

/** The page line of the viewer's toolbar ("Page 2 of 3"). */
const pageLine = (dialog) => dialog.locator(".pdf-page-line");

/** Waits until the viewer has drawn a page: no status text, and the canvas holds ink. */
async function waitForDrawnPage(dialog) {
  await eventually(
    async () =>
      (await dialog.locator(".pdf-status").count()) === 0 &&
      (await dialog.locator(".pdf-page canvas").evaluate((c) => {
        if (c.width === 0) return false;
        const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        // A drawn report page is mostly white with dark text on it.
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] < 100 && data[i + 3] > 0) dark++;
        return dark > 50;
      })),
    { timeout: 20_000, message: "a drawn PDF page" },
  );
}

describe("the reports page against the development host", () => {
  let session;
  let base;
  let dataDir;
  let browser;
  let bakery;
  const errors = [];
  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const answerDialog = (answer) => e2e.answerDialog(base, answer);
  const file = (name) => path.join(dataDir, name);

  before(async () => {
    if (missing) return;
    session = await e2e.startDevhostSession("hourbeacon-e2e-reports-");
    ({ base, dataDir, browser } = session);
    bakery = await saveNewProject(base, "Bakery site", { rateCents: 9000 });
    const studio = await saveNewProject(base, "brand studio", { rateCents: 12000 });
    const old = await saveNewProject(base, "Old archive work");
    // A finished client: its time lies before January and it is archived since.
    await saveNewEntry(base, old.id, new Date(2024, 11, 16, 9), new Date(2024, 11, 16, 12), "Final handover", 7500);
    await call("SetProjectArchived", old.id, true);
    // January 2025: two entries a day, enough rows for a report of several pages.
    for (let day = 1; day <= 31; day++) {
      await saveNewEntry(base, bakery.id, new Date(2025, 0, day, 9), new Date(2025, 0, day, 11, 30), `Bakery task ${day}`, 9000);
      await saveNewEntry(base, studio.id, new Date(2025, 0, day, 13), new Date(2025, 0, day, 14), `Studio task ${day}`, 12000);
    }
    // One entry that runs from December 31st into January: listed on January 1st, cut to the month.
    await saveNewEntry(base, bakery.id, new Date(2024, 11, 31, 23), new Date(2025, 0, 1, 1), "Night shift", 9000);
  });

  after(async () => {
    await session?.close();
    assert.deepEqual(errors, []);
  });

  it("shows a month of entries with its totals, cut to the month", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    await openReports(page, base);
    const options = controls(page).getByLabel("Project", { exact: true }).locator("option");
    await eventually(async () => (await options.count()) === 4, { message: "the projects" });
    assert.deepEqual(await options.allTextContents(), ["All projects", "Bakery site", "brand studio", "Old archive work (archived)"]);
    await controls(page).getByLabel("MONTH", { exact: true }).fill("2025-01");
    await entriesCard(page).getByText("63 entries").waitFor();
    // a month that is not the current one is named
    await page.getByRole("region", { name: "PROJECT", exact: true }).getByText("January 2025").waitFor();
    const rows = entriesCard(page).locator("tbody tr");
    assert.equal(await rows.count(), 63);
    // 31 × 2.5 h + 31 × 1 h + the hour after midnight.
    await page.getByRole("region", { name: "TIME" }).getByText("109h 30m").waitFor();
    // 31 × $225 + 31 × $120 + $90.
    await page.getByRole("region", { name: "EARNINGS" }).getByText("$10,785.00").waitFor();
    const night = rows.filter({ hasText: "Night shift" });
    const cellTexts = (row) => row.locator("td").evaluateAll((cells) => cells.map((c) => (c.firstElementChild ?? c).textContent));
    assert.deepEqual(await cellTexts(night), ["Night shift", "Bakery site", "Jan 1, 2025", "1h 0m", "$90.00"]);

    await controls(page).getByLabel("Project", { exact: true }).selectOption({ label: "brand studio" });
    await entriesCard(page).getByText("31 entries").waitFor();
    await page.getByRole("region", { name: "PROJECT", exact: true }).getByText("brand studio").waitFor();

    // the archived project's time can still be reported on
    await controls(page).getByLabel("Project", { exact: true }).selectOption({ label: "Old archive work (archived)" });
    await controls(page).getByLabel("MONTH", { exact: true }).fill("2024-12");
    await entriesCard(page).getByText("1 entries").waitFor();
    await entriesCard(page).getByText("Final handover").waitFor();
    await page.getByRole("region", { name: "PROJECT", exact: true }).getByText("December 2024").waitFor();
    await page.getByRole("region", { name: "EARNINGS" }).getByText("$225.00").waitFor();
    await controls(page).getByLabel("MONTH", { exact: true }).fill("2025-01");

    if (shots) {
      await controls(page).getByLabel("Project", { exact: true }).selectOption({ label: "All projects" });
      await entriesCard(page).getByText("63 entries").waitFor();
      for (const width of [1400, 760]) {
        await page.setViewportSize({ width, height: 800 });
        await page.evaluate(() => document.fonts.ready);
        assert.deepEqual(await layoutProblems(page), [], `reports at ${width} px`);
        await page.screenshot({ path: path.join(shots, `reports-${width}.png`) });
      }
    }
    await page.close();
  });

  it("exports the period as CSV through the save dialog", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    await openReports(page, base);
    await controls(page).getByLabel("MONTH", { exact: true }).fill("2025-01");
    await entriesCard(page).getByText("63 entries").waitFor();
    await answerDialog({ path: file("january.csv") });
    await controls(page).getByRole("button", { name: "Export CSV" }).click();
    await notice(page, "CSV file saved.");
    const text = readFileSync(file("january.csv"), "utf8");
    const lines = text.trim().split(/\r?\n/);
    assert.equal(lines.length, 1 + 63);
    assert.ok(text.includes("Studio task 31") && text.includes("Night shift"));

    // A range out of order disables both exports and the preview.
    await controls(page).getByLabel("Period", { exact: true }).selectOption("range");
    await controls(page).getByLabel("Start date").fill("2025-01-20");
    await controls(page).getByLabel("End date").fill("2025-01-10");
    assert.equal(await controls(page).getByRole("button", { name: "Export CSV" }).isDisabled(), true);
    assert.equal(await entriesCard(page).getByRole("button", { name: /Export CSV/ }).isDisabled(), true);
    assert.equal(await controls(page).getByRole("button", { name: "Preview PDF" }).isDisabled(), true);
    await page.close();
  });

  it("previews, customises, pages, zooms and saves the PDF", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    const workerRequests = [];
    page.on("request", (r) => {
      if (r.url().includes("pdf.worker")) workerRequests.push(r.url());
    });
    await openReports(page, base);
    await controls(page).getByLabel("MONTH", { exact: true }).fill("2025-01");
    await entriesCard(page).getByText("63 entries").waitFor();

    await controls(page).getByRole("button", { name: "Preview PDF" }).click();
    const dialog = dialogOf(page);
    await dialog.waitFor();
    await waitForDrawnPage(dialog);
    // The worker comes from the app's own origin.
    assert.ok(workerRequests.length > 0 && workerRequests.every((u) => u.startsWith(base)), `worker from ${workerRequests}`);
    const pages = Number((await pageLine(dialog).textContent()).match(/^Page 1 of (\d+)$/)?.[1]);
    assert.ok(pages >= 2, `a report of several pages, got ${pages}`);
    const save = dialog.getByRole("button", { name: "Save PDF" });
    assert.equal(await save.isEnabled(), true);

    // Page through.
    const previous = dialog.getByRole("button", { name: "Previous" });
    const next = dialog.getByRole("button", { name: "Next" });
    assert.equal(await previous.isDisabled(), true);
    for (let n = 2; n <= pages; n++) {
      await next.click();
      await eventually(async () => (await pageLine(dialog).textContent()) === `Page ${n} of ${pages}`);
      await waitForDrawnPage(dialog);
    }
    assert.equal(await next.isDisabled(), true);
    await previous.click();
    await eventually(async () => (await pageLine(dialog).textContent()) === `Page ${pages - 1} of ${pages}`);

    // Zoom: the page is drawn 580 CSS pixels wide at 100%.
    const pageWidth = () => dialog.locator(".pdf-page").evaluate((el) => el.getBoundingClientRect().width);
    await waitForDrawnPage(dialog);
    assert.equal(Math.round(await pageWidth()), 580);
    await dialog.getByLabel("Zoom").selectOption({ label: "150%" });
    await eventually(async () => Math.round(await pageWidth()) === 870, { message: "the page at 150%" });
    await waitForDrawnPage(dialog);

    // Change the title: saving waits for the update.
    const title = dialog.getByLabel("Report title");
    assert.equal(await title.inputValue(), "Time report");
    await title.fill("January at the bakery");
    await dialog.getByText("Update preview to apply changes before saving.").waitFor();
    assert.equal(await save.isDisabled(), true);

    // A logo through the open dialog, and a payment block.
    await answerDialog({ path: logoFixture });
    await dialog.getByRole("button", { name: "Browse for logo" }).click();
    await dialog.getByRole("img", { name: "Selected report logo" }).waitFor();
    await dialog.getByText("report-logo.png", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "Change logo" }).waitFor();
    await dialog.getByText("Payment information (optional)").click();
    await dialog.getByLabel("Payment instructions").fill("Bank transfer within 14 days. Reference JAN-2025.");
    await dialog.getByLabel("Payment link").fill("https://pay.example.com/invoice/jan-2025");
    await dialog.getByLabel("Link text").fill("Pay the January invoice");

    await dialog.getByRole("button", { name: "Update preview" }).click();
    await eventually(async () => (await pageLine(dialog).textContent()).startsWith("Page 1 of "), { message: "the viewer back on page 1" });
    await waitForDrawnPage(dialog);
    assert.equal(Math.round(await pageWidth()), 580, "a new preview starts at 100%");
    assert.equal(await dialog.getByText("Update preview to apply changes before saving.").count(), 0);
    assert.equal(await save.isEnabled(), true);

    // The payment link is a link of the drawn page, handed to the browser on a click.
    const lastPage = Number((await pageLine(dialog).textContent()).match(/of (\d+)$/)[1]);
    for (let n = 2; n <= lastPage; n++) {
      await dialog.getByRole("button", { name: "Next" }).click();
      await eventually(async () => (await pageLine(dialog).textContent()) === `Page ${n} of ${lastPage}`);
      await waitForDrawnPage(dialog);
    }
    const link = dialog.locator("a.pdf-link[href='https://pay.example.com/invoice/jan-2025']");
    await link.waitFor();
    await link.click();
    await eventually(
      async () => {
        const opened = await (await fetch(new URL("test/opened-urls", base))).json();
        return opened.includes("https://pay.example.com/invoice/jan-2025");
      },
      { message: "the payment link handed to the desktop's browser" },
    );
    assert.equal(await dialog.getByText("Could not open payment link in your browser.").count(), 0);
    assert.equal(await dialogOf(page).count(), 1, "the dialog stays where it is");

    if (shots) {
      for (const width of [1400, 760]) {
        await page.setViewportSize({ width, height: 800 });
        await dialog.getByRole("button", { name: "Previous" }).waitFor();
        await waitForDrawnPage(dialog);
        // A page wider than the viewer (580 px at 100%) scrolls inside it; nothing else may.
        const problems = (await layoutProblems(page)).filter((p) => !p.startsWith("div.pdf-stage scrolls sideways"));
        assert.deepEqual(problems, [], `the dialog at ${width} px`);
        await page.screenshot({ path: path.join(shots, `report-dialog-${width}.png`) });
      }
      await page.setViewportSize({ width: 1400, height: 800 });
    }

    // Save, twice: the same PDF both times.
    await answerDialog({ path: file("january.pdf") });
    await save.click();
    // The notice line stays visible beside the modal dialog, which hides it from the
    // accessibility tree.
    await page.locator(".notice-text").getByText("PDF saved.", { exact: true }).waitFor();
    const first = readFileSync(file("january.pdf"));
    assert.equal(first.subarray(0, 5).toString("latin1"), "%PDF-");
    assert.ok(first.includes(Buffer.from("January at the bakery")) || first.length > 1000);
    await answerDialog({ path: file("january-again.pdf") });
    await save.click();
    await eventually(async () => {
      try {
        return readFileSync(file("january-again.pdf")).equals(first);
      } catch {
        return false;
      }
    }, { message: "the same PDF saved again" });
    // A cancelled save dialog changes nothing and keeps the dialog open.
    await answerDialog({ cancel: true });
    await save.click();
    await eventually(async () => await save.isEnabled());
    assert.equal(await dialogOf(page).count(), 1);

    await dialog.getByRole("button", { name: "Close" }).click();
    await dialogOf(page).waitFor({ state: "detached" });
    await page.close();
  });
});

describe("the reports page in preview mode", () => {
  let server;
  let browser;
  const errors = [];

  before(async () => {
    server = await serveStatic(distDir);
    browser = await e2e.launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    assert.deepEqual(errors, []);
  });

  it("lists an entry timed in the browser and answers the desktop-only actions with their texts", async () => {
    const page = await newPage(browser, errors);
    await page.clock.install();
    await page.goto(server.url);
    // Preview mode starts without entries: time one on the overview.
    const select = page.getByLabel("Select project");
    await eventually(async () => (await select.locator("option").count()) === 4, { message: "the project list" });
    await select.selectOption({ label: "Website redesign" });
    await page.getByPlaceholder("What are you working on? (optional)").fill("Homepage hero");
    await page.getByRole("button", { name: "Start timer" }).click();
    await page.getByRole("region", { name: "Running timer" }).waitFor();
    await page.clock.fastForward("01:30:00");
    // Preview mode meets its one simulated absence once the timer has run: keeping it keeps the
    // 45 minutes by which the simulation moved the timer's start back.
    await page.getByRole("button", { name: "Keep the time" }).click();
    await page.getByRole("button", { name: "Stop & save entry" }).click();
    await page.getByText("1 ENTRIES").waitFor();

    await nav(page).getByRole("button", { name: /^Reports/ }).click();
    await page.getByRole("heading", { level: 1, name: "Reports" }).waitFor();
    await controls(page).getByLabel("Period", { exact: true }).selectOption("all");
    await page.getByRole("region", { name: "PROJECT", exact: true }).getByText("All time").waitFor();
    const rows = entriesCard(page).locator("tbody tr");
    await eventually(async () => (await rows.count()) === 1, { message: "the timed entry" });
    const texts = await rows.locator("td").evaluateAll((cells) => cells.map((c) => (c.firstElementChild ?? c).textContent));
    assert.deepEqual(texts.slice(0, 2), ["Homepage hero", "Website redesign"]);
    await entriesCard(page).getByText("1 entries").waitFor();
    await page.getByRole("region", { name: "TIME" }).getByText(/^2h 15m$/).waitFor();

    await controls(page).getByRole("button", { name: "Export CSV" }).click();
    await notice(page, "Open the desktop app to save a CSV file.");
    await controls(page).getByRole("button", { name: "Preview PDF" }).click();
    await notice(page, "Open the desktop app to preview a PDF.");
    assert.equal(await dialogOf(page).count(), 0);
    assert.equal(await controls(page).getByRole("button", { name: "Preview PDF" }).isEnabled(), true);
    await page.close();
  });
});
