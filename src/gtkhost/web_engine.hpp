#pragma once
// The web engine both windows share: one context serving the app's scheme, one content
// manager (the bridge's handlers and the announcement) and one set of settings. The first view
// starts the web process; the next ones are related to it and share that process.

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebView WebKitWebView;

#include <string>
#include <vector>

namespace hb::shell {

// The variables by which WebKit would serve the pages to a remote inspector.
inline constexpr const char* kInspectorVariables[] = {
    "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_PORT"};

// Removes them from the environment, which the web processes inherit, before WebKit starts:
// a variable set by whoever launched the app must not open the user's data to the network.
// Returns the names that were set.
std::vector<std::string> removeInspectorVariables();

class WebEngine {
 public:
  WebEngine();
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitUserContentManager* contentManager() const { return contentManager_; }

  // Adds a script that runs in the page's own world of every top frame at document start,
  // after the scripts added before it.
  void addPageScript(const char* source);

  // A new view (a floating reference, to be packed into a window).
  WebKitWebView* createView();

 private:
  WebKitWebContext* context_;
  WebKitUserContentManager* contentManager_;
  WebKitSettings* settings_;
  WebKitWebView* first_ = nullptr;
};

}  // namespace hb::shell
