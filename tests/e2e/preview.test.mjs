// The built pages opened in an ordinary browser (no host announcement): preview mode
// with its sample data and a simulated timer.

import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { clockSeconds, distDir, eventually, launchBrowser, newPage, serveStatic } from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;

describe("built pages", () => {
  it("hold index.html, the three icons, five font files and no source maps", () => {
    const top = readdirSync(distDir).sort();
    for (const name of ["index.html", "assets", "favicon.svg", "icons.svg", "hourbeacon.svg"]) {
      assert.ok(top.includes(name), `dist/${name} is missing`);
    }
    const assets = readdirSync(path.join(distDir, "assets"));
    assert.equal(assets.filter((f) => f.endsWith(".woff2")).length, 5, `font files: ${assets}`);
    assert.deepEqual(
      assets.filter((f) => /\.(woff|ttf|map)$/.test(f)),
      [],
      "only the five woff2 subsets and no source maps",
    );
  });
});

describe("preview mode in a browser", () => {
  let server;
  let browser;
  const errors = [];

  before(async () => {
    server = await serveStatic(distDir);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  it("shows the preview banner and the three sample projects, and simulates the timer", async () => {
    const page = await newPage(browser, errors);
    // The page's clock is ours to move: time still flows, and fastForward jumps ahead.
    await page.clock.install();
    await page.goto(server.url);
    await page.evaluate(() => document.fonts.ready);

    await page.getByText("Preview mode. Changes won\u2019t be saved.").waitFor();
    assert.equal(await page.getByRole("heading", { level: 1 }).textContent(), "Overview");

    const samples = ["Website redesign", "Brand guidelines", "Client support"];
    const sidebar = page.locator("aside");
    for (const name of samples) await sidebar.getByRole("button", { name }).waitFor();
    const select = page.getByLabel("Select project");
    await eventually(async () => (await select.locator("option").count()) === 4, { message: "the project list" });
    assert.deepEqual(await select.locator("option").allTextContents(), ["Choose a project", ...samples]);
    assert.ok(await page.getByRole("button", { name: "Start timer" }).isDisabled());
    if (shots) await page.screenshot({ path: path.join(shots, "preview-overview.png") });

    // start
    await select.selectOption({ label: "Website redesign" });
    await page.getByPlaceholder("What are you working on? (optional)").fill("Homepage hero");
    await page.getByRole("button", { name: "Start timer" }).click();
    const banner = page.getByRole("region", { name: "Running timer" });
    await banner.waitFor();
    await banner.getByText("Website redesign").waitFor();
    await banner.getByText("Homepage hero").waitFor();
    await page.getByText("Running", { exact: true }).waitFor();
    const clock = banner.getByTestId("elapsed-clock");
    await eventually(async () => (await clockSeconds(clock)) >= 2, { message: "the clock to tick" });
    if (shots) await page.screenshot({ path: path.join(shots, "preview-running.png") });

    // pause: the clock stands still
    await banner.getByRole("button", { name: "Pause" }).click();
    await banner.getByRole("button", { name: "Resume" }).waitFor();
    await page.getByText("Paused", { exact: true }).waitFor();
    const pausedAt = await clockSeconds(clock);
    await page.clock.fastForward(1600);
    assert.equal(await clockSeconds(clock), pausedAt, "a paused clock stands still");

    // resume: it goes on from there
    await banner.getByRole("button", { name: "Resume" }).click();
    await banner.getByRole("button", { name: "Pause" }).waitFor();
    await eventually(async () => (await clockSeconds(clock)) > pausedAt, { message: "the clock to go on" });

    // stop with a new description: one entry per work interval
    await page.getByPlaceholder("Add a description (optional)").fill("Hero section");
    await page.getByRole("button", { name: "Stop & save entry" }).click();
    await banner.waitFor({ state: "detached" });
    await page.getByText("Ready", { exact: true }).waitFor();
    await page.getByText("2 ENTRIES").waitFor();
    assert.equal(await page.locator(".entry-title", { hasText: "Hero section" }).count(), 2);
    assert.equal(await page.getByTestId("elapsed-clock").textContent(), "00:00:00");

    // nothing is kept: a reload starts from the sample data again
    await page.reload();
    await page.getByText("0 ENTRIES").waitFor();
    await page.getByText("No entries yet.").waitFor();
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("shows the notice for the pop-out timer outside the desktop app", async () => {
    const page = await newPage(browser, errors);
    await page.goto(server.url);
    await page.getByRole("button", { name: "Pop-out timer" }).click();
    const status = page.getByRole("status");
    await status.getByText("Open the desktop app to use the pop-out timer.").waitFor();
    await page.getByRole("button", { name: "Dismiss" }).click();
    await status.getByText("Open the desktop app to use the pop-out timer.").waitFor({ state: "detached" });
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("marks the floating window on ?window=timer", async () => {
    const page = await newPage(browser, errors);
    await page.goto(`${server.url}?window=timer`);
    await page.getByText("Ready to track").waitFor();
    assert.ok(await page.evaluate(() => document.documentElement.classList.contains("timer-window")));
    assert.equal(await page.getByRole("navigation", { name: "Main navigation" }).count(), 0);
    await page.close();
    assert.deepEqual(errors, []);
  });
});
