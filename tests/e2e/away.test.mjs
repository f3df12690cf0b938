// The away-time question against the development host: an away span scripted through the
// host's idle source shows up in both windows, and each answer changes the timer, the
// entries and the project's totals as it should.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { bridgeCall, devhostMissing as missing, eventually, newPage, saveNewProject, startDevhostSession } from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;
const WORKED = 30 * 60; // seconds of work before leaving
const AWAY = 42 * 60;

describe("the away-time question in both windows", () => {
  let session;
  const errors = [];

  before(async () => {
    if (missing) return;
    session = await startDevhostSession("hourbeacon-away-");
  });

  after(async () => {
    await session?.close();
  });

  /** Both windows open, a fresh timer on a new project at $60/h, and a scripted absence. */
  async function awaySpan(name) {
    const base = session.base;
    // A test that failed midway may have left its timer running.
    await bridgeCall(base, "StopTimer", "").catch(() => {});
    const project = await saveNewProject(base, name, { rateCents: 6000 });
    const main = await newPage(session.browser, errors);
    await main.goto(base);
    const floating = await newPage(session.browser, errors);
    await floating.setViewportSize({ width: 440, height: 96 });
    await floating.goto(new URL("?window=timer", base).href);
    await main.getByText(name).first().waitFor();
    const timer = await bridgeCall(base, "StartTimer", project.id, "away test");
    const reply = await fetch(new URL("test/away", base), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ workedSeconds: WORKED, seconds: AWAY }),
    });
    assert.equal(reply.status, 200, await reply.clone().text());
    const { pending } = await reply.json();
    assert.equal(pending.kind, "away");
    assert.equal(pending.timerStartedAt, timer.startedAt);
    // The absence as the idle source reported it, and the moment between the guard's look
    // that saw it and the look that saw the user back.
    const spanMs = Date.parse(pending.endedAt) - Date.parse(pending.startedAt);
    assert.ok(spanMs >= AWAY * 1000 && spanMs < AWAY * 1000 + 1000, `${spanMs} ms away`);

    const dialog = main.getByRole("dialog", { name: "Welcome back" });
    await dialog.waitFor();
    const text = await dialog.textContent();
    assert.match(text, /You were away from \d{1,2}:\d{2} [AP]M to \d{1,2}:\d{2} [AP]M \(42 min\)\./);
    const form = floating.getByRole("main", { name: "Away time" });
    await form.waitFor();
    assert.match(await form.textContent(), /Away \d{1,2}:\d{2} [AP]M–\d{1,2}:\d{2} [AP]M \(42 min\)/);
    // Whole seconds worked before leaving: the scripted half hour and the moments the call took.
    const worked = Math.floor((Date.parse(pending.startedAt) - Date.parse(timer.startedAt)) / 1000);
    assert.ok(worked >= WORKED && worked < WORKED + 60, `${worked} s worked`);
    const workedCents = Math.floor((worked * 6000 + 1800) / 3600);
    return { project, timer, pending, main, floating, dialog, form, worked, workedCents };
  }

  /** Both windows stop asking once the answer is in. */
  async function bothClosed({ dialog, form }) {
    await dialog.waitFor({ state: "detached" });
    await form.waitFor({ state: "detached" });
  }

  async function projectTotals(id) {
    const projects = await bridgeCall(session.base, "ListProjects", true);
    return projects.find((p) => p.id === id);
  }

  it("keep: the time stays in the running timer", { skip: missing }, async () => {
    const s = await awaySpan("Keep project");
    if (shots) {
      await s.main.screenshot({ path: path.join(shots, "away-main.png") });
      await s.floating.screenshot({ path: path.join(shots, "away-floating.png") });
    }
    await s.main.getByRole("button", { name: "Keep the time" }).click();
    await bothClosed(s);
    const timer = await bridgeCall(session.base, "GetActiveTimer");
    assert.equal(timer.segmentStartedAt, s.timer.startedAt);
    assert.equal(timer.elapsedSeconds, 0);
    const entry = await bridgeCall(session.base, "StopTimer", "");
    assert.ok(entry.durationSeconds >= WORKED + AWAY, `${entry.durationSeconds} s kept`);
    assert.equal(await bridgeCall(session.base, "GetPendingAway"), null);
    assert.deepEqual(errors, []);
  });

  it("remove from the floating window: the span becomes a pause", { skip: missing }, async () => {
    const s = await awaySpan("Remove project");
    await s.floating.getByRole("button", { name: "Remove the time" }).click();
    await bothClosed(s);
    const timer = await bridgeCall(session.base, "GetActiveTimer");
    assert.equal(timer.paused, false);
    assert.equal(timer.elapsedSeconds, s.worked);
    assert.equal(timer.segmentStartedAt, s.pending.endedAt);
    // The main window's running clock no longer counts the 42 minutes.
    await eventually(async () => (await s.main.getByText("0:30:").count()) > 0 || (await s.main.getByText("00:30:").count()) > 0, {
      message: "the main window's clock shows the 30 worked minutes",
    });
    const entry = await bridgeCall(session.base, "StopTimer", "");
    assert.equal(entry.startedAt, s.pending.endedAt);
    const entries = await bridgeCall(session.base, "ListEntries", s.project.id, 10);
    assert.equal(entries.length, 2);
    assert.equal(entries[1].durationSeconds, s.worked);
    assert.equal(entries[1].valueCents, s.workedCents);
    assert.equal(entries[1].endedAt, s.pending.startedAt);
    assert.deepEqual(errors, []);
  });

  it("stop at the start: one entry that ends when the user left, and the totals show it", { skip: missing }, async () => {
    const s = await awaySpan("Stop project");
    await s.main.getByRole("button", { name: /^Stop at \d{1,2}:\d{2} [AP]M$/ }).click();
    await bothClosed(s);
    assert.equal(await bridgeCall(session.base, "GetActiveTimer"), null);
    const entries = await bridgeCall(session.base, "ListEntries", s.project.id, 10);
    assert.equal(entries.length, 1);
    assert.equal(entries[0].startedAt, s.timer.startedAt);
    assert.equal(entries[0].endedAt, s.pending.startedAt);
    assert.equal(entries[0].durationSeconds, s.worked);
    assert.equal(entries[0].valueCents, s.workedCents);
    // The project's total is taken from the exact instants, the entry's value from its whole
    // seconds: with a fraction of a second in the span they may part by a cent.
    const exactCents = Math.round(((Date.parse(s.pending.startedAt) - Date.parse(s.timer.startedAt)) / 3_600_000) * 6000);
    assert.equal((await projectTotals(s.project.id)).valueCents, exactCents);
    // The main window shows the saved entry's value once it has reloaded.
    const money = `$${(s.workedCents / 100).toFixed(2)}`;
    await eventually(async () => (await s.main.getByText(money).count()) > 0, { message: `the entry's ${money} on the overview` });
    // The floating window is back to its start form.
    await s.floating.getByRole("combobox", { name: "Timer project" }).waitFor();
    assert.deepEqual(errors, []);
  });

  it("a timer past the long-running threshold asks once, and stop ends it at the threshold", { skip: missing }, async () => {
    const base = session.base;
    await bridgeCall(base, "StopTimer", "").catch(() => {});
    const project = await saveNewProject(base, "Long project", { rateCents: 6000 });
    const main = await newPage(session.browser, errors);
    await main.goto(base);
    await main.getByText("Long project").first().waitFor();
    const timer = await bridgeCall(base, "StartTimer", project.id, "");
    // Ten hours and a minute of steady work: no absence, only the long run.
    const reply = await fetch(new URL("test/away", base), {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ workedSeconds: 10 * 3600 + 60, seconds: 1 }),
    });
    assert.equal(reply.status, 200);
    const { pending } = await reply.json();
    assert.equal(pending.kind, "long");
    assert.equal(pending.endedAt, "");
    assert.equal(Date.parse(pending.startedAt) - Date.parse(timer.startedAt), 10 * 3600 * 1000);
    const dialog = main.getByRole("dialog", { name: "Still working?" });
    await dialog.waitFor();
    // The host's clock ran ten hours ahead of the browser's, so the "ago" is not checked here.
    assert.match(await dialog.textContent(), /The timer passed 10 hours at \d{1,2}:\d{2} [AP]M \((just now|[\d a-z]+ ago)\)\./);
    if (shots) await main.screenshot({ path: path.join(shots, "away-long-main.png") });
    await dialog.getByRole("button", { name: /^Stop at / }).click();
    await dialog.waitFor({ state: "detached" });
    const entries = await bridgeCall(base, "ListEntries", project.id, 10);
    assert.equal(entries.length, 1);
    assert.equal(entries[0].durationSeconds, 36000);
    assert.equal(entries[0].valueCents, 60000);
    // Asked once: a later look records nothing more for a new timer's first seconds either.
    assert.equal(await bridgeCall(base, "GetPendingAway"), null);
    assert.deepEqual(errors, []);
  });
});
