// The built pages against the development host: the real service behind HTTP and
// server-sent events, with the desktop-mode announcement injected. The host prints
// its address as the first line of its output.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  bridgeCall,
  clockSeconds,
  devhostMissing as missing,
  distDir,
  eventually,
  launchBrowser,
  newPage,
  sleep,
  startDevhost,
  stopDevhost,
} from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;

describe("pages against the development host", () => {
  let host;
  let base;
  let dataDir;
  let browser;
  const errors = [];

  const call = (method, ...args) => bridgeCall(base, method, ...args);
  const windows = async () => (await fetch(new URL("test/windows", base))).json();

  before(async () => {
    if (missing) return;
    dataDir = mkdtempSync(path.join(os.tmpdir(), "hourbeacon-e2e-"));
    host = startDevhost(dataDir);
    base = await host.url;
    const start = await (await fetch(base)).text();
    assert.match(
      start,
      /id="root"/,
      "the development host serves no built pages: build it with its pages, or set HOURBEACON_DEVHOST_PAGES=frontend/dist",
    );
    assert.match(start, /window\.__HOURBEACON__/, "the start page carries the desktop-mode announcement");
    const built = readFileSync(path.join(distDir, "index.html"), "utf8").match(/assets\/index-[\w-]+\.js/)?.[0];
    if (built && !start.includes(built)) {
      console.log(`# note: the development host serves other pages than ${distDir} (built into it earlier?)`);
    }
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    if (host) await stopDevhost(host.child);
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  it("starts, pauses, resumes and stops the timer from the overview", { skip: missing }, async () => {
    const project = await call("SaveProject", {
      id: "",
      name: "Devhost project",
      description: "Made by the browser test.",
      rateCents: 12000,
      archived: false,
      createdAt: new Date().toISOString(),
      hours: 0,
      valueCents: 0,
    });
    assert.match(project.id, /^[0-9a-f-]{36}$/);

    // An entry of 58 s earlier today, so the timer's few seconds take "Today" past a minute.
    const midnight = new Date(new Date().setHours(0, 0, 0, 0)).getTime();
    if (Date.now() - midnight < 120_000) await sleep(120_000 - (Date.now() - midnight));
    const seededEnd = Date.now() - 5_000;
    await call("SaveEntry", {
      id: "",
      projectId: project.id,
      projectName: "",
      description: "Seeded earlier today",
      startedAt: new Date(seededEnd - 58_000).toISOString(),
      endedAt: new Date(seededEnd).toISOString(),
      durationSeconds: 0,
      rateCents: 12000,
      valueCents: 0,
    });

    const before = await windows();
    assert.equal(before.timer.visible, false, "the floating window starts hidden");

    const page = await newPage(browser, errors);
    // The page's clock is ours to move: time still flows, and fastForward jumps ahead.
    await page.clock.install();
    await page.goto(base);
    await page.evaluate(() => document.fonts.ready);
    // desktop mode: no preview banner
    await page.getByRole("heading", { level: 1, name: "Overview" }).waitFor();
    assert.equal(await page.getByText("Preview mode. Changes won\u2019t be saved.").count(), 0);
    await page.locator("aside").getByRole("button", { name: "Devhost project" }).waitFor();

    // the only active project is preselected
    const select = page.getByLabel("Select project");
    await eventually(async () => (await select.inputValue()) === project.id, { message: "the preselected project" });
    const today = page.locator(".timer-foot strong").nth(1);
    assert.equal(await today.textContent(), "0h 0m");
    await page.getByText("1 ENTRIES").waitFor();

    // start
    await page.getByPlaceholder("What are you working on? (optional)").fill("Devhost run");
    await page.getByRole("button", { name: "Start timer" }).click();
    const banner = page.getByRole("region", { name: "Running timer" });
    await banner.waitFor();
    await banner.getByText("Devhost project").waitFor();
    await banner.getByText("Devhost run").waitFor();
    await page.getByText("$120.00/hr").waitFor();
    const clock = banner.getByTestId("elapsed-clock");
    await eventually(async () => (await clockSeconds(clock)) >= 2, { message: "the clock to tick" });
    let shown = await windows();
    assert.deepEqual(shown.timer, { visible: true, width: 440, height: 96 }, "the floating window is up while the timer runs");
    if (shots) await page.screenshot({ path: path.join(shots, "devhost-running.png") });

    // pause and resume
    await banner.getByRole("button", { name: "Pause" }).click();
    await banner.getByRole("button", { name: "Resume" }).waitFor();
    await page.getByText("Paused", { exact: true }).waitFor();
    const pausedAt = await clockSeconds(clock);
    await page.clock.fastForward(1600);
    assert.equal(await clockSeconds(clock), pausedAt, "the paused clock stands still");
    await banner.getByRole("button", { name: "Resume" }).click();
    await banner.getByRole("button", { name: "Pause" }).waitFor();
    await eventually(async () => (await clockSeconds(clock)) > pausedAt, { message: "the clock to go on" });
    shown = await windows();
    assert.equal(shown.timer.visible, true);

    // type a description and stop
    await page.getByPlaceholder("Add a description (optional)").fill("Wrote the browser test");
    await page.getByRole("button", { name: "Stop & save entry" }).click();
    await banner.waitFor({ state: "detached" });
    await page.getByText("Ready", { exact: true }).waitFor();

    // the new entries (one per work interval) in "Recent entries" and in "Today"
    await page.getByText("3 ENTRIES").waitFor();
    const recent = page.getByRole("region", { name: "Recent entries" });
    await eventually(async () => (await recent.getByText("Wrote the browser test").count()) === 2, {
      message: "the two new entries in Recent entries",
    });
    await eventually(async () => (await today.textContent()) === "0h 1m", { message: '"Today" to count the new entries' });
    assert.equal(await page.locator(".nav-count").textContent(), "3");

    const hidden = await windows();
    assert.deepEqual(hidden.timer, { visible: false, width: 320, height: 140 }, "the floating window hides after the stop");
    assert.ok(hidden.events >= 3, `timer:changed was sent for start, pause/resume and stop (events ${hidden.events})`);
    await page.close();
    assert.deepEqual(errors, []);
  });

  it("follows changes made elsewhere through timer:changed", { skip: missing }, async () => {
    const page = await newPage(browser, errors);
    // Watch the page's own timer polls, so a change made right after one can only
    // reach the page through the event stream within the 5 s poll interval.
    const polled = () =>
      page.waitForRequest((r) => r.url().endsWith("/bridge/call") && (r.postData() ?? "").includes("GetActiveTimer"));
    await page.goto(base);
    await page.getByText("Ready", { exact: true }).waitFor();
    const projects = await call("ListProjects", false);

    await polled();
    await sleep(300);
    await call("StartTimer", projects[0].id, "Started elsewhere");
    const banner = page.getByRole("region", { name: "Running timer" });
    await banner.getByText("Started elsewhere").waitFor({ timeout: 3500 });

    await polled();
    await sleep(300);
    await call("StopTimer", "");
    await banner.waitFor({ state: "detached", timeout: 3500 });
    await page.getByText("Started elsewhere").first().waitFor();
    await page.close();
    assert.deepEqual(errors, []);
  });
});
