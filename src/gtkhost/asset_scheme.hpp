#pragma once
// The app's own origin, app://localhost/: the embedded pages served from memory to both
// windows, with their content types and a strict Content-Security-Policy.

#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace hb::shell {

inline constexpr std::string_view kScheme = "app";
inline constexpr std::string_view kOrigin = "app://localhost";

// Only the embedded files: no inline scripts, no remote origins. The pages' components set
// inline styles, hence 'unsafe-inline' for styles alone.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; img-src 'self' data: blob:; worker-src 'self' blob:; "
    "connect-src 'self' data: blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct AssetResponse {
  int status = 200;
  std::string_view reason = "OK";
  std::string_view contentType;
  std::string_view body;  // static: the embedded bytes or a built-in text
};

// The answer to a request for host and path (the path without its query). The embedded pages
// when there are any, otherwise the built-in placeholder page; 404 for anything else.
AssetResponse serveAsset(std::string_view host, std::string_view path);

// Registers the scheme with the context and marks it secure.
void registerAssetScheme(WebKitWebContext* context);

}  // namespace hb::shell
