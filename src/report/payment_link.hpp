#pragma once
// The payment link: the rules a typed link must pass, and the form a PDF viewer can open.

#include <optional>
#include <string>
#include <string_view>

namespace hb {

// When the link is an http or https URL with a host, without user information or white space
// and of at most 2048 bytes: the link as written into the PDF. That form is ASCII: the scheme
// in lower case, an internationalised host name in punycode (IDNA 2008 with the UTS #46
// mapping), and every byte of the path, query and fragment that a URI may not carry as it is
// percent-encoded (UTF-8 as typed; "%" followed by two hex digits stays an escape). Typed
// text such as "https://paypal.me/Åsa", "?ref=INV|2025" or "?x=[1]" passes; what is refused
// is what no encoding turns into a link.
std::optional<std::string> paymentLinkURI(std::string_view link);

}  // namespace hb
