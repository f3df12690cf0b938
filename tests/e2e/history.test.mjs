// The entry history and "Recently deleted" in preview mode, at the desktop width and the
// narrow window's 760 px, with Cyrillic text in the changed fields.

import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { distDir, launchBrowser, layoutProblems, newPage, serveStatic } from "./support.mjs";

const shots = process.env.HOURBEACON_E2E_SHOTS;

describe("entry history in a browser", () => {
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

  it("shows an edit's fields before and after, and brings a deleted entry back", async () => {
    const page = await newPage(browser, errors);
    await page.goto(server.url);
    await page.evaluate(() => document.fonts.ready);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: /^Time entries/ }).click();

    // An entry by hand, then an edit of its description.
    await page.getByRole("button", { name: "Add time entry" }).first().click();
    let dialog = page.getByRole("dialog", { name: "Add time entry" });
    await dialog.getByPlaceholder("What did you work on?").fill("Черновик отчёта");
    await dialog.getByLabel("Start").fill("2025-01-31T09:00");
    await dialog.getByLabel("End").fill("2025-01-31T10:30");
    await dialog.getByRole("button", { name: "Add entry" }).click();
    await dialog.waitFor({ state: "detached" });
    const card = page.getByRole("region", { name: "Time entries" });
    await card.getByRole("button", { name: "Edit Черновик отчёта" }).click();
    dialog = page.getByRole("dialog", { name: "Edit time entry" });
    await dialog.getByPlaceholder("What did you work on?").fill("Квартальный отчёт для клиента «Северное сияние»");
    await dialog.getByRole("button", { name: "Save entry" }).click();
    await dialog.waitFor({ state: "detached" });

    for (const width of [1400, 760]) {
      await page.setViewportSize({ width, height: 900 });
      await card.getByRole("button", { name: /^Edit Квартальный отчёт/ }).click();
      dialog = page.getByRole("dialog", { name: "Edit time entry" });
      await dialog.getByText("History", { exact: true }).click();
      const list = dialog.getByRole("list", { name: "Changes, newest first" });
      await list.getByText("Edited").waitFor();
      const text = await list.textContent();
      assert.match(text, /Description: Черновик отчёта → Квартальный отчёт для клиента «Северное сияние»/);
      assert.match(text, /Created by hand/);
      assert.deepEqual(await layoutProblems(page), [], `layout at ${width} px`);
      if (shots) await page.screenshot({ path: path.join(shots, `history-${width}.png`) });
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }

    // Delete it, find it under "Recently deleted", restore it.
    await card.getByRole("button", { name: /^Delete Квартальный отчёт/ }).click();
    const confirm = page.getByRole("dialog", { name: "Delete entry?" });
    await confirm.getByRole("button", { name: "Delete entry" }).click();
    await card.getByText(/^Квартальный отчёт/).waitFor({ state: "detached" });
    await page.getByText("Recently deleted", { exact: true }).click();
    const deleted = page.getByRole("list", { name: "Recently deleted entries" });
    await deleted.getByText(/^Квартальный отчёт/).waitFor();
    assert.deepEqual(await layoutProblems(page), [], "layout with the deleted list open");
    if (shots) await page.screenshot({ path: path.join(shots, "recently-deleted-760.png"), fullPage: true });
    await deleted.getByRole("button", { name: /^Restore Квартальный отчёт/ }).click();
    await card.getByText(/^Квартальный отчёт/).waitFor();
    await page.getByText("No entries were deleted lately.").waitFor();
    assert.deepEqual(errors, []);
  });
});
