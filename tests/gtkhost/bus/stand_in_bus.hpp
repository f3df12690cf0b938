#pragma once
// A stand-in desktop service for tests: one object with one interface, owning a well-known
// name on the session bus that the test runs on (a private bus from GTestDBus or
// dbus-run-session). It answers on a thread of its own, so the code under test may call it
// synchronously, and it records every call it receives.

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hb::shell::testing {

class StandInService {
 public:
  // Returns the reply (a tuple, floating or not) or nullptr to fail the call.
  using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters)>;
  // Returns a property's value, or nullptr for an unknown one.
  using Properties = std::function<GVariant*(const std::string& property)>;

  struct Call {
    std::string method;
    std::string parameters;  // g_variant_print of the arguments
    std::string sender;      // the caller's unique bus name
  };

  StandInService(std::string busName, std::string path, std::string introspection,
                 Handler handler, Properties properties = nullptr)
      : busName_(std::move(busName)),
        path_(std::move(path)),
        introspection_(std::move(introspection)),
        handler_(std::move(handler)),
        properties_(std::move(properties)) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, &ready] { run(ready); });
    ok_ = started.get();
  }

  ~StandInService() {
    g_main_context_invoke(
        context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  // The name is owned and the object exported.
  bool ok() const { return ok_; }

  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  // Waits (up to the timeout) until a call of the method has arrived.
  bool waitForCall(const std::string& method, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      for (const auto& c : calls_)
        if (c.method == method) return true;
      return false;
    });
  }

  // The connection the stand-in serves on (its thread's), for emitting signals from a test
  // through g_main_context_invoke on context().
  GDBusConnection* connection() const { return connection_; }
  GMainContext* context() const { return context_; }

 private:
  void run(std::promise<bool>& ready) {
    g_main_context_push_thread_default(context_);
    bool ok = open();
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    if (connection_) {
      if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    if (info_) g_dbus_node_info_unref(info_);
    // Let the connection's last messages be dispatched before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  bool open() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
      g_clear_error(&error);
      return false;
    }
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection_) {
      g_clear_error(&error);
      return false;
    }
    info_ = g_dbus_node_info_new_for_xml(introspection_.c_str(), &error);
    if (!info_ || !info_->interfaces || !info_->interfaces[0]) {
      g_clear_error(&error);
      return false;
    }
    static const GDBusInterfaceVTable vtable = {&StandInService::onCall,
                                                &StandInService::onGetProperty, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, path_.c_str(),
                                                      info_->interfaces[0], &vtable, this,
                                                      nullptr, &error);
    if (!registration_) {
      g_clear_error(&error);
      return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", busName_.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      g_clear_error(&error);
      return false;
    }
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // primary owner
  }

  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer self) {
    auto* service = static_cast<StandInService*>(self);
    GVariant* value = service->properties_ ? service->properties_(property) : nullptr;
    if (!value)
      g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
  }

  static void onCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<StandInService*>(self);
    gchar* printed = g_variant_print(parameters, FALSE);
    GVariant* reply = service->handler_(method, parameters);
    {
      std::lock_guard lock(service->mu_);
      service->calls_.push_back({method, printed, sender ? sender : ""});
    }
    g_free(printed);
    service->cv_.notify_all();
    if (reply)
      g_dbus_method_invocation_return_value(invocation, reply);
    else
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "the stand-in refuses");
  }

  std::string busName_;
  std::string path_;
  std::string introspection_;
  Handler handler_;
  Properties properties_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  bool ok_ = false;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
};

}  // namespace hb::shell::testing
