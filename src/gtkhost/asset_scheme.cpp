#include "gtkhost/asset_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "assets/assets.hpp"
#include "gtkhost/placeholder_page.hpp"

namespace hb::shell {

namespace {

constexpr std::string_view kNotFound = "Not found\n";

// The presence of /index.html alone decides the mode. Without it, every path is looked up in the
// placeholder files.
bool pagesEmbedded() {
  return assets::find("/index.html") != nullptr;
}

AssetResponse notFound() {
  return {404, "Not Found", "text/plain; charset=utf-8", kNotFound};
}

void handleRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The request's path carries no host, so the full URI is parsed just for it. An unparsable URI
  // gives an empty host and therefore a 404.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse answer = serveAsset(host ? host : "", path ? path : "");
  if (parsed) g_uri_unref(parsed);

  // The bytes are static (embedded or built in): the stream reads them without a copy.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(answer.body.data(), answer.body.size(), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  // The reason is a string_view and may not be NUL-terminated, so a temporary std::string supplies
  // the C string.
  webkit_uri_scheme_response_set_status(response, answer.status,
                                        std::string(answer.reason).c_str());
  std::string contentType(answer.contentType);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Referrer-Policy", "no-referrer");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

AssetResponse serveAsset(std::string_view host, std::string_view path) {
  if (host != "localhost") return notFound();
  if (pagesEmbedded()) {
    const assets::File* file = assets::find(path);
    if (!file) return notFound();
    // The content type comes from the stored file's path, not from the requested path.
    return {200, "OK", assets::mimeType(file->path), file->data};
  }
  const placeholder::File* file = placeholder::find(path);
  if (!file) return notFound();
  return {200, "OK", file->contentType, file->body};
}

void registerAssetScheme(WebKitWebContext* context) {
  std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &handleRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace hb::shell
