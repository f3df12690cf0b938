// Shared pieces of the browser tests: paths, Chromium, a static file server for the
// built pages, and small waiting helpers.

import { spawn } from "node:child_process";
import { existsSync, createReadStream, mkdtempSync, rmSync, statSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import { createRequire } from "node:module";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const distDir = path.join(repoRoot, "frontend", "dist");

// playwright-core is a development dependency of the pages.
const requireFromFrontend = createRequire(path.join(repoRoot, "frontend", "package.json"));
const { chromium } = requireFromFrontend("playwright-core");

export const chromiumPath = process.env.CHROMIUM || "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Launches Debian's Chromium headless. */
export async function launchBrowser() {
  if (!existsSync(chromiumPath)) {
    throw new Error(`Chromium not found at ${chromiumPath}: install it with "apt-get install -y chromium" or set CHROMIUM`);
  }
  return chromium.launch({ executablePath: chromiumPath, args: CHROMIUM_ARGS, headless: true });
}

/** Opens a 1400×800 page that fails the test on any page error. */
export async function newPage(browser, errors) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  page.on("pageerror", (e) => errors.push(`pageerror: ${e.message}`));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(`console: ${m.text()}`);
  });
  return page;
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".json": "application/json",
  ".png": "image/png",
};

/** Serves a folder on 127.0.0.1 at a free port; resolves to { url, close }. */
export async function serveStatic(root) {
  const server = http.createServer((req, res) => {
    let file;
    try {
      const pathname = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
      file = path.join(root, pathname === "/" ? "index.html" : pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("Not found\n");
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** Reads the clock text shown in an element. */
export async function clockSeconds(locator) {
  const text = (await locator.textContent()).trim();
  const [h, m, s] = text.split(":").map(Number);
  return h * 3600 + m * 60 + s;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `fn` until it returns a truthy value or `timeout` ms pass. */
export async function eventually(fn, { timeout = 10_000, interval = 100, message = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${message}; last: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
    await sleep(interval);
  }
}

// ---- layouts ------------------------------------------------------------------

/** What breaks a layout: sideways scrolling anywhere, and buttons outside the window. */
export const layoutProblems = (page) =>
  page.evaluate(() => {
    const found = [];
    const doc = document.scrollingElement;
    if (doc.scrollWidth > doc.clientWidth) found.push(`the page scrolls sideways (${doc.scrollWidth} > ${doc.clientWidth})`);
    for (const el of document.querySelectorAll("body *")) {
      const style = getComputedStyle(el);
      if (/(auto|scroll)/.test(style.overflowX) && el.scrollWidth > el.clientWidth + 1) {
        found.push(`${el.tagName.toLowerCase()}.${el.className} scrolls sideways (${el.scrollWidth} > ${el.clientWidth})`);
      }
    }
    for (const b of document.querySelectorAll("button, select, input")) {
      const r = b.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.left < -0.5 || r.right > innerWidth + 0.5) {
        const name = b.getAttribute("aria-label") || b.textContent.trim().slice(0, 30) || b.tagName;
        found.push(`"${name}" lies outside the window (x ${Math.round(r.left)}–${Math.round(r.right)} of ${innerWidth})`);
      }
    }
    return found;
  });

/** Whether an element showing the text carries the whole text as its tooltip. */
export const hasTooltip = (page, text) =>
  page.evaluate((t) => [...document.querySelectorAll("[title]")].some((el) => el.getAttribute("title") === t && el.getBoundingClientRect().width > 0), text);

// ---- the development host ------------------------------------------------------

export const devhostPath = path.resolve(
  repoRoot,
  process.env.HOURBEACON_DEVHOST || "build/dev/devhost/hourbeacon-devhost",
);
/** Why the development-host tests are skipped, or false when the host is built. */
export const devhostMissing = existsSync(devhostPath)
  ? false
  : `the development host is not built (${devhostPath} does not exist; build it or set HOURBEACON_DEVHOST)`;
// The host serves the pages built into it; HOURBEACON_DEVHOST_PAGES=frontend/dist makes
// it serve a folder instead (its --pages option), e.g. pages built after the host.
const pagesDir = process.env.HOURBEACON_DEVHOST_PAGES ? path.resolve(repoRoot, process.env.HOURBEACON_DEVHOST_PAGES) : "";

/** Starts the host on a free port and resolves once it has printed its address. */
export function startDevhost(dataDir) {
  const args = ["--data-dir", dataDir, "--port", "0"];
  if (pagesDir) args.push("--pages", pagesDir);
  const child = spawn(devhostPath, args, {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const url = new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`no address from the development host in 15 s; stderr: ${stderr}`)), 15_000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      const address = line.trim();
      if (!/^http:\/\/127\.0\.0\.1:\d+\/$/.test(address)) reject(new Error(`unexpected first line ${JSON.stringify(line)}`));
      else resolve(address);
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the development host exited with ${code}; stderr: ${stderr}`));
    });
  });
  url.catch(() => {});
  return { child, url };
}

export async function stopDevhost(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await exited;
  clearTimeout(timer);
}

/** Calls a service method through the host's bridge; fails on a service error. */
export async function bridgeCall(base, method, ...args) {
  const response = await fetch(new URL("bridge/call", base), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ method, args }),
  });
  const reply = await response.json();
  if (reply.ok !== true) throw new Error(`${method} failed: ${reply.error}`);
  return reply.value;
}

/** Queues the development host's answer to the next native file dialog. */
export async function answerDialog(base, answer) {
  const response = await fetch(new URL("test/dialog", base), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(answer),
  });
  if (response.status !== 200) throw new Error(`test/dialog answered ${response.status}`);
}

/** Saves a new project through the host's bridge, the way the project dialog fills it in. */
export function saveNewProject(base, name, { description = "", rateCents = null } = {}) {
  return bridgeCall(base, "SaveProject", {
    id: "",
    name,
    description,
    rateCents,
    archived: false,
    createdAt: new Date().toISOString(),
    hours: 0,
    valueCents: 0,
  });
}

/** Saves a new entry from start to end (Dates) through the host's bridge. */
export function saveNewEntry(base, projectId, start, end, description, rateCents) {
  return bridgeCall(base, "SaveEntry", {
    id: "",
    projectId,
    projectName: "",
    description,
    startedAt: start.toISOString(),
    endedAt: end.toISOString(),
    durationSeconds: 0,
    rateCents,
    valueCents: 0,
  });
}

/** A development host on a fresh data folder with a browser, for one test file. */
export async function startDevhostSession(prefix) {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), prefix));
  const host = startDevhost(dataDir);
  const base = await host.url;
  const browser = await launchBrowser();
  return {
    base,
    dataDir,
    browser,
    close: async () => {
      await browser.close();
      await stopDevhost(host.child);
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
