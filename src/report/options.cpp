#include "report/options.hpp"

#include <sodium.h>
#include <spng.h>
#include <turbojpeg.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/values.hpp"

namespace hb {

std::string base64Encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL that libsodium writes
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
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
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  auto n = countChars(text);
  return n && *n <= maxChars;
}

std::string trimmed(std::string_view text) {
  return std::string(trimSpace(text));
}

std::string range(const UriTextRangeA& r) {
  if (!r.first || !r.afterLast) return {};
  return std::string(r.first, r.afterLast);
}

}  // namespace

bool validPaymentURL(std::string_view url) {
  if (url.size() > kMaxPaymentURLBytes) return false;
  if (url.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  // Only the authority form ("scheme://host...") is a link someone can pay at.
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon, 3) != "://") return false;
  const std::string text(url);
  UriUriA uri;
  const char* errorPos = nullptr;
  if (uriParseSingleUriA(&uri, text.c_str(), &errorPos) != URI_SUCCESS) return false;
  std::unique_ptr<UriUriA, void (*)(UriUriA*)> owned(&uri, uriFreeUriMembersA);
  const std::string scheme = asciiUpper(range(uri.scheme));
  if (scheme != "HTTP" && scheme != "HTTPS") return false;
  if (uri.userInfo.first != nullptr) return false;
  return !range(uri.hostText).empty();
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
    for (size_t i = 0; i < o.PaymentDetails.size(); ++i) {
      if (o.PaymentDetails[i] == '\r' && i + 1 < o.PaymentDetails.size() &&
          o.PaymentDetails[i + 1] == '\n')
        continue;
      details += o.PaymentDetails[i];
    }
    o.PaymentDetails = trimmed(details);
  }

  if (!singleLine(o.Title, 120)) return fail(std::string(kTitleMessage));
  for (const std::string* field : {&o.BrandName, &o.PreparedBy, &o.PaymentLabel})
    if (!singleLine(*field, 100)) return fail(std::string(kHeaderMessage));

  {
    auto n = countChars(o.PaymentDetails);
    const auto lineFeeds = std::count(o.PaymentDetails.begin(), o.PaymentDetails.end(), '\n');
    if (!n || *n > 500 || lineFeeds > 10 ||
        o.PaymentDetails.find('\0') != std::string::npos)
      return fail(std::string(kDetailsMessage));
  }

  if (!o.PaymentURL.empty()) {
    if (!validPaymentURL(o.PaymentURL)) return fail(std::string(kURLMessage));
    if (o.PaymentLabel.empty()) o.PaymentLabel = "Pay online";
  }

  ValidatedReportOptions out;
  if (!o.LogoBase64.empty()) {
    if (o.LogoBase64.size() > kMaxLogoBase64) return fail(std::string(kLogoTooLarge));
    auto bytes = base64Decode(o.LogoBase64);
    if (!bytes) return fail("Logo could not be decoded.");
    HB_TRY(validateReportLogo(*bytes));
    out.logo = std::move(*bytes);
  }
  out.options = std::move(o);
  return out;
}

namespace {

constexpr std::string_view kNotAnImage = "Choose a valid PNG or JPEG logo.";
constexpr std::string_view kDimensions =
    "Logo must be at most 4 megapixels, with each side at most 4096 pixels.";
constexpr std::string_view kDamaged = "Logo image is damaged or incomplete.";

using SpngCtx = std::unique_ptr<spng_ctx, void (*)(spng_ctx*)>;
using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

bool isPNG(std::string_view b) {
  return b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}
bool isJPEG(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
         static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

SpngCtx pngReader(std::string_view bytes) {
  SpngCtx ctx(spng_ctx_new(0), spng_ctx_free);
  if (ctx) spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  return ctx;
}

bool dimensionsAllowed(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxLogoSide && h <= kMaxLogoSide && w * h <= kMaxLogoPixels;
}

// The whole PNG decoded to 8-bit RGBA; nullopt when its data is damaged.
std::optional<std::vector<unsigned char>> decodePNG(spng_ctx* ctx) {
  size_t size = 0;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  std::vector<unsigned char> pixels(size);
  if (spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
    return std::nullopt;
  return pixels;
}

bool decodesAsJPEG(std::string_view bytes, int w, int h) {
  TjHandle tj(tjInitDecompress(), tjDestroy);
  if (!tj) return false;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  // A cut-off file only warns in libjpeg; stopping on warnings makes it a failure.
  return tjDecompress2(tj.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), pixels.data(), w, 0, h, TJPF_RGB,
                       TJFLAG_STOPONWARNING) == 0;
}

}  // namespace

Result<LogoInfo> validateReportLogo(std::string_view bytes) {
  if (bytes.size() > kMaxLogoBytes) return fail(std::string(kLogoTooLarge));
  LogoInfo info;
  if (isPNG(bytes)) {
    SpngCtx ctx = pngReader(bytes);
    spng_ihdr ihdr{};
    if (!ctx || spng_get_ihdr(ctx.get(), &ihdr) != 0) return fail(std::string(kNotAnImage));
    if (!dimensionsAllowed(ihdr.width, ihdr.height)) return fail(std::string(kDimensions));
    if (!decodePNG(ctx.get())) return fail(std::string(kDamaged));
    info = {"png", static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
  } else if (isJPEG(bytes)) {
    TjHandle tj(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (!tj || tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), &w, &h, &subsamp, &colorspace) != 0)
      return fail(std::string(kNotAnImage));
    if (!dimensionsAllowed(w, h)) return fail(std::string(kDimensions));
    if (!decodesAsJPEG(bytes, w, h)) return fail(std::string(kDamaged));
    info = {"jpeg", w, h};
  } else {
    return fail(std::string(kNotAnImage));
  }
  return info;
}

Result<PreparedLogo> prepareReportLogo(std::string_view bytes) {
  auto info = HB_TRY(validateReportLogo(bytes));
  PreparedLogo out{info, {}};
  if (info.format == "jpeg") {
    out.bytes = std::string(bytes);
    return out;
  }
  SpngCtx reader = pngReader(bytes);
  auto pixels = reader ? decodePNG(reader.get()) : std::nullopt;
  if (!pixels) return fail("decode png: " + std::string(kDamaged));

  SpngCtx writer(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!writer) return fail("encode png: out of memory");
  spng_set_option(writer.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(info.width);
  ihdr.height = static_cast<uint32_t>(info.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(writer.get(), &ihdr);
  if (int err = spng_encode_image(writer.get(), pixels->data(), pixels->size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
      err != 0)
    return fail(std::string("encode png: ") + spng_strerror(err));
  size_t len = 0;
  int err = 0;
  void* png = spng_get_png_buffer(writer.get(), &len, &err);
  if (!png) return fail(std::string("encode png: ") + spng_strerror(err));
  out.bytes.assign(static_cast<const char*>(png), len);
  std::free(png);
  return out;
}

}  // namespace hb
