// The logo checks: any bytes are refused with a message or accepted as a PNG or JPEG within
// the size limits, and an accepted logo prepares into bytes that pass the same checks with the
// same format and dimensions.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/options.hpp"

namespace {

[[noreturn]] void failed(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool withinLimits(const hb::LogoInfo& info) {
  return (info.format == "png" || info.format == "jpeg") && info.width > 0 && info.height > 0 &&
         info.width <= hb::kMaxLogoSide && info.height <= hb::kMaxLogoSide &&
         int64_t(info.width) * info.height <= hb::kMaxLogoPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto info = hb::validateReportLogo(bytes);
  auto prepared = hb::prepareReportLogo(bytes);
  if (!info) {
    if (info.error().message.empty()) failed("validateReportLogo: a refusal without a text");
    if (prepared) failed("prepareReportLogo accepted what validateReportLogo refused");
    return 0;
  }
  if (!withinLimits(*info)) failed("an accepted logo outside the limits");
  if (!prepared) {
    if (prepared.error().message.empty()) failed("prepareReportLogo: a refusal without a text");
    return 0;
  }
  if (prepared->info.format != info->format || prepared->info.width != info->width ||
      prepared->info.height != info->height)
    failed("prepareReportLogo reports another image");
  auto again = hb::validateReportLogo(prepared->bytes);
  if (!again || again->format != info->format || again->width != info->width ||
      again->height != info->height)
    failed("the prepared logo does not pass the checks as the same image");
  return 0;
}
