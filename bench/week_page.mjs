// How long the week page takes to show a week once its data is in the page: Chromium headless
// against the development host, a fresh data folder with 24 projects (long names) and about
// 200 entries in each of the weeks visited, the grid stepped back one week at a time.
//
//   node bench/week_page.mjs [weeks]          (default 12; tests/e2e/run's setup applies:
//                                               frontend/node_modules, a built host and pages)
//
// For each step the page records (performance.now(), in the page) when the step began (the
// click on "Previous week") and when the answer of GetWeekTimesheet was read in full; the data
// is in when both have happened (a week fetched ahead is in at the click). The week is shown
// at the first animation frame whose document holds the week's total as the answer gives it
// and every row of the answer, and painted at the frame after that. Prints each step and the
// median and largest of "data in → painted".

import { bridgeCall, saveNewProject, startDevhostSession } from "../tests/e2e/support.mjs";

const weeks = Number(process.argv[2] || 12);
const PROJECTS = 24;
const PER_WEEK = 200;
const HOUR = 3_600_000;

/** The local Monday midnight of the week holding d. */
function mondayOf(d) {
  const m = new Date(d.getFullYear(), d.getMonth(), d.getDate());
  m.setDate(m.getDate() - ((m.getDay() + 6) % 7));
  return m;
}

const session = await startDevhostSession("hourbeacon-week-bench-");
try {
  const projects = [];
  for (let i = 0; i < PROJECTS; i++) {
    const name = `Project ${String(i + 1).padStart(2, "0")}: municipal archive catalogue migration, phase ${i + 1}`;
    projects.push(await saveNewProject(session.base, name, { rateCents: 5000 + 100 * i }));
  }
  // The weeks before this one, each with its own total (one more minute per week back).
  const thisWeek = mondayOf(new Date());
  for (let w = 1; w <= weeks; w++) {
    const monday = new Date(thisWeek);
    monday.setDate(monday.getDate() - 7 * w);
    for (let i = 0; i < PER_WEEK; i++) {
      const day = new Date(monday);
      day.setDate(day.getDate() + (i % 7));
      const start = new Date(day.getTime() + 7 * HOUR + (i % 12) * 20 * 60_000);
      const minutes = 10 + ((i * 37) % 50) + (i === 0 ? w : 0);
      const end = new Date(start.getTime() + minutes * 60_000);
      const p = projects[(i * 5 + w) % PROJECTS];
      await bridgeCall(session.base, "SaveEntry", {
        id: "",
        projectId: p.id,
        projectName: "",
        description: `task ${i}`,
        startedAt: start.toISOString(),
        endedAt: end.toISOString(),
        durationSeconds: 0,
        rateCents: 6000,
        valueCents: 0,
      });
    }
  }

  // A locale whose weeks start on Monday, as the data is laid out.
  const page = await session.browser.newPage({ viewport: { width: 1400, height: 900 }, locale: "en-GB" });
  await page.addInitScript(() => {
    // Notes when each week's answer has been read in full, with what it holds.
    window.__weeks = [];
    const original = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await original(input, init);
      let method = "";
      try {
        method = JSON.parse(init?.body ?? "{}").method;
      } catch {}
      if (method !== "GetWeekTimesheet") return response;
      const text = await response.text();
      const reply = JSON.parse(text);
      window.__weeks.push({ at: performance.now(), weekStart: JSON.parse(init.body).args[0], value: reply.value });
      return new Response(text, { status: response.status, headers: response.headers });
    };
  });
  await page.goto(session.base);
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Week" }).click();
  await page.getByRole("grid", { name: "Hours by project and day" }).waitFor();

  const results = [];
  const shownAfter = [];
  for (let w = 1; w <= weeks; w++) {
    const monday = new Date(thisWeek);
    monday.setDate(monday.getDate() - 7 * w);
    const step = await page.evaluate((weekStart) => {
      return new Promise((resolve, reject) => {
        const clickAt = performance.now();
        const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Previous week");
        button.click();
        const deadline = clickAt + 20_000;
        const frame = () => {
          const now = performance.now();
          if (now > deadline) {
            const seen = window.__weeks.map((a) => `${a.weekStart} ${a.value?.seconds}`).join(", ");
            const total = document.querySelector('[data-testid="week-total"]')?.textContent;
            return reject(new Error(`week ${weekStart} not shown (answers: ${seen}; total shown: ${total})`));
          }
          const answer = window.__weeks.find((a) => a.weekStart === weekStart);
          if (answer) {
            // The total as the grid writes it (h:mm, "0:00" for none).
            const s = answer.value.seconds;
            const total = `${Math.floor(s / 3600)}:${String(Math.floor((s % 3600) / 60)).padStart(2, "0")}`;
            const shown = document.querySelector('[data-testid="week-total"]')?.textContent === total;
            const rows = document.querySelectorAll(".week-row-total").length;
            if (shown && rows >= answer.value.rows.length) {
              // Painted by the next frame.
              return requestAnimationFrame((painted) =>
                resolve({ dataIn: Math.max(clickAt, answer.at) - clickAt, shown: now - clickAt, painted: painted - clickAt, rows, total }),
              );
            }
          }
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
    }, monday.toISOString());
    const render = step.painted - step.dataIn;
    results.push(render);
    shownAfter.push(step.shown - step.dataIn);
    console.log(
      `week ${monday.toISOString().slice(0, 10)}: ${step.rows} rows, total ${step.total}; data in at ${step.dataIn.toFixed(1)} ms, shown at ${step.shown.toFixed(1)} ms, painted at ${step.painted.toFixed(1)} ms after the click; data in → painted ${render.toFixed(1)} ms`,
    );
  }
  const summary = (label, list) => {
    list.sort((a, b) => a - b);
    console.log(`${label} over ${list.length} weeks: median ${list[Math.floor(list.length / 2)].toFixed(1)} ms, largest ${list[list.length - 1].toFixed(1)} ms`);
  };
  summary("data in → shown (in the document)", shownAfter);
  summary("data in → painted (target ≤ 100 ms)", results);
  await page.close();
} finally {
  await session.close();
}
