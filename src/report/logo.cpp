// The logo checks and preparation, and the last prepared logo kept for the next preview.

#include <spng.h>
#include <turbojpeg.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "report/jpeg_header.hpp"
#include "report/options.hpp"

namespace hb {

namespace {

constexpr std::string_view kNotAnImage = "Choose a valid PNG or JPEG logo.";
constexpr std::string_view kDimensions =
    "Logo must be at most 4 megapixels, with each side at most 4096 pixels.";
constexpr std::string_view kDamaged = "Logo image is damaged or incomplete.";

// libspng keeps the ancillary chunks it meets while decoding and inflates the compressed ones
// (iCCP, zTXt, iTXt), by default without a limit: a 1 MB file can hold a profile that inflates
// to a gigabyte. The logo uses none of them. One chunk may hold at most kMaxPNGChunkBytes and
// all of them together kMaxPNGChunkCache, far more than any colour profile or text in real
// files; a file beyond that stops the decoder, which refuses it as damaged.
constexpr size_t kMaxPNGChunkBytes = 4u << 20;
constexpr size_t kMaxPNGChunkCache = 8u << 20;

std::atomic<uint64_t> fullDecodes = 0;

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
  if (!ctx) return ctx;
  spng_set_chunk_limits(ctx.get(), kMaxPNGChunkBytes, kMaxPNGChunkCache);
  spng_set_option(ctx.get(), SPNG_KEEP_UNKNOWN_CHUNKS, 0);
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  return ctx;
}

bool dimensionsAllowed(int64_t w, int64_t h) {
  return w >= 1 && h >= 1 && w <= kMaxLogoSide && h <= kMaxLogoSide && w * h <= kMaxLogoPixels;
}

// The whole PNG decoded to 8-bit RGBA; nullopt when its data is damaged.
std::optional<std::vector<unsigned char>> decodePNG(spng_ctx* ctx) {
  ++fullDecodes;
  size_t size = 0;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) != 0) return std::nullopt;
  std::vector<unsigned char> pixels(size);
  if (spng_decode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
    return std::nullopt;
  return pixels;
}

bool decodesAsJPEG(std::string_view bytes, int w, int h) {
  ++fullDecodes;
  TjHandle tj(tjInitDecompress(), tjDestroy);
  if (!tj) return false;
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), src, bytes.size(), &width, &height, &subsamp, &colorspace) != 0)
    return false;
  // libjpeg cannot turn CMYK into RGB; such a file is decoded as it is, four bytes a pixel.
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  const TJPF format = cmyk ? TJPF_CMYK : TJPF_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) *
                                    static_cast<size_t>(tjPixelSize[format]));
  // A cut-off file only warns in libjpeg; stopping on warnings makes it a failure.
  return tjDecompress2(tj.get(), src, bytes.size(), pixels.data(), w, 0, h, format,
                       TJFLAG_STOPONWARNING) == 0;
}

// A logo that passed the checks: its facts and, for a PNG, its pixels.
struct CheckedLogo {
  LogoInfo info;
  std::vector<unsigned char> rgba;
};

// The logo checks in their order: size, header, dimensions, and only then the full decode.
Result<CheckedLogo> checkLogo(std::string_view bytes) {
  if (bytes.size() > kMaxLogoBytes) return fail(ErrorKind::Invalid, std::string(kLogoTooLarge));
  CheckedLogo out;
  if (isPNG(bytes)) {
    SpngCtx ctx = pngReader(bytes);
    spng_ihdr ihdr{};
    if (!ctx || spng_get_ihdr(ctx.get(), &ihdr) != 0)
      return fail(ErrorKind::Invalid, std::string(kNotAnImage));
    if (!dimensionsAllowed(ihdr.width, ihdr.height))
      return fail(ErrorKind::Invalid, std::string(kDimensions));
    auto pixels = decodePNG(ctx.get());
    if (!pixels) return fail(ErrorKind::Invalid, std::string(kDamaged));
    out.info = {"png", static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
    out.rgba = std::move(*pixels);
  } else if (isJPEG(bytes)) {
    auto size = readJpegSize(bytes);
    if (!size) return fail(ErrorKind::Invalid, std::string(kNotAnImage));
    if (!dimensionsAllowed(size->width, size->height))
      return fail(ErrorKind::Invalid, std::string(kDimensions));
    if (!decodesAsJPEG(bytes, size->width, size->height))
      return fail(ErrorKind::Invalid, std::string(kDamaged));
    out.info = {"jpeg", size->width, size->height};
  } else {
    return fail(ErrorKind::Invalid, std::string(kNotAnImage));
  }
  return out;
}

Result<std::string> encodePNG(const LogoInfo& info, std::vector<unsigned char>& rgba) {
  SpngCtx writer(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!writer) return fail(ErrorKind::Internal, "encode png: out of memory");
  spng_set_option(writer.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(info.width);
  ihdr.height = static_cast<uint32_t>(info.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(writer.get(), &ihdr);
  if (int err = spng_encode_image(writer.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
      err != 0)
    return fail(ErrorKind::Internal, std::string("encode png: ") + spng_strerror(err));
  size_t len = 0;
  int err = 0;
  void* png = spng_get_png_buffer(writer.get(), &len, &err);
  if (!png) return fail(ErrorKind::Internal, std::string("encode png: ") + spng_strerror(err));
  std::string out(static_cast<const char*>(png), len);
  std::free(png);
  return out;
}

// What to embed for a checked logo: a JPEG as given, a PNG encoded again from its pixels.
Result<PreparedLogo> prepareChecked(std::string_view bytes, CheckedLogo& checked) {
  PreparedLogo out{checked.info, {}};
  if (checked.info.format == "jpeg")
    out.bytes = std::string(bytes);
  else
    out.bytes = HB_TRY(encodePNG(checked.info, checked.rgba));
  return out;
}

// The last logo prepared, with the bytes it was prepared from. The reports dialog sends the
// same logo with every preview; decoding and encoding it again would cost more than the rest
// of a report.
struct LastLogo {
  std::string source;
  PreparedLogo prepared;
};

class LogoCache {
 public:
  std::shared_ptr<const LastLogo> find(std::string_view bytes) {
    std::lock_guard lock(mu_);
    return last_ && last_->source == bytes ? last_ : nullptr;
  }
  void keep(std::string_view bytes, PreparedLogo prepared) {
    auto entry = std::make_shared<const LastLogo>(LastLogo{std::string(bytes), std::move(prepared)});
    std::lock_guard lock(mu_);
    last_ = std::move(entry);
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const LastLogo> last_;
};

LogoCache& logoCache() {
  static LogoCache cache;
  return cache;
}

}  // namespace

Result<LogoInfo> validateReportLogo(std::string_view bytes) {
  if (bytes.size() > kMaxLogoBytes) return fail(ErrorKind::Invalid, std::string(kLogoTooLarge));
  if (auto known = logoCache().find(bytes)) return known->prepared.info;
  auto checked = HB_TRY(checkLogo(bytes));
  // Preparing now, from the pixels just decoded, spares the preview that follows a decode. A
  // failure to encode is not the check's: preparing reports it.
  if (auto prepared = prepareChecked(bytes, checked)) logoCache().keep(bytes, std::move(*prepared));
  return checked.info;
}

Result<PreparedLogo> prepareReportLogo(std::string_view bytes) {
  if (bytes.size() > kMaxLogoBytes) return fail(ErrorKind::Invalid, std::string(kLogoTooLarge));
  if (auto known = logoCache().find(bytes)) return known->prepared;
  auto checked = HB_TRY(checkLogo(bytes));
  auto prepared = HB_TRY(prepareChecked(bytes, checked));
  logoCache().keep(bytes, prepared);
  return prepared;
}

uint64_t logoDecodeCount() {
  return fullDecodes.load();
}

}  // namespace hb
