// Report options, the logo rules, base64 and the logo chooser.

#include <zlib.h>

#include <algorithm>
#include <fstream>

#include "report/options.hpp"
#include "report/report_support.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// Full message texts; each case compares the whole error, so any change in wording must also be
// made here.
constexpr const char* kTitleError =
    "Report title must be single-line text of 120 characters or fewer.";
constexpr const char* kHeaderError =
    "Report header fields must be single-line text of 100 characters or fewer.";
constexpr const char* kDetailsError =
    "Payment details must be 500 characters or fewer, with at most 11 lines.";
constexpr const char* kURLError =
    "Enter a valid http:// or https:// payment link (up to 2048 characters).";
constexpr const char* kDimensionsError =
    "Logo must be at most 4 megapixels, with each side at most 4096 pixels.";

std::string lines(int n, const char* end) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + (i < n ? end : "");
  return out;
}

// Set is a plain function pointer; the lambdas capture nothing, so each converts to one.
TEST(ReportOptionRules, EachFieldKeepsItsLimitAndMessage) {
  using Set = void (*)(ReportOptions&, std::string);
  const Set title = [](ReportOptions& o, std::string v) { o.Title = std::move(v); };
  const Set brand = [](ReportOptions& o, std::string v) { o.BrandName = std::move(v); };
  const Set preparedBy = [](ReportOptions& o, std::string v) { o.PreparedBy = std::move(v); };
  const Set label = [](ReportOptions& o, std::string v) { o.PaymentLabel = std::move(v); };
  const Set details = [](ReportOptions& o, std::string v) { o.PaymentDetails = std::move(v); };
  const Set url = [](ReportOptions& o, std::string v) { o.PaymentURL = std::move(v); };
  const struct {
    const char* name;
    Set set;
    std::string value;
    std::string error;  // empty: passes
  } cases[] = {
      {"title of 120", title, repeat("a", 120), ""},
      {"title of 121", title, repeat("a", 121), kTitleError},
      {"title of 120 accented letters", title, repeat("é", 120), ""},
      {"title of 121 accented letters", title, repeat("é", 121), kTitleError},
      {"title padded to 122 with spaces", title, " " + repeat("a", 120) + "\u00a0", ""},
      {"title with a line feed", title, "Q1\nreport", kTitleError},
      {"title with a carriage return", title, "Q1\rreport", kTitleError},
      {"title with NUL", title, std::string("Q1\0x", 4), kTitleError},
      {"title not UTF-8", title, "bad \xff byte", kTitleError},
      {"brand of 100", brand, repeat("b", 100), ""},
      {"brand of 101", brand, repeat("b", 101), kHeaderError},
      {"prepared-by with a line break", preparedBy, "Ann\nLee", kHeaderError},
      {"prepared-by of 101", preparedBy, repeat("ж", 101), kHeaderError},
      {"label of 101", label, repeat("l", 101), kHeaderError},
      {"details of 11 lines", details, lines(11, "\n"), ""},
      {"details of 12 lines", details, lines(12, "\n"), kDetailsError},
      {"details of 11 CRLF lines", details, lines(11, "\r\n"), ""},
      {"details of 12 CRLF lines", details, lines(12, "\r\n"), kDetailsError},
      {"details with lone CRs", details, lines(20, "\r"), ""},
      {"details of 500", details, repeat("d", 500), ""},
      {"details of 501", details, repeat("d", 501), kDetailsError},
      {"details with NUL", details, std::string("a\0b", 3), kDetailsError},
      {"https link", url, "https://pay.example.com/inv/42?x=1#y", ""},
      {"capital scheme", url, "HTTPS://pay.example.com", ""},
      {"http with port", url, "http://localhost:8080/pay", ""},
      {"ftp link", url, "ftp://pay.example.com", kURLError},
      {"user name", url, "https://user@pay.example.com", kURLError},
      {"user and password", url, "https://user:pw@pay.example.com", kURLError},
      {"space inside", url, "https://pay.example.com/a b", kURLError},
      {"tab inside", url, "https://pay.example.com/a\tb", kURLError},
      {"no host", url, "https:///pay", kURLError},
      {"port without host", url, "https://:443/pay", kURLError},
      {"no scheme", url, "pay.example.com", kURLError},
      {"scheme without authority", url, "https:pay.example.com", kURLError},
      {"2048 bytes", url, "https://pay.example.com/" + repeat("a", 2048 - 24), ""},
      {"2049 bytes", url, "https://pay.example.com/" + repeat("a", 2049 - 24), kURLError},
  };
  // A fresh ReportOptions for each case keeps the other fields empty.
  for (const auto& c : cases) {
    ReportOptions o;
    c.set(o, c.value);
    auto got = validateReportOptions(o);
    if (c.error.empty())
      EXPECT_TRUE(got) << c.name << ": " << errorOf(got);
    else
      EXPECT_EQ(errorOf(got), c.error) << c.name;
  }
}

// A link is checked and measured as typed, then stored the way a viewer opens it. Non-ASCII text
// and characters not allowed in URLs are percent-encoded as UTF-8, and an internationalised host
// is mapped to punycode, lower case included. Escapes already valid are kept, while a lone %
// becomes %25. A second # is encoded inside the fragment. Only the scheme is lowercased in an
// ASCII host. A user name is refused, even after an internationalised host.
TEST(ReportOptionRules, PaymentLinksAreCheckedAsTypedAndKeptAsViewersOpenThem) {
  const struct {
    const char* name;
    std::string typed;
    std::string written;  // empty: refused
  } cases[] = {
      {"letters beyond ASCII in the path", "https://paypal.me/Åsa", "https://paypal.me/%C3%85sa"},
      {"an internationalised host", "https://bücher.example/pay",
       "https://xn--bcher-kva.example/pay"},
      {"a host in capitals is mapped", "https://BÜCHER.example", "https://xn--bcher-kva.example"},
      {"letters beyond ASCII in the query", "https://example.com/pay?name=Åsa",
       "https://example.com/pay?name=%C3%85sa"},
      {"a bar", "https://example.com/pay?ref=INV|2025", "https://example.com/pay?ref=INV%7C2025"},
      {"brackets", "https://example.com/pay?x=[1]", "https://example.com/pay?x=%5B1%5D"},
      {"braces", "https://example.com/pay?x={1}", "https://example.com/pay?x=%7B1%7D"},
      {"caret, back quote, quote, angle brackets", "https://example.com/a^b`c\"d<x>",
       "https://example.com/a%5Eb%60c%22d%3Cx%3E"},
      {"escapes stay, a lone percent is encoded", "https://example.com/a%20b?off=10%",
       "https://example.com/a%20b?off=10%25"},
      {"a second # belongs to the fragment", "https://example.com/pay#a#b",
       "https://example.com/pay#a%23b"},
      {"the scheme in lower case", "HTTPS://Pay.Example.com/inv", "https://Pay.Example.com/inv"},
      {"an IP literal with a port", "http://[::1]:8080/pay", "http://[::1]:8080/pay"},
      {"a port", "http://localhost:8080/pay", "http://localhost:8080/pay"},
      {"2048 bytes as typed, longer encoded", "https://e.com/" + repeat("é", (2048 - 14) / 2),
       "https://e.com/" + repeat("%C3%A9", (2048 - 14) / 2)},
      {"2049 bytes as typed", "https://e.com/" + repeat("é", (2048 - 14) / 2) + "a", ""},
      {"a control character", "https://example.com/a\x01b", ""},
      {"DEL", "https://example.com/a\x7f", ""},
      {"an internationalised host with a user name", "https://åsa@bücher.example/", ""},
      {"a user name after an internationalised host", "https://bücher.example@evil.example", ""},
      {"a port that is no number", "https://bücher.example:pay/", ""},
      {"a host with an angle bracket", "https://exa<mple.com/", ""},
      {"a host IDNA refuses", "https://xn--aä.example/", ""},
      {"no host before the port", "https://:8080/", ""},
  };
  for (const auto& c : cases) {
    ReportOptions o;
    o.PaymentURL = c.typed;
    auto got = validateReportOptions(o);
    if (c.written.empty()) {
      EXPECT_EQ(errorOf(got), kURLError) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << errorOf(got);
    // Accepted options come back in got->options with the link rewritten.
    EXPECT_EQ(got->options.PaymentURL, c.written) << c.name;
    // An empty label is filled with "Pay online" whenever a link is given.
    EXPECT_EQ(got->options.PaymentLabel, "Pay online") << c.name;
  }
}

// Fields are trimmed before their rules run: ordinary spaces, U+2003, tab and newline all go. A
// title of spaces becomes empty and passes. In payment details, CRLF becomes LF and the blank
// lines and spaces at both ends are dropped. The link's spaces are trimmed before it is checked.
TEST(ReportOptionRules, NormalisesBeforeChecking) {
  ReportOptions o;
  o.Title = "   ";
  o.BrandName = "\u2003Acme Studio ";
  o.PreparedBy = "\tAnn Lee\n";
  o.PaymentDetails = "\r\n  IBAN DE00 1234\r\nBIC ABCD\r\n\r\n";
  o.PaymentURL = " https://pay.example.com/inv ";
  auto got = must(validateReportOptions(o));
  EXPECT_EQ(got.options.Title, "");
  EXPECT_EQ(got.options.BrandName, "Acme Studio");
  EXPECT_EQ(got.options.PreparedBy, "Ann Lee");
  EXPECT_EQ(got.options.PaymentDetails, "IBAN DE00 1234\nBIC ABCD");
  EXPECT_EQ(got.options.PaymentURL, "https://pay.example.com/inv");
  EXPECT_EQ(got.options.PaymentLabel, "Pay online");
  // With no LogoBase64, the result carries no logo bytes.
  EXPECT_FALSE(got.logo.has_value());

  // A label set without a link is kept as given.
  ReportOptions labelOnly;
  labelOnly.PaymentLabel = "Pay here";
  EXPECT_EQ(must(validateReportOptions(labelOnly)).options.PaymentLabel, "Pay here");
}

// Every field breaks its rule at once, and clearing them one by one shows the order: title, then
// header fields, then link, then logo. Each call returns only the first failure.
TEST(ReportOptionRules, TheFirstBrokenRuleWins) {
  ReportOptions o;
  o.Title = repeat("t", 121);
  o.BrandName = repeat("b", 101);
  o.PaymentURL = "ftp://x";
  o.LogoBase64 = "***";
  EXPECT_EQ(errorOf(validateReportOptions(o)), kTitleError);
  o.Title.clear();
  EXPECT_EQ(errorOf(validateReportOptions(o)), kHeaderError);
  o.BrandName.clear();
  EXPECT_EQ(errorOf(validateReportOptions(o)), kURLError);
  o.PaymentURL.clear();
  EXPECT_EQ(errorOf(validateReportOptions(o)), "Logo could not be decoded.");
}

// The over-long case uses only 'A', which is valid base64, yet it is refused with the size
// message; so length is checked before decoding. Line breaks inside the text are accepted, and
// LogoBase64 is handed back exactly as given, breaks included. Text without padding and text in
// the URL-safe alphabet are refused. A GIF decodes but fails the image check.
TEST(ReportOptionRules, LogoTextIsCheckedLengthFirstThenDecodedThenAsAnImage) {
  const std::string png = makePNG(20, 10);
  const struct {
    const char* name;
    std::string base64;
    std::string error;
  } cases[] = {
      {"a PNG", base64Encode(png), ""},
      {"with line breaks", base64Encode(png).insert(8, "\r\n").insert(20, "\n"), ""},
      {"one character too long", std::string(kMaxLogoBase64 + 1, 'A'),
       "Logo must be 2 MB or smaller."},
      {"not base64", "not base64!", "Logo could not be decoded."},
      {"missing padding", "QUJD" "RA", "Logo could not be decoded."},
      {"URL-safe alphabet", "__--", "Logo could not be decoded."},
      {"a GIF", base64Encode("GIF89a\x01\x00\x01\x00"), "Choose a valid PNG or JPEG logo."},
  };
  for (const auto& c : cases) {
    ReportOptions o;
    o.LogoBase64 = c.base64;
    auto got = validateReportOptions(o);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << errorOf(got);
      // got->logo holds the decoded bytes, which must equal the original PNG.
      EXPECT_EQ(got->logo, png) << c.name;
      EXPECT_EQ(got->options.LogoBase64, c.base64) << c.name;
    } else {
      EXPECT_EQ(errorOf(got), c.error) << c.name;
    }
  }
}

// Encoding always pads to a multiple of four characters. Decoding skips CR and LF but refuses a
// missing or extra "=", characters after padding, spaces, the URL-safe characters "-" and "_", and
// an unmatched std::nullopt result for each bad text.
TEST(Base64, StandardAlphabetWithRequiredPadding) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(base64Decode("Zm8="), "fo");
  EXPECT_EQ(base64Decode("Zm\r\n8="), "fo");
  EXPECT_EQ(base64Decode("+/8="), "\xfb\xff");
  for (const char* bad : {"Zm8", "Zm8=x", "Zm 8=", "-_8=", "Z===", "Zm8==", "Zg=a"})
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
}

// Checks run in this order: byte count, format from the header, dimensions, then a full pixel
// decode. Zero bytes after the image's end count toward the size but are not read, so the file
// padded to exactly kMaxLogoBytes passes and one byte more is refused. 2000 × 2000 = 4,000,000
// pixels passes, while 2001 × 2000 = 4,002,000 does not. 4097 × 10 has few pixels, but one side is
// over 4096. The signature alone gives the no-image message, while half a PNG or JPEG gives the
// damaged message.
TEST(ReportLogoRules, SizeThenHeaderThenDimensionsThenPixels) {
  const std::string png = makePNG(64, 48);
  const std::string jpeg = makeJPEG(64, 48);
  const std::string bigJPEG = makeJPEG(400, 300);  // its scan data is most of the file
  std::string padded = png;
  padded.resize(kMaxLogoBytes, '\0');  // bytes after the image's end are not read
  std::string tooLarge = png;
  tooLarge.resize(kMaxLogoBytes + 1, '\0');
  const struct {
    const char* name;
    std::string bytes;
    std::string error;  // empty: passes with the format below
    std::string format;
  } cases[] = {
      {"PNG", png, "", "png"},
      {"JPEG", jpeg, "", "jpeg"},
      {"exactly 2 MiB", padded, "", "png"},
      {"2 MiB and one byte", tooLarge, "Logo must be 2 MB or smaller.", ""},
      {"2000 x 2000", makePNG(2000, 2000), "", "png"},
      {"2001 x 2000", makePNG(2001, 2000), kDimensionsError, ""},
      {"4097 x 10", makePNG(4097, 10), kDimensionsError, ""},
      {"JPEG 4097 x 10", makeJPEG(4097, 10), kDimensionsError, ""},
      {"GIF", std::string("GIF89a\x0a\x00\x0a\x00\x80\x00\x00", 13),
       "Choose a valid PNG or JPEG logo.", ""},
      {"empty", "", "Choose a valid PNG or JPEG logo.", ""},
      {"PNG signature alone", png.substr(0, 8), "Choose a valid PNG or JPEG logo.", ""},
      {"PNG cut short", png.substr(0, png.size() / 2), "Logo image is damaged or incomplete.", ""},
      {"JPEG cut short", bigJPEG.substr(0, bigJPEG.size() / 2), "Logo image is damaged or incomplete.",
       ""},
  };
  for (const auto& c : cases) {
    auto got = validateReportLogo(c.bytes);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << errorOf(got);
      EXPECT_EQ(got->format, c.format) << c.name;
    } else {
      EXPECT_EQ(errorOf(got), c.error) << c.name;
    }
  }
  // The width and height are read correctly from a JPEG whose scan data fills most of the file.
  auto info = must(validateReportLogo(bigJPEG));
  EXPECT_EQ(std::pair(info.width, info.height), std::pair(400, 300));
}

// prepareReportLogo returns a JPEG byte for byte but encodes a PNG again. The new PNG bytes must
// pass validateReportLogo at the same 30 by 20 size.
TEST(ReportLogoRules, PreparationKeepsAJPEGAndEncodesAPNGAgain) {
  const std::string jpeg = makeJPEG(30, 20);
  auto j = must(prepareReportLogo(jpeg));
  EXPECT_EQ(j.bytes, jpeg);
  EXPECT_EQ(j.info.format, "jpeg");

  const std::string png = makePNG(30, 20);
  auto p = must(prepareReportLogo(png));
  EXPECT_EQ(p.info.format, "png");
  EXPECT_EQ(std::pair(p.info.width, p.info.height), std::pair(30, 20));
  // A fresh encoding that reads back as the same image.
  auto again = must(validateReportLogo(p.bytes));
  EXPECT_EQ(std::pair(again.width, again.height), std::pair(30, 20));
  EXPECT_EQ(errorOf(prepareReportLogo("GIF89a")), "Choose a valid PNG or JPEG logo.");
}

// zlib data that inflates to `size` zero bytes, deflated a megabyte at a time.
std::string deflatedZeros(size_t size) {
  // Deflates a 1 MiB block of zeros repeatedly until size bytes have been fed in; only the last
  // block is passed with Z_FINISH. For example, 64 MiB means 64 rounds, the 64th finishing the
  // stream.
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  const std::vector<unsigned char> zeros(1u << 20);
  std::string out;
  std::vector<unsigned char> buf(1u << 16);
  for (size_t left = size;;) {
    const size_t n = std::min(left, zeros.size());
    left -= n;
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    // Output is drained 64 KiB at a time. A full buffer (avail_out == 0) can mean more output is
    // pending, and the final round runs until deflate reports Z_STREAM_END.
    do {
      z.next_out = buf.data();
      z.avail_out = static_cast<uInt>(buf.size());
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    // The break comes after the drain, so the finished stream is complete before deflateEnd.
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// The PNG with one more chunk right after its header (IHDR).
std::string withChunk(const std::string& png, std::string_view type, const std::string& data) {
  // Builds a chunk as PNG lays it out: a 4-byte big-endian data length, the type, the data, then a
  // big-endian CRC-32 over type and data. A wrong CRC would make the file damaged for a reason
  // unrelated to the case.
  std::string chunk;
  const auto len = static_cast<uint32_t>(data.size());
  for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>((len >> shift) & 0xFF);
  std::string body = std::string(type) + data;
  chunk += body;
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int shift : {24, 16, 8, 0}) chunk += static_cast<char>((crc >> shift) & 0xFF);
  // 8 + 4 + 4 + 13 + 4 = 33 bytes, so the chunk lands between IHDR and the image data.
  constexpr size_t kAfterIHDR = 8 + 25;  // signature, then IHDR's length, type, 13 bytes, CRC
  return png.substr(0, kAfterIHDR) + chunk + png.substr(kAfterIHDR);
}

// Each compressed chunk is tried twice: once inflating to 64 KiB, which must pass, and once to 64
// MiB, which must be refused as damaged by both checking and preparation. The bomb's compressed
// form stays under 100,000 bytes, well inside the byte limit, so it is the inflated size that
// causes the refusal.
TEST(ReportLogoRules, CompressedChunksThatInflateFarAreRefusedWithoutInflating) {
  const std::string png = makePNG(10, 10);
  // Each chunk's fields before its compressed data, as the PNG format lays them out.
  const std::string iccp("profile\0\0", 9);
  const std::string ztxt("Comment\0\0", 9);
  const std::string itxt("Comment\0\1\0\0\0", 12);
  const std::string small = deflatedZeros(64u << 10);
  const std::string bomb = deflatedZeros(64u << 20);  // 64 KiB of file, 64 MiB inflated
  ASSERT_LT(bomb.size(), 100'000u);
  const struct {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"a colour profile", withChunk(png, "iCCP", iccp + small), true},
      {"a compressed text", withChunk(png, "zTXt", ztxt + small), true},
      {"a compressed international text", withChunk(png, "iTXt", itxt + small), true},
      {"a profile inflating to 64 MiB", withChunk(png, "iCCP", iccp + bomb), false},
      {"a text inflating to 64 MiB", withChunk(png, "zTXt", ztxt + bomb), false},
      {"an international text inflating to 64 MiB", withChunk(png, "iTXt", itxt + bomb), false},
  };
  for (const auto& c : cases) {
    auto checked = validateReportLogo(c.bytes);
    auto prepared = prepareReportLogo(c.bytes);
    if (c.accepted) {
      ASSERT_TRUE(checked) << c.name << ": " << errorOf(checked);
      EXPECT_EQ(std::pair(checked->width, checked->height), std::pair(10, 10)) << c.name;
      ASSERT_TRUE(prepared) << c.name << ": " << errorOf(prepared);
      // The prepared PNG carries no iCCP chunk, since the image is encoded again.
      EXPECT_EQ(prepared->bytes.find("iCCP"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(errorOf(checked), "Logo image is damaged or incomplete.") << c.name;
      EXPECT_EQ(errorOf(prepared), "Logo image is damaged or incomplete.") << c.name;
    }
  }
}

// A CMYK JPEG passes and is kept byte for byte. Cutting its last 200 bytes makes it damaged, not a
// non-image.
TEST(ReportLogoRules, ACMYKJPEGIsTakenAndEmbeddedAsItIs) {
  const std::string cmyk = makeCMYKJPEG(40, 30);
  auto info = must(validateReportLogo(cmyk));
  EXPECT_EQ(info.format, "jpeg");
  EXPECT_EQ(std::pair(info.width, info.height), std::pair(40, 30));
  auto prepared = must(prepareReportLogo(cmyk));
  EXPECT_EQ(prepared.bytes, cmyk);
  EXPECT_EQ(errorOf(validateReportLogo(cmyk.substr(0, cmyk.size() - 200))),
            "Logo image is damaged or incomplete.");
}

// Offset of the first marker FF xx of a JPEG, searched from its start.
size_t markerAt(const std::string& jpeg, unsigned char marker) {
  // Returns the first FF xx pair anywhere in the data; throws if there is none, so a case can
  // never use an offset that was not found.
  const size_t at = jpeg.find(std::string{'\xFF', static_cast<char>(marker)});
  if (at == std::string::npos) throw std::runtime_error("marker not found");
  return at;
}

TEST(ReportLogoRules, ACutJPEGIsNoImageBeforeItsSizeAndDamagedAfter) {
  const std::string jpeg = makeJPEG(64, 48);
  const size_t sof = markerAt(jpeg, 0xC0);
  // In the baseline start-of-frame segment: a 2-byte marker, then 8 bytes (length 2, precision 1,
  // height 2, width 2, component count 1), then 3 bytes for each of three components.
  const size_t sofEnd = sof + 2 + 8 + 3 * 3;  // marker, length, size fields, three components
  const size_t sos = markerAt(jpeg, 0xDA);
  ASSERT_LT(sofEnd, sos);
  constexpr const char* kNoImage = "Choose a valid PNG or JPEG logo.";
  constexpr const char* kDamaged = "Logo image is damaged or incomplete.";
  const struct {
    const char* name;
    size_t length;
    // Until the whole frame header is present, a cut JPEG is "not an image". At sof + 9 the width
    // and height are already there, and it is still refused as not an image. From sofEnd onward,
    // every cut is reported as damaged, including a file missing only its final FF D9.
    const char* error;
  } cases[] = {
      {"the start marker alone", 3, kNoImage},
      {"in the tables before the size", sof - 10, kNoImage},
      {"just before the size header", sof, kNoImage},
      {"inside the size header, after width and height", sof + 9, kNoImage},
      {"one byte short of the size header", sofEnd - 1, kNoImage},
      {"right after the size header", sofEnd, kDamaged},
      {"in the tables after the size", sofEnd + 20, kDamaged},
      {"inside the scan header", sos + 4, kDamaged},
      {"in the scan data", sos + (jpeg.size() - sos) / 2, kDamaged},
      {"without its end marker", jpeg.size() - 2, kDamaged},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(validateReportLogo(jpeg.substr(0, c.length))), c.error) << c.name;
  EXPECT_TRUE(validateReportLogo(jpeg));
}

// Only the most recent accepted logo's decode is kept. Checking or preparing the same bytes again
// decodes nothing, and a different logo replaces the kept one. Going back to the first PNG decodes
// again. A refused logo is never kept, so each check of the cut PNG decodes once more, two in
// total.
TEST(ReportLogoRules, TheLastLogoIsDecodedOnceForAllItsPreviews) {
  const std::string first = makePNG(50, 40);
  const std::string second = makeJPEG(50, 40);
  auto decodesFor = [](auto&& step) {
    const uint64_t before = logoDecodeCount();
    step();
    return logoDecodeCount() - before;
  };
  EXPECT_EQ(decodesFor([&] { must(validateReportLogo(first)); }), 1u);
  // The previews that follow: the options' check and the preparation of each.
  EXPECT_EQ(decodesFor([&] {
              for (int i = 0; i < 3; ++i) {
                must(validateReportLogo(first));
                EXPECT_EQ(must(prepareReportLogo(first)).info.width, 50);
              }
            }),
            0u);
  EXPECT_EQ(decodesFor([&] { must(prepareReportLogo(second)); }), 1u);
  EXPECT_EQ(decodesFor([&] { must(validateReportLogo(second)); }), 0u);
  // Only the last logo is kept.
  EXPECT_EQ(decodesFor([&] { must(prepareReportLogo(first)); }), 1u);
  // A refused logo is never kept.
  const std::string cut = first.substr(0, first.size() / 2);
  EXPECT_EQ(decodesFor([&] { (void)validateReportLogo(cut); (void)validateReportLogo(cut); }), 2u);
}

// Fixture whose RecordingDesktop answers the open dialog and records its title and filters in
// lastOpen.
class LogoChooser : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    app->attachDesktop(&desktop);
  }
  RecordingDesktop desktop;
};

TEST_F(LogoChooser, ReturnsTheFileAsReadWithItsNameAndType) {
  const std::string jpeg = makeJPEG(40, 40);
  const std::string path = dir.file("brand mark.jpg");
  std::ofstream(path, std::ios::binary) << jpeg;
  desktop.dialogAnswers = {path};
  auto logo = must(app->ChooseReportLogo());
  ASSERT_TRUE(logo.has_value());
  // Name is the file's base name, space included; Base64 encodes the bytes exactly as read.
  EXPECT_EQ(logo->Name, "brand mark.jpg");
  EXPECT_EQ(logo->Base64, base64Encode(jpeg));
  EXPECT_EQ(logo->MimeType, "image/jpeg");
  // The open dialog gets one filter that lists the three accepted extensions.
  EXPECT_EQ(desktop.lastOpen.title, "Choose report logo");
  ASSERT_EQ(desktop.lastOpen.filters.size(), 1u);
  EXPECT_EQ(desktop.lastOpen.filters[0].name, "PNG or JPEG logo");
  EXPECT_EQ(desktop.lastOpen.filters[0].patterns,
            (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg"}));
}

// An empty answer and "cancelled by user" give no logo and no error, while any other "error:"
// answer passes its text through. A missing file gives open's error with the path. The GIF is
// refused by its content. /dev/zero never ends, yet the size error comes back because at most the
// limit plus one byte is read.
TEST_F(LogoChooser, CancelGivesNothingAndFailuresTheirMessage) {
  std::ofstream(dir.file("logo.gif"), std::ios::binary) << "GIF89a\x01\x00\x01\x00";
  const struct {
    std::string answer;
    std::string error;  // empty: no logo and no error
  } cases[] = {
      {"", ""},
      {"error:cancelled by user", ""},
      {"error:no display", "no display"},
      {dir.file("missing.png"), "open " + dir.file("missing.png") + ": No such file or directory"},
      {dir.file("logo.gif"), "Choose a valid PNG or JPEG logo."},
      // An endless file: only the limit and one byte are read.
      {"/dev/zero", "Logo must be 2 MB or smaller."},
  };
  for (const auto& c : cases) {
    desktop.dialogAnswers = {c.answer};
    auto got = app->ChooseReportLogo();
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.answer << ": " << errorOf(got);
      EXPECT_FALSE(got->has_value()) << c.answer;
    } else {
      EXPECT_EQ(errorOf(got), c.error) << c.answer;
    }
  }
}

}  // namespace
}  // namespace hb::test
