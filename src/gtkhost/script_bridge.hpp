#pragma once
// The page's side of the bridge inside the web views: the `rpc` script message (a call with a
// reply), the `drag` message of the frameless window, the host announcement injected before any
// page script, and the script that delivers an event.

#include <functional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "core/error.hpp"
#include "bridge/envelope.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace hb {
class App;
}

namespace hb::shell {

class Log;
class UiThread;
class WorkerPool;

// Runs before any page script in both windows.
inline constexpr std::string_view kAnnouncementScript =
    R"(window.__HOURBEACON__ = { host: "desktop", platform: "linux" };)";

// The `rpc` and `drag` handlers live in a script world of their own, which no page script can
// enter: a frame of the page (a sandboxed or same-origin iframe) never reaches them. Only the
// top frame of an app:// page gets the two scripts below: the relay, in that world, holding the
// handlers and unwrapping the host's reply envelope {ok, value} / {ok, error, kind, field}; and, in the page's world, the `window.webkit.messageHandlers` the pages call, which
// hands each message to the relay through events of the shared document.
inline constexpr std::string_view kBridgeWorld = "hourbeacon-bridge";

inline constexpr std::string_view kRelayScript = R"((() => {
  if (window.top !== window || location.protocol !== "app:" || location.host !== "localhost")
    return;
  const handlers = window.webkit.messageHandlers;
  const rpc = handlers.rpc;
  const drag = handlers.drag;
  const answer = (id, ok, value, kind, field) => document.dispatchEvent(new CustomEvent(
      "hourbeacon:rpc-reply", { detail: JSON.stringify({ id, ok, value, kind, field }) }));
  document.addEventListener("hourbeacon:rpc", (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!call || typeof call.id !== "number") return;
    rpc.postMessage(call.message).then(
        (reply) => reply && reply.ok === true
            ? answer(call.id, true, reply.value === undefined ? null : reply.value)
            : answer(call.id, false, String(reply && reply.error), reply && reply.kind,
                reply && reply.field),
        (error) => answer(call.id, false, String(error && error.message !== undefined ? error.message : error)));
  });
  document.addEventListener("hourbeacon:drag", () => drag.postMessage(null));
})();)";

inline constexpr std::string_view kPageBridgeScript = R"((() => {
  if (window.top !== window) return;
  let next = 0;
  const waiting = new Map();
  document.addEventListener("hourbeacon:rpc-reply", (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      return;
    }
    const call = reply && waiting.get(reply.id);
    if (!call) return;
    waiting.delete(reply.id);
    if (reply.ok) {
      call.resolve(reply.value);
    } else {
      const error = new Error(reply.value);
      if (typeof reply.kind === "string") error.kind = reply.kind;
      if (typeof reply.field === "string") error.field = reply.field;
      call.reject(error);
    }
  });
  const rpc = Object.freeze({
    postMessage(message) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        const text = JSON.stringify({ id, message: message === undefined ? null : message });
        waiting.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent("hourbeacon:rpc", { detail: text }));
      });
    },
  });
  const drag = Object.freeze({
    postMessage() {
      document.dispatchEvent(new CustomEvent("hourbeacon:drag"));
    },
  });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ rpc, drag }) }),
  });
})();)";

using bridge::Call;

// Reads a page message {method, args} (bridge::parseCall), its failure prefixed "bridge: ".
Result<Call> parseCall(std::string_view json);

// The result as JSON text for the page (invalid UTF-8 replaced, never throws).
std::string resultJson(const Json& result);

// The level of a call's "bridge call" line: a failure at INFO, an answered call at DEBUG, and
// the timer poll each window makes every few seconds at TRACE, below the shell's level, so a
// day of polling adds nothing to the log.
spdlog::level::level_enum callLogLevel(std::string_view method, bool ok);

// window.dispatchEvent(new CustomEvent("<name>")) with the name quoted as a JS string.
std::string eventScript(std::string_view name);

class ScriptBridge {
 public:
  // Calls run on the pool against the app; their replies go back on the UI thread.
  ScriptBridge(App& app, WorkerPool& pool, UiThread& ui, Log& log);
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  // Registers the handlers (in kBridgeWorld), the announcement and the two bridge scripts
  // with the views' content manager; before the first page loads.
  void attach(WebKitUserContentManager* manager);

  // Runs on the UI thread when a page asks to move its window.
  void onDrag(std::function<void()> handler) { onDrag_ = std::move(handler); }

  // Runs on the UI thread after each answer (or failure) has been handed back to its page.
  void onReplied(std::function<void()> handler) { onReplied_ = std::move(handler); }

 private:
  struct Pending;
  static int onCall(WebKitUserContentManager*, void* value, void* reply, void* self);
  static void onDragMessage(WebKitUserContentManager*, void* result, void* self);
  void run(std::shared_ptr<Pending> pending, std::string message);
  // Hands the reply envelope (bridge::envelopeText) to the waiting page; on the UI thread.
  void reply(Pending& pending, const std::string& envelope, std::string_view method);
  void replied();

  App& app_;
  WorkerPool& pool_;
  UiThread& ui_;
  Log& log_;
  std::function<void()> onDrag_;
  std::function<void()> onReplied_;
};

}  // namespace hb::shell
