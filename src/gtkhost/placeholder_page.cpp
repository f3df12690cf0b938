/*
 * Serves a built-in two-file site: an HTML page and its module script, both compile-time string
 * views that find returns by path. The page switches to a compact timer layout when its query has
 * window=timer. Its script posts {method, args} objects to the rpc message handler and a null
 * message to the drag handler. The returned File pointers stay valid for the whole program.
 */
#include "gtkhost/placeholder_page.hpp"

#include <array>

namespace hb::shell::placeholder {

namespace {

// The script is referenced by the absolute path "/placeholder.js", which is the second entry find
// resolves. The html.timer rules hide the explanation text and the settings dump in the floating
// window.
constexpr std::string_view kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>HourBeacon</title>
<style>
  :root { color-scheme: dark; }
  body { margin: 0; padding: 24px; background: #0b0d14; color: #f4f5f7;
         font: 15px/1.5 system-ui, sans-serif; }
  h1 { font-size: 20px; margin: 0 0 12px; }
  pre { background: #151925; border: 1px solid #292d3a; border-radius: 8px; padding: 12px;
        white-space: pre-wrap; word-break: break-all; }
  button { background: #ec2a9a; color: #fff8fc; border: 0; border-radius: 8px;
           padding: 6px 14px; font: inherit; cursor: pointer; }
  .muted { color: #9ca3b5; }
  html.timer body { padding: 10px; user-select: none; cursor: move; overflow: hidden; }
  html.timer h1 { font-size: 15px; margin: 0 0 6px; }
  html.timer pre, html.timer .muted { display: none; }
  html.timer p { margin: 0 0 8px; }
</style>
<script type="module" src="/placeholder.js"></script>
</head>
<body>
<h1 id="title">HourBeacon</h1>
<p class="muted">The pages are not built into this binary; this is the shell's built-in page.</p>
<p>timer:changed events: <span id="events">0</span> · <span id="timer">…</span></p>
<p><button id="toggle" data-no-drag>Show floating timer</button></p>
<pre id="settings">calling GetSettings…</pre>
</body>
</html>
)html";

// call posts on the rpc handler and awaits its reply as a promise. Each timer:changed event bumps
// the counter and asks for the active timer again. A left-button mousedown outside any
// [data-no-drag] element posts to drag and cancels text selection, which keeps the toggle button
// clickable.
constexpr std::string_view kScript =
    R"js(const timerWindow = new URLSearchParams(location.search).get("window") === "timer";
const $ = (id) => document.getElementById(id);
const call = (method, args = []) =>
  window.webkit.messageHandlers.rpc.postMessage({ method, args });

if (timerWindow) {
  document.documentElement.classList.add("timer");
  $("title").textContent = "HourBeacon timer";
  $("toggle").textContent = "Hide";
}

async function showTimer() {
  try {
    const timer = await call("GetActiveTimer");
    $("timer").textContent = timer ? `timer on ${timer.projectName ?? timer.projectId}` : "no timer";
  } catch (e) {
    $("timer").textContent = `GetActiveTimer failed: ${e.message}`;
  }
}

call("GetSettings").then(
  (settings) => { $("settings").textContent = JSON.stringify(settings, null, 2); },
  (e) => { $("settings").textContent = `GetSettings failed: ${e.message}`; },
);
showTimer();

let events = 0;
window.addEventListener("timer:changed", () => {
  $("events").textContent = String(++events);
  showTimer();
});

$("toggle").addEventListener("click", () =>
  call(timerWindow ? "HideFloatingTimer" : "ShowFloatingTimer"));

document.addEventListener("mousedown", (e) => {
  if (timerWindow && e.button === 0 && !e.target.closest("[data-no-drag]")) {
    e.preventDefault();  // a drag, not a text selection
    window.webkit.messageHandlers.drag.postMessage(null);
  }
});
)js";

// Paths start with "/" and are compared exactly.
constexpr std::array<File, 2> kFiles{{
    {"/index.html", "text/html; charset=utf-8", kPage},
    {"/placeholder.js", "text/javascript; charset=utf-8", kScript},
}};

}  // namespace

// "" and "/" both mean the page. Matching is exact and case-sensitive, so a path with a query or
// fragment still attached finds nothing and gives nullptr.
const File* find(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : kFiles)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace hb::shell::placeholder
