/*
 * Decides what a WebKit view may load. guardNavigation connects decidePolicy to the view's
 * decide-policy signal and passes the Log as user data. decidePolicy leaves response decisions to
 * WebKit and sends every navigation or new-window URI through classifyNavigation; a same-origin
 * new window is turned into a refusal. External web and mail addresses go to the system's default
 * handler only when a user gesture started them. Each log line records an address through
 * linkForLog, so only its scheme and host are kept.
 */
#include "gtkhost/navigation.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "gtkhost/asset_scheme.hpp"
#include "gtkhost/shell_log.hpp"

namespace hb::shell {

std::string linkForLog(std::string_view uri) {
  std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "(unreadable)";
  std::string out = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  out += host && *host ? std::string("://") + host : std::string(":");
  g_uri_unref(parsed);
  return out;
}

namespace {

// The scheme of a URI in lower case ("" when there is none).
std::string schemeOf(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(uri.substr(0, colon));
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// A case-sensitive prefix match on kOrigin, followed by a check on the character after it, so that
// a longer host or an added port does not pass as the same origin.
bool sameOrigin(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) return false;
  std::string_view rest = uri.substr(kOrigin.size());
  // "app://localhost.evil/" or "app://localhost:8080/" is not this origin.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Asks GIO to launch the default handler for the URI; a failure is logged with GLib's message, or
// "unknown" when none was set, and the GError is cleared.
void openInBrowser(const std::string& uri, Log& log) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    log.warn("open link failed", {{"uri", linkForLog(uri)}, {"err", error ? error->message : "unknown"}});
    g_clear_error(&error);
    return;
  }
  log.info("opened link in the browser", {{"uri", linkForLog(uri)}});
}

// Returning TRUE tells WebKit this handler has decided; FALSE for response decisions leaves them
// to WebKit's default. The cast to a navigation policy decision holds because the only other
// decision types are navigation and new-window actions.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer data) {
  auto& log = *static_cast<Log*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // default handling
  auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigationDecision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  Navigation verdict = classifyNavigation(uri);
  // No second window of the app: a same-origin "new window" is refused too.
  if (verdict == Navigation::allow && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    verdict = Navigation::refuse;
  switch (verdict) {
    case Navigation::allow:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::openExternally:
      webkit_policy_decision_ignore(decision);
      // A script-started jump to a web address is dropped and only logged; only a link the user
      // actually activated opens the browser.
      if (webkit_navigation_action_is_user_gesture(action)) {
        openInBrowser(uri, log);
      } else {
        log.warn("navigation refused", {{"uri", linkForLog(uri)}, {"reason", "not asked for by the user"}});
      }
      break;
    case Navigation::refuse:
      webkit_policy_decision_ignore(decision);
      log.warn("navigation refused", {{"uri", linkForLog(uri)}});
      break;
  }
  return TRUE;
}

}  // namespace

bool isExternalAddress(std::string_view uri) {
  std::string scheme = schemeOf(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// The checks run in order: own origin, the two about: frames, a blob: address, then external
// addresses. Anything not matched, such as file: or data:, is refused.
Navigation classifyNavigation(std::string_view uri) {
  if (sameOrigin(uri)) return Navigation::allow;
  // Frames the pages make for themselves (an empty frame, a document built in memory).
  if (uri == "about:blank" || uri == "about:srcdoc") return Navigation::allow;
  // Strips the 5 characters of "blob:" and applies the same-origin test to the rest, so only blobs
  // made by the app's own pages are allowed.
  if (uri.starts_with("blob:") && sameOrigin(uri.substr(5))) return Navigation::allow;
  if (isExternalAddress(uri)) return Navigation::openExternally;
  return Navigation::refuse;
}

void guardNavigation(WebKitWebView* view, Log& log) {
  // The Log's address is kept as the signal's user data, so the Log must outlive the view's signal
  // connection.
  g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), &log);
}

}  // namespace hb::shell
