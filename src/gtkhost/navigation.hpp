#pragma once
// What a web view may load: the app's own origin only. Web links leave for the system's
// browser; everything else is refused.

#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace hb::shell {

class Log;

enum class Navigation {
  allow,           // the app's own pages
  openExternally,  // a web or mail address: the system's browser, if the user asked for it
  refuse,
};

Navigation classifyNavigation(std::string_view uri);

// True for the addresses that openURL hands to the system (http, https, mailto).
bool isExternalAddress(std::string_view uri);

// What the log keeps of an address: its scheme and host ("https://example.com", "mailto:"),
// never the path, query or user part that may carry the user's data; "(unreadable)" when it
// does not parse.
std::string linkForLog(std::string_view uri);

// Decides the view's navigations and new-window requests by classifyNavigation; refusals are
// logged.
void guardNavigation(WebKitWebView* view, Log& log);

}  // namespace hb::shell
