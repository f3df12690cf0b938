#include "report/payment_link.hpp"

#include <idn2.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>

#include "core/utf8.hpp"
#include "report/options.hpp"

namespace hb {

namespace {

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters a path, query or fragment carries as they are (RFC 3986: unreserved, sub-delims,
// ":", "@", "/" and "?").
bool keptAsIs(unsigned char c) {
  if (isAlnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/': case '?':
      return true;
    default:
      return false;
  }
}

// Path, query and fragment with every other byte percent-encoded; only the first "#" starts
// the fragment, a later one is a character of it.
std::string encodeTail(std::string_view tail) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(tail.size());
  bool inFragment = false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const auto c = static_cast<unsigned char>(tail[i]);
    const bool escape = c == '%' && i + 2 < tail.size() && isHex(tail[i + 1]) &&
                        isHex(tail[i + 2]);
    if (keptAsIs(c) || escape || (c == '#' && !inFragment)) {
      inFragment = inFragment || c == '#';
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The host as a URI carries it: ASCII names as typed (RFC 3986 checks them below), others
// through IDNA; nothing when IDNA refuses the name.
std::optional<std::string> asciiHost(std::string_view host) {
  bool ascii = true;
  for (char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(host);
  const std::string text(host);
  char* out = nullptr;
  if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(text.c_str()),
                     reinterpret_cast<uint8_t**>(&out), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) !=
      IDN2_OK)
    return std::nullopt;
  std::unique_ptr<char, void (*)(void*)> owned(out, idn2_free);
  return std::string(out);
}

// Whether the text parses as an RFC 3986 URI with a host and no user information.
bool parsesWithHost(const std::string& uri) {
  UriUriA parsed;
  const char* errorPos = nullptr;
  if (uriParseSingleUriA(&parsed, uri.c_str(), &errorPos) != URI_SUCCESS) return false;
  std::unique_ptr<UriUriA, void (*)(UriUriA*)> owned(&parsed, uriFreeUriMembersA);
  const bool hasHost = parsed.hostText.first && parsed.hostText.afterLast &&
                       parsed.hostText.afterLast != parsed.hostText.first;
  return hasHost && parsed.userInfo.first == nullptr;
}

}  // namespace

std::optional<std::string> paymentLinkURI(std::string_view link) {
  if (link.size() > kMaxPaymentURLBytes) return std::nullopt;
  // No space, tab, carriage return or line feed; nor any other control character, which no
  // link can carry either.
  for (char c : link)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;

  // Only the authority form ("scheme://host...") is a link someone can pay at.
  const size_t colon = link.find(':');
  if (colon == std::string_view::npos || link.substr(colon, 3) != "://") return std::nullopt;
  const std::string scheme = asciiUpper(link.substr(0, colon));
  if (scheme != "HTTP" && scheme != "HTTPS") return std::nullopt;

  const std::string_view rest = link.substr(colon + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // user information

  // The port follows the last ":", unless that one is inside an IP literal's brackets.
  size_t hostEnd = authority.size();
  if (const size_t portColon = authority.rfind(':');
      portColon != std::string_view::npos &&
      (authority.find(']') == std::string_view::npos || portColon > authority.rfind(']')))
    hostEnd = portColon;
  const std::string_view host = authority.substr(0, hostEnd);
  if (host.empty()) return std::nullopt;
  auto encodedHost = asciiHost(host);
  if (!encodedHost) return std::nullopt;

  std::string uri = scheme == "HTTP" ? "http://" : "https://";
  uri += *encodedHost;
  uri += authority.substr(hostEnd);
  uri += encodeTail(rest.substr(authorityEnd));
  if (!parsesWithHost(uri)) return std::nullopt;
  return uri;
}

}  // namespace hb
