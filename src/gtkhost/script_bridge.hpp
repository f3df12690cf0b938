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
// handlers and unwrapping the host's reply envelope {ok, value} / {ok, error, kind, field}; and,
// in the page's world, the `window.webkit.messageHandlers` the pages call, which hands each
// message to the relay through events of the shared document. Both are TypeScript beside the
// pages (frontend/src/host/relay.ts and page-bridge.ts), compiled and embedded at build time.
inline constexpr std::string_view kBridgeWorld = "hourbeacon-bridge";

extern const std::string_view kRelayScript;
extern const std::string_view kPageBridgeScript;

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
