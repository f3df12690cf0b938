/*
 * Connects a WebKit page to the app's method table. The page sends "rpc" messages that expect a
 * reply. onCall parses each one on the UI thread and either refuses it at once or wraps the reply
 * and its script context in a shared Pending. run carries that Pending to a worker thread, which
 * calls the method, and then back to the UI thread, where the answer is returned. "drag" messages
 * carry nothing and only invoke the drag callback. The bridge is handed as raw user data to the
 * signal handlers and to queued tasks, so it has to outlive both.
 */
#include "shell/gtk/script_bridge.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "app/app.hpp"
#include "bridge/methods.hpp"
#include "shell/gtk/shell_log.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/gtk/worker_pool.hpp"

namespace hb::shell {

// Parsing runs with exceptions off, so malformed text yields a discarded value instead of
// throwing. Example: {"method":"x"} and {"method":"x","args":null} both give Call{"x", []}, while
// {"method":"x","args":{}} is refused.
Result<Call> parseCall(std::string_view json) {
  Json message = Json::parse(json, nullptr, false);
  if (message.is_discarded() || !message.is_object())
    return fail("bridge: a call is an object {method, args}");
  auto method = message.find("method");
  // An empty method name is refused the same way as a missing one.
  if (method == message.end() || !method->is_string() || method->get<std::string>().empty())
    return fail("bridge: a call needs a method name");
  Call call{method->get<std::string>(), Json::array()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_array()) return fail("bridge: " + call.method + " arguments must be an array");
    call.args = std::move(*args);
  }
  return call;
}

// Compact output (indent -1) that keeps non-ASCII characters unescaped; invalid UTF-8 inside
// strings is replaced rather than making dump throw.
std::string resultJson(const Json& result) {
  return result.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The event name goes through the JSON serialiser, so quotes or backslashes in it stay inside a
// string literal in the script.
std::string eventScript(std::string_view name) {
  return "window.dispatchEvent(new CustomEvent(" + resultJson(Json(std::string(name))) + "));";
}

namespace {

// The method's outcome; nothing thrown escapes the worker thread.
Result<Json> callMethod(App& app, const Call& call) {
  try {
    return MethodTable::instance().call(app, call.method, call.args);
  } catch (const std::exception& e) {
    return fail(call.method + ": " + e.what());
  }
}

}  // namespace

// A reply that the page waits for, kept with the script context its value is made in. Only
// ever released on the UI thread.
struct ScriptBridge::Pending {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Takes its own reference on both the reply and the context, and the destructor drops both; the
  // last shared owner therefore decides when these WebKit objects are released.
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

void ScriptBridge::attach(WebKitUserContentManager* manager) {
  WebKitUserScript* announcement = webkit_user_script_new(
      std::string(kAnnouncementScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, announcement);
  webkit_user_script_unref(announcement);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "rpc", nullptr);
  // The bridge pointer is the user data of both signals, so it must stay valid for as long as this
  // manager can emit them.
  g_signal_connect(manager, "script-message-with-reply-received::rpc", G_CALLBACK(onCall), this);
  webkit_user_content_manager_register_script_message_handler(manager, "drag");
  g_signal_connect(manager, "script-message-received::drag", G_CALLBACK(onDragMessage), this);
}

int ScriptBridge::onCall(WebKitUserContentManager*, void* valuePtr, void* replyPtr, void* data) {
  auto* self = static_cast<ScriptBridge*>(data);
  auto* value = static_cast<JSCValue*>(valuePtr);
  auto* reply = static_cast<WebKitScriptMessageReply*>(replyPtr);

  // The message is turned back into JSON text; a null result is parsed as "" and therefore refused
  // as not being an object.
  char* json = jsc_value_to_json(value, 0);
  auto call = parseCall(json ? json : "");
  g_free(json);
  if (!call) {
    self->log_.warn("bridge call refused", {{"err", call.error().message}});
    // A refused call is answered immediately, still on the UI thread, without reaching the pool.
    webkit_script_message_reply_return_error_message(reply, call.error().message.c_str());
    return TRUE;
  }
  // The context is taken from the message value, so the reply value is later built in the same
  // script context the call came from.
  auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(value));
  self->run(std::move(pending), std::move(*call));
  return TRUE;  // answered later, from the UI thread
}

void ScriptBridge::run(std::shared_ptr<Pending> pending, Call call) {
  // Runs on a worker thread: it times the method, then logs successes at debug level and failures
  // at info level with the error.
  auto task = [this, pending = std::move(pending), call = std::move(call)]() mutable {
    auto started = std::chrono::steady_clock::now();
    Result<Json> result = callMethod(app_, call);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - started)
                  .count();
    if (result) {
      log_.debug("bridge call", {{"method", call.method}, {"ok", true}, {"ms", ms}});
    } else {
      log_.info(
          "bridge call",
          {{"method", call.method}, {"ok", false}, {"ms", ms}, {"err", result.error().message}});
    }
    // On failure the reply text is the error message itself, not JSON.
    std::string text = result ? resultJson(*result) : result.error().message;
    bool ok = result.has_value();
    // The reply travels to the UI thread and is released there, never on this thread.
    ui_.post([this, pending = std::move(pending), text = std::move(text), ok,
              method = std::move(call.method)] {
      if (!ok) {
        webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
        return;
      }
      // The result text is parsed again into a script value; if that fails, the page receives an
      // error rather than being left without an answer.
      JSCValue* value = jsc_value_new_from_json(pending->context, text.c_str());
      if (!value) {
        log_.error("bridge reply is not JSON", {{"method", method}});
        webkit_script_message_reply_return_error_message(pending->reply,
                                                         "bridge: the result is not JSON");
        return;
      }
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    });
  };
  // A stopped pool (quitting) drops the task here, on the UI thread.
  pool_.submit(std::move(task));
}

void ScriptBridge::onDragMessage(WebKitUserContentManager*, void*, void* data) {
  auto* self = static_cast<ScriptBridge*>(data);
  // Nothing is read from the message; the callback runs only when one is set.
  if (self->onDrag_) self->onDrag_();
}

}  // namespace hb::shell
