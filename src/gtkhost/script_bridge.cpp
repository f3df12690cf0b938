/*
 * Carries calls from page scripts to the App. attach injects three user scripts, the relay into
 * the kBridgeWorld world and the other two into the page's world. It also registers the "rpc"
 * reply handler and the "drag" handler in kBridgeWorld. onCall, on the UI thread, turns the
 * message into JSON text and keeps the reply and its script context in a shared Pending. run
 * parses and dispatches the call on a worker, then posts the envelope back to the UI thread, where
 * reply builds the value in the original context and replied fires onReplied_.
 */
#include "gtkhost/script_bridge.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "gtkhost/shell_log.hpp"
#include "gtkhost/ui_thread.hpp"
#include "gtkhost/worker_pool.hpp"

namespace hb::shell {

// The bridge's own parse, with its error wrapped under the "bridge" context.
Result<Call> parseCall(std::string_view json) {
  auto call = bridge::parseCall(json);
  if (!call) return wrap("bridge", call.error());
  return call;
}

std::string resultJson(const Json& result) {
  return bridge::jsonText(result);
}

// The name is JSON-encoded, so quotes in it are escaped: "timer:changed" yields
// window.dispatchEvent(new CustomEvent("timer:changed"));
std::string eventScript(std::string_view name) {
  return "window.dispatchEvent(new CustomEvent(" + resultJson(Json(std::string(name))) + "));";
}

// A reply that the page waits for, kept with the script context its value is made in. Only
// ever released on the UI thread.
struct ScriptBridge::Pending {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Takes its own references to the reply and the context so both outlive the signal handler; the
  // destructor drops exactly these two.
  Pending(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~Pending() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
};

ScriptBridge::ScriptBridge(App& app, WorkerPool& pool, UiThread& ui, Log& log)
    : app_(app), pool_(pool), ui_(ui), log_(log) {}

namespace {

// A null world injects into the page's own world. Scripts go into the top frame only, at document
// start. The manager keeps its own reference, so the local one is dropped.
void addScript(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  const std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

// kBridgeWorld is copied into a std::string to get the null-terminated text that the WebKit calls
// need.
void ScriptBridge::attach(WebKitUserContentManager* manager) {
  const std::string world(kBridgeWorld);
  addScript(manager, kAnnouncementScript, nullptr);
  addScript(manager, kRelayScript, world.c_str());
  addScript(manager, kPageBridgeScript, nullptr);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "rpc",
                                                                         world.c_str());
  g_signal_connect(manager, "script-message-with-reply-received::rpc", G_CALLBACK(onCall), this);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "drag",
                                                                       world.c_str());
  g_signal_connect(manager, "script-message-received::drag", G_CALLBACK(onDragMessage), this);
}

// Failures log at info. A successful GetActiveTimer logs at trace and every other successful call
// at debug.
spdlog::level::level_enum callLogLevel(std::string_view method, bool ok) {
  if (!ok) return spdlog::level::info;
  return method == "GetActiveTimer" ? spdlog::level::trace : spdlog::level::debug;
}

// Returning TRUE tells WebKit the reply is kept and will be given later. A null JSON result
// becomes "" and goes to parseCall like any other text.
int ScriptBridge::onCall(WebKitUserContentManager*, void* valuePtr, void* replyPtr, void* data) {
  auto* self = static_cast<ScriptBridge*>(data);
  auto* value = static_cast<JSCValue*>(valuePtr);
  auto* reply = static_cast<WebKitScriptMessageReply*>(replyPtr);

  // The value is only readable here on the UI thread; the text is parsed on a worker.
  char* json = jsc_value_to_json(value, 0);
  std::string message = json ? json : "";
  g_free(json);
  auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(value));
  self->run(std::move(pending), std::move(message));
  return TRUE;  // answered later, from the UI thread
}

// The task is mutable so the message text can be emptied as soon as it is parsed, before the App
// call runs.
void ScriptBridge::run(std::shared_ptr<Pending> pending, std::string message) {
  auto task = [this, pending = std::move(pending), message = std::move(message)]() mutable {
    auto call = parseCall(message);
    message = {};
    if (!call) {
      log_.warn("bridge call refused", {{"err", call.error().message}});
      // A call that does not parse still gets an error envelope, so the page's promise settles;
      // "bridge" stands in for the method name in a reply log.
      ui_.post([this, pending = std::move(pending),
                text = bridge::envelopeText(std::unexpected(call.error()))] {
        reply(*pending, text, "bridge");
        replied();
      });
      return;
    }
    auto started = std::chrono::steady_clock::now();
    // The App call runs here on the worker and is timed in milliseconds for the log.
    Result<std::string> result = bridge::dispatchText(app_, *call);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - started)
                  .count();
    if (result) {
      log_.write(callLogLevel(call->method, true), "bridge call",
                 {{"method", call->method}, {"ok", true}, {"ms", ms}});
    } else {
      log_.info(
          "bridge call",
          {{"method", call->method}, {"ok", false}, {"ms", ms}, {"err", result.error().message}});
    }
    // The reply is the envelope, so a failure reaches the page with its kind as well as its
    // text; the relay script unwraps it. It travels to the UI thread and is released there,
    // never on this thread.
    ui_.post([this, pending = std::move(pending), text = bridge::envelopeText(result),
              method = std::move(call->method)] {
      // Runs on the UI thread, where the Pending is also released when this lambda is destroyed.
      reply(*pending, text, method);
      replied();
    });
  };
  // A stopped pool (quitting) drops the task here, on the UI thread.
  pool_.submit(std::move(task));
}

// An envelope that does not turn into a JS value is returned as an error message, so the page's
// promise is rejected and does not wait forever.
void ScriptBridge::reply(Pending& pending, const std::string& envelope, std::string_view method) {
  if (JSCValue* value = jsc_value_new_from_json(pending.context, envelope.c_str())) {
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
    return;
  }
  log_.error("bridge reply is not JSON", {{"method", std::string(method)}});
  webkit_script_message_reply_return_error_message(pending.reply, "bridge: the result is not JSON");
}

void ScriptBridge::replied() {
  // Fires after each reply, including refused calls; it does nothing when no callback is set.
  if (onReplied_) onReplied_();
}

// The message's value is ignored; only its arrival matters, and it is forwarded to onDrag_ when
// that callback is set.
void ScriptBridge::onDragMessage(WebKitUserContentManager*, void*, void* data) {
  auto* self = static_cast<ScriptBridge*>(data);
  if (self->onDrag_) self->onDrag_();
}

}  // namespace hb::shell
