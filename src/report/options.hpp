#pragma once
// The user's own details on a PDF report, the rules they must pass, and the logo checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace hb {

struct ReportOptions {
  std::string PaymentDetails;
  std::string PaymentURL;
  std::string PaymentLabel;
  std::string Title;
  std::string BrandName;
  std::string PreparedBy;
  std::string LogoBase64;
};

// A chosen logo file: its name without the folder, its bytes as read in base64, its type.
struct ReportLogo {
  std::string Name;
  std::string Base64;
  std::string MimeType;
};

inline constexpr size_t kMaxLogoBytes = 2'097'152;
inline constexpr size_t kMaxLogoBase64 = 2'796'204;
inline constexpr int kMaxLogoSide = 4096;
inline constexpr int64_t kMaxLogoPixels = 4'000'000;
inline constexpr size_t kMaxPDFBytes = 33'554'432;
inline constexpr size_t kMaxPDFBase64 = 44'739'244;
inline constexpr size_t kMaxPaymentURLBytes = 2048;

inline constexpr std::string_view kLogoTooLarge = "Logo must be 2 MB or smaller.";

// Standard base64 with "=" padding; line breaks inside the text are skipped, anything else
// outside the alphabet or a wrong padding makes it undecodable.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

struct ValidatedReportOptions {
  // Trimmed and checked; PaymentURL holds the link as the PDF carries it (paymentLinkURI).
  ReportOptions options;
  std::optional<std::string> logo;  // the decoded logo bytes, when one was given
};

// Normalises the options and checks them in order; the first broken rule is the error.
Result<ValidatedReportOptions> validateReportOptions(ReportOptions options);

// Whether a payment link is an http(s) URL with a host, without user information or white
// space, of at most 2048 bytes (report/payment_link.hpp gives its encoded form).
bool validPaymentURL(std::string_view url);

struct LogoInfo {
  std::string format;  // "png" or "jpeg"
  int width = 0;
  int height = 0;
};

// Size, then header, then dimensions, and only then a full decode. A PNG whose ancillary
// chunks would inflate beyond a few megabytes is refused as damaged. Thread-safe.
Result<LogoInfo> validateReportLogo(std::string_view bytes);

struct PreparedLogo {
  LogoInfo info;
  std::string bytes;  // to embed: a JPEG as given, a PNG decoded and encoded again
};
// The checks, then the bytes to embed. The last logo checked or prepared is kept, so that
// the previews of one logo decode it once. Thread-safe.
Result<PreparedLogo> prepareReportLogo(std::string_view bytes);

// How many full decodes of logos the process has made: what the kept logo spares.
uint64_t logoDecodeCount();

}  // namespace hb
