// Journal segments: encoding, and the checks a file passes before any of it is applied.

#include "sync/segment.hpp"

#include <sodium.h>
#include <zlib.h>

#include <array>
#include <charconv>

namespace hb::sync {
namespace {

using nlohmann::json;

// Hashes with crypto_generichash at its default BYTES size and no key, then writes the digest as
// hex. sealSegment writes this value in the trailer's "blake2b" field and decodeSegment compares
// against it, so both sides must use this one function.
std::string digestHex(std::string_view bytes) {
  std::array<unsigned char, crypto_generichash_BYTES> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  // sodium_bin2hex writes two characters per byte plus a terminator, so the buffer holds 2n+1
  // characters.
  std::string hex(digest.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  hex.pop_back();  // the terminating NUL
  return hex;
}

// One line of JSON; text that is not valid UTF-8 is written with replacement characters
// rather than refused, so one odd description cannot stop the journal.
std::string line(const json& value) {
  // An indent of -1 makes dump write the whole object on one line with no newline inside it. The
  // framing of header, change lines and trailer by line ends depends on this. With ensure_ascii
  // false, non-ASCII text stays as UTF-8 rather than escapes.
  return value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Builds the failure form of Checked: no value, and a problem carrying the fault and its words.
template <typename T>
Checked<T> refused(SegmentFault fault, std::string reason) {
  return {std::nullopt, SegmentProblem{fault, std::move(reason)}};
}

// Parses without exceptions: the false argument makes invalid JSON come back as discarded.
// Anything that is not an object, such as an array or a bare number, also gives nullopt.
std::optional<json> objectOf(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A field only counts when it has the expected JSON type: a string for std::string, and an
// unsigned integer for any other T. A negative, fractional or quoted number reads as missing. For
// example, "format":-1 gives nullopt, and decodeSegment then reports that there is no segment
// header.
template <typename T>
std::optional<T> fieldOf(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return std::nullopt;
  } else {
    if (!it->is_number_unsigned()) return std::nullopt;
  }
  return it->template get<T>();
}

// The changes' lines of a segment are deflated (zlib): a change line is mostly the same keys and
// ids again, so the journal takes a fraction of the room. The header says so in "body"; a
// segment without it holds its lines as they are.
constexpr const char* kDeflated = "deflate";
// A body inflates to at most this many times the largest file of its kind: one that would give
// more is refused, not unpacked.
constexpr uint64_t kLargestInflation = 16;

// Compresses at level 6 into a buffer of compressBound size, then shrinks the buffer to the size
// compress2 reports. An empty result marks failure, and encodeSegment then writes the lines
// uncompressed.
std::string deflated(std::string_view text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(text.data()), text.size(), 6) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// Inflates in 64 KiB chunks until the stream ends. Output over `largest` stops the loop by forcing
// a non-OK status. A small body that would unpack into gigabytes is therefore refused once it
// passes the limit, at most one chunk later.
std::optional<std::string> inflated(std::string_view data, uint64_t largest) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  std::array<char, 64 * 1024> chunk{};
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = chunk.size();
    status = inflate(&z, Z_NO_FLUSH);
    // Any other status, such as a data error or input running out before the stream's end, leaves
    // the loop here.
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - z.avail_out);
    if (out.size() > largest) status = Z_MEM_ERROR;
  }
  // Success needs both the end of the deflate stream and every input byte used. Extra bytes after
  // the stream, or a stream cut short, give nullopt.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

// Public entry to the same hex digest the trailers carry.
std::string digestOf(std::string_view bytes) { return digestHex(bytes); }

// Writes the header, then either the change lines as they are or, when compression works, the
// deflated lines plus one newline. The header's "body" field is set only in the second case.
// "count" always holds the number of changes, so the decoder can check it after unpacking.
std::string encodeSegment(const Segment& segment) {
  json header{{"format", kSegmentFormat},     {"computer", segment.computer},
              {"name", segment.name},         {"number", segment.number},
              {"first", segment.first},       {"last", segment.last},
              {"count", segment.changes.size()}};
  // A plain segment writes no "kind" at all, and decodeSegment reads a missing kind as the empty
  // string.
  if (!segment.kind.empty()) header["kind"] = segment.kind;
  std::string lines;
  for (const auto& change : segment.changes) lines += line(change);
  std::string packed = deflated(lines);
  if (packed.empty()) return sealSegment(line(header) + lines);
  header["body"] = kDeflated;
  // The newline after the packed bytes keeps the body ending in a line end. The decoder's trailer
  // search needs that line end, and the decoder strips it again before inflating.
  return sealSegment(line(header) + packed + "\n");
}

std::string sealSegment(std::string body) {
  // The length and digest cover every byte of `body`, header included, so a change to any byte
  // before the trailer breaks the match.
  const std::string trailer = line(json{{"length", body.size()}, {"blake2b", digestHex(body)}});
  return body + trailer;
}

// Checks run in this order: size, the trailer's framing, length, header format, checksum, the
// header's fields against where the file was found, and only then the change lines. The first
// failure returns, so each refused file gives exactly one problem.
Checked<Segment> decodeSegment(std::string_view bytes, std::string_view computer,
                               uint64_t number, std::string_view kind, uint64_t largest) {
  constexpr auto incomplete = "the file is not complete yet";
  if (bytes.size() > largest)
    return refused<Segment>(SegmentFault::Damaged, "the file is larger than any segment");
  // A file cut off mid-copy normally does not end in a newline, so it counts as Incomplete rather
  // than Damaged.
  if (bytes.empty() || bytes.back() != '\n')
    return refused<Segment>(SegmentFault::Incomplete, incomplete);
  // The search starts at the byte before the final newline. The newline it finds is the one ending
  // the body, and everything after it is the trailer line.
  const size_t trailerStart = bytes.rfind('\n', bytes.size() - 2);
  if (trailerStart == std::string_view::npos)
    return refused<Segment>(SegmentFault::Incomplete, incomplete);
  const std::string_view body = bytes.substr(0, trailerStart + 1);
  auto trailer = objectOf(bytes.substr(body.size()));
  const auto length = trailer ? fieldOf<uint64_t>(*trailer, "length") : std::nullopt;
  const auto digest = trailer ? fieldOf<std::string>(*trailer, "blake2b") : std::nullopt;
  if (!length || !digest) return refused<Segment>(SegmentFault::Incomplete, incomplete);
  // For example, a trailer claiming 500 bytes before a 300-byte body means more is still to come,
  // so the file is Incomplete. A 600-byte body with 500 claimed has extra bytes, so it is Damaged.
  if (*length > body.size()) return refused<Segment>(SegmentFault::Incomplete, incomplete);
  if (*length < body.size())
    return refused<Segment>(SegmentFault::Damaged, "the file is longer than it says");

  const size_t headerEnd = body.find('\n');
  auto header = objectOf(body.substr(0, headerEnd));
  const auto format = header ? fieldOf<uint64_t>(*header, "format") : std::nullopt;
  if (!format) return refused<Segment>(SegmentFault::Damaged, "the file has no segment header");
  // The format is compared before the checksum. A file with a newer format is therefore reported
  // as LaterFormat even when its digest does not match.
  if (*format > static_cast<uint64_t>(kSegmentFormat))
    return refused<Segment>(SegmentFault::LaterFormat,
                            "it was written by a newer version of Hourbeacon");
  // The header's other fields are trusted only after the digest matches.
  if (digestHex(body) != *digest)
    return refused<Segment>(SegmentFault::Damaged, "its checksum does not match its content");

  Segment segment;
  const auto who = fieldOf<std::string>(*header, "computer");
  const auto which = fieldOf<uint64_t>(*header, "number");
  const auto first = fieldOf<std::string>(*header, "first");
  const auto last = fieldOf<std::string>(*header, "last");
  const auto count = fieldOf<uint64_t>(*header, "count");
  // "name" and "kind" may be missing and then read as empty, but these five fields may not.
  if (!who || !which || !first || !last || !count)
    return refused<Segment>(SegmentFault::Damaged, "the segment header is incomplete");
  // The header must agree with the folder, with the number taken from the file name and with the
  // expected kind. A file sitting in the wrong place is NotItsPlace and is not applied.
  if (*who != computer)
    return refused<Segment>(SegmentFault::NotItsPlace, "it belongs to another computer");
  if (*which != number)
    return refused<Segment>(SegmentFault::NotItsPlace, "its number differs from its name");
  segment.kind = fieldOf<std::string>(*header, "kind").value_or("");
  if (segment.kind != kind)
    return refused<Segment>(SegmentFault::NotItsPlace, "it is another kind of journal file");
  segment.computer = *who;
  segment.name = fieldOf<std::string>(*header, "name").value_or("");
  segment.number = *which;
  segment.first = *first;
  segment.last = *last;

  std::string_view lines = body.substr(headerEnd + 1);
  std::optional<std::string> unpacked;
  // A "body" value other than "deflate" is a packing this build does not know, so it is treated as
  // a newer format.
  if (auto packing = fieldOf<std::string>(*header, "body")) {
    if (*packing != kDeflated)
      return refused<Segment>(SegmentFault::LaterFormat,
                              "it was written by a newer version of Hourbeacon");
    // Without the line end that seals it.
    unpacked = inflated(lines.substr(0, lines.size() - 1), largest * kLargestInflation);
    // The unpacked size is capped at 16 times the file limit. With the default largest of 64 MiB,
    // that cap is 1 GiB.
    if (!unpacked) return refused<Segment>(SegmentFault::Damaged, "its changes cannot be unpacked");
    lines = *unpacked;
  }
  // Each change must end with its own newline. Text after the last newline, or a line that is not
  // a JSON object, makes the whole segment Damaged. An empty change section yields no changes,
  // which matches only a count of 0.
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    if (end == std::string_view::npos)
      return refused<Segment>(SegmentFault::Damaged, "a change in it cannot be read");
    auto change = objectOf(lines.substr(at, end - at));
    if (!change) return refused<Segment>(SegmentFault::Damaged, "a change in it cannot be read");
    segment.changes.push_back(std::move(*change));
    at = end + 1;
  }
  // The count check catches a body with lines lost or added before it was sealed, which the
  // checksum alone would accept.
  if (segment.changes.size() != *count)
    return refused<Segment>(SegmentFault::Damaged, "it holds another number of changes than it says");
  return {std::move(segment), std::nullopt};
}

// Pads to ten digits so that names sort as text in number order. Numbers of eleven or more digits
// are written in full.
std::string segmentFileName(uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), '0');
  return digits + ".hbj";
}

// Rejects names shorter than ten digits plus the suffix. It then requires the name to be exactly
// what segmentFileName would write. For example, "00000000042.hbj" parses to 42, but 42 is written
// as "0000000042.hbj", so the result is nullopt.
std::optional<uint64_t> segmentNumberOf(std::string_view fileName) {
  constexpr std::string_view suffix = ".hbj";
  if (fileName.size() < 10 + suffix.size() || !fileName.ends_with(suffix)) return std::nullopt;
  const std::string_view digits = fileName.substr(0, fileName.size() - suffix.size());
  uint64_t number = 0;
  // from_chars must consume every digit, so a character after a digit, as in "00000042a1.hbj",
  // fails here.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (segmentFileName(number) != fileName) return std::nullopt;  // "+1", leading signs, widths
  return number;
}

std::string checkpointFileName(uint64_t number) { return "checkpoint-" + segmentFileName(number); }

// Strips the prefix and leaves every other rule to segmentNumberOf. "checkpoint-0000000042.hbj"
// gives 42, while "checkpoint-42.hbj" gives none.
std::optional<uint64_t> checkpointNumberOf(std::string_view fileName) {
  constexpr std::string_view prefix = "checkpoint-";
  if (!fileName.starts_with(prefix)) return std::nullopt;
  return segmentNumberOf(fileName.substr(prefix.size()));
}

}  // namespace hb::sync
