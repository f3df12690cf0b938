/*
 * Turns the user's report options into checked ones and supplies the base64 helpers the logo
 * needs. validateReportOptions first trims every field and collapses CRLF in the payment details.
 * It then checks the title, the single-line header fields, the details, the payment link and last
 * the logo, and returns the first failure under its field's key. A given logo is size-checked as
 * base64 text, decoded and passed to validateReportLogo; the decoded bytes travel with the options
 * in ValidatedReportOptions.
 */
#include "report/options.hpp"

#include <sodium.h>

#include <algorithm>
#include <utility>

#include "core/utf8.hpp"
#include "report/payment_link.hpp"

namespace hb {

std::string base64Encode(std::string_view bytes) {
  // The length libsodium reports includes its terminating NUL: 3 bytes give a 5-byte buffer, 4
  // characters plus the NUL.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL that libsodium writes
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // An upper bound on the decoded size: every 4 characters give at most 3 bytes, and the extra 3
  // cover a trailing partial group. 8 characters get 9 bytes of room and decode to at most 6.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // The "\r\n" argument makes libsodium skip line breaks inside the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // libsodium stops at the first character it cannot use; all of the text must be used.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

namespace {

constexpr std::string_view kTitleMessage =
    "Report title must be single-line text of 120 characters or fewer.";
constexpr std::string_view kHeaderMessage =
    "Report header fields must be single-line text of 100 characters or fewer.";
constexpr std::string_view kDetailsMessage =
    "Payment details must be 500 characters or fewer, with at most 11 lines.";
constexpr std::string_view kURLMessage =
    "Enter a valid http:// or https:// payment link (up to 2048 characters).";

// Code points of valid UTF-8 text, or nullopt when the text is not valid UTF-8.
std::optional<size_t> countChars(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text, i);
    if (!c.valid) return std::nullopt;
    i += c.len;
    ++n;
  }
  return n;
}

bool singleLine(std::string_view text, size_t maxChars) {
  // The view is built with length 3 so that it holds the NUL; the literal alone would end before
  // it.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  // Counts code points, not bytes: "é" is two bytes but one character. Invalid UTF-8 fails the
  // check.
  auto n = countChars(text);
  return n && *n <= maxChars;
}

std::string trimmed(std::string_view text) {
  return std::string(trimSpace(text));
}

}  // namespace

bool validPaymentURL(std::string_view url) {
  return paymentLinkURI(url).has_value();
}

Result<ValidatedReportOptions> validateReportOptions(ReportOptions o) {
  o.Title = trimmed(o.Title);
  o.BrandName = trimmed(o.BrandName);
  o.PreparedBy = trimmed(o.PreparedBy);
  o.PaymentURL = trimmed(o.PaymentURL);
  o.PaymentLabel = trimmed(o.PaymentLabel);
  {
    std::string details;
    details.reserve(o.PaymentDetails.size());
    // Drops each CR that comes right before an LF, so "a\r\nb" becomes "a\nb" and a Windows line
    // break counts as one line feed below; trimming comes after.
    for (size_t i = 0; i < o.PaymentDetails.size(); ++i) {
      if (o.PaymentDetails[i] == '\r' && i + 1 < o.PaymentDetails.size() &&
          o.PaymentDetails[i + 1] == '\n')
        continue;
      details += o.PaymentDetails[i];
    }
    o.PaymentDetails = trimmed(details);
  }

  if (!singleLine(o.Title, 120))
    return fail(ErrorKind::Invalid, "title", std::string(kTitleMessage));
  for (const auto& [text, key] :
       {std::pair{&o.BrandName, "brandName"}, std::pair{&o.PreparedBy, "preparedBy"},
        std::pair{&o.PaymentLabel, "paymentLabel"}})
    if (!singleLine(*text, 100)) return fail(ErrorKind::Invalid, key, std::string(kHeaderMessage));

  {
    auto n = countChars(o.PaymentDetails);
    // At most 10 line feeds allows at most 11 lines.
    const auto lineFeeds = std::count(o.PaymentDetails.begin(), o.PaymentDetails.end(), '\n');
    if (!n || *n > 500 || lineFeeds > 10 ||
        o.PaymentDetails.find('\0') != std::string::npos)
      return fail(ErrorKind::Invalid, "paymentDetails", std::string(kDetailsMessage));
  }

  if (!o.PaymentURL.empty()) {
    auto uri = paymentLinkURI(o.PaymentURL);
    if (!uri) return fail(ErrorKind::Invalid, "paymentUrl", std::string(kURLMessage));
    // The options keep the form paymentLinkURI returns, not the typed text; the label gets its
    // default only when there is a link.
    o.PaymentURL = std::move(*uri);
    if (o.PaymentLabel.empty()) o.PaymentLabel = "Pay online";
  }

  ValidatedReportOptions out;
  if (!o.LogoBase64.empty()) {
    // Checked before decoding: 2,796,204 is the padded base64 length of kMaxLogoBytes, 4 ×
    // ceil(2,097,152 / 3).
    if (o.LogoBase64.size() > kMaxLogoBase64)
      return fail(ErrorKind::Invalid, "logoBase64", std::string(kLogoTooLarge));
    auto bytes = base64Decode(o.LogoBase64);
    if (!bytes) return fail(ErrorKind::Invalid, "logoBase64", "Logo could not be decoded.");
    // The logo check's own error kind and message are kept but filed under the logoBase64 key.
    if (auto logo = validateReportLogo(*bytes); !logo)
      return fail(logo.error().kind, "logoBase64", std::move(logo.error().message));
    out.logo = std::move(*bytes);
  }
  out.options = std::move(o);
  return out;
}

}  // namespace hb
