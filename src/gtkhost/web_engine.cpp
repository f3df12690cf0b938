#include "gtkhost/web_engine.hpp"

#include <cstdlib>

#include <webkit2/webkit2.h>

#include "gtkhost/asset_scheme.hpp"

namespace hb::shell {

std::vector<std::string> removeInspectorVariables() {
  std::vector<std::string> removed;
  for (const char* name : kInspectorVariables) {
    if (std::getenv(name) == nullptr) continue;
    ::unsetenv(name);
    removed.emplace_back(name);
  }
  return removed;
}

WebEngine::WebEngine()
    : context_(webkit_web_context_new()),
      contentManager_(webkit_user_content_manager_new()),
      settings_(webkit_settings_new()) {
  registerAssetScheme(context_);
  // The pages come from memory and never navigate back and forth: no page or resource cache
  // beyond what one document needs.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Software rendering without the compositing path starts sooner and needs far less memory
  // for two small pages.
  webkit_settings_set_hardware_acceleration_policy(settings_,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings_, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings_, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings_, FALSE);
  webkit_settings_set_enable_page_cache(settings_, FALSE);
}

WebEngine::~WebEngine() {
  g_object_unref(settings_);
  g_object_unref(contentManager_);
  g_object_unref(context_);
}

void WebEngine::addPageScript(const char* source) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contentManager_, script);
  webkit_user_script_unref(script);
}

WebKitWebView* WebEngine::createView() {
  WebKitWebView* view;
  if (!first_) {
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                        "user-content-manager", contentManager_, "settings",
                                        settings_, nullptr));
    first_ = view;
  } else {
    // Shares the web process, the content manager and the settings of the first view.
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(first_));
  }
  return view;
}

}  // namespace hb::shell
