#pragma once
// Journal segments: the files one computer writes into its own sub-folder of the sync folder,
// each holding a run of its changes. A segment is written whole and never changed; it carries
// its own length and checksum, so that a file a sync engine copied only in part, or one that
// was edited, truncated or swapped for another, is recognised and never applied.
//
// The text form, UTF-8, one JSON object per line:
//   {"format":1,"computer":ID,"name":NAME,"number":N,"first":STAMP,"last":STAMP,"count":K}
//   K change lines, each one JSON object
//   {"length":L,"blake2b":HEX}
// L is the number of bytes before the last line, and HEX their BLAKE2b-256 digest.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace hb::sync {

// The newest segment format this build reads and writes.
inline constexpr int kSegmentFormat = 1;
// A larger file is not read: no computer writes one (the writer splits long runs).
inline constexpr uint64_t kLargestSegment = 64ull << 20;
// A checkpoint holds a computer's whole state, so it may be larger than any run of changes.
inline constexpr uint64_t kLargestCheckpoint = 1ull << 30;

// The other files a computer writes beside its segments, in the same sealed form: a checkpoint
// (every record at its winning change, written after segment `number`) and the cursors (how far
// it has read each other computer's journal; one line per computer). The header's "kind" tells
// them apart; a plain segment has none.
inline constexpr const char* kCheckpointKind = "checkpoint";
inline constexpr const char* kCursorsKind = "cursors";

struct Segment {
  std::string computer;
  std::string name;  // the computer's name as its user gave it, when it wrote the segment
  uint64_t number = 0;
  std::string first;  // the least and the greatest stamp of its changes
  std::string last;
  std::vector<nlohmann::json> changes;
  std::string kind;  // empty for a segment, else kCheckpointKind or kCursorsKind
};

// Why a segment was not taken. Every kind leaves the file alone; all but LaterFormat may mend
// themselves once the sync engine has finished copying, so those are read again later.
enum class SegmentFault {
  Incomplete,    // shorter than its trailer says, or no trailer yet
  Damaged,       // the checksum or the layout does not hold
  LaterFormat,   // written by a newer build
  NotItsPlace,   // another computer's segment, or another number than its name
};

struct SegmentProblem {
  SegmentFault fault;
  std::string reason;  // in words, for the sync card
};

template <typename T>
struct Checked {
  std::optional<T> value;
  std::optional<SegmentProblem> problem;
};

// The BLAKE2b-256 digest of some bytes, in hex (what a trailer carries for its body).
std::string digestOf(std::string_view bytes);

// The bytes of a segment holding `changes` in order; `first` and `last` are their stamps.
std::string encodeSegment(const Segment& segment);
// Header and change lines followed by their trailer (what encodeSegment ends with).
std::string sealSegment(std::string body);

// Reads the bytes of a file found as segment `number` in computer `computer`'s folder.
// A file of another kind than `kind` is refused, as is one larger than `largest`.
Checked<Segment> decodeSegment(std::string_view bytes, std::string_view computer,
                               uint64_t number, std::string_view kind = {},
                               uint64_t largest = kLargestSegment);

// "0000000042.hbj" for 42; the file name gives the number back, and names of any other form
// (a sync engine's temporaries, copies, notes) give none.
std::string segmentFileName(uint64_t number);
std::optional<uint64_t> segmentNumberOf(std::string_view fileName);
// "checkpoint-0000000042.hbj" for a checkpoint written after segment 42, and back.
std::string checkpointFileName(uint64_t number);
std::optional<uint64_t> checkpointNumberOf(std::string_view fileName);
// The file holding a computer's cursors.
inline constexpr const char* kCursorsFileName = "cursors.hbj";

}  // namespace hb::sync
