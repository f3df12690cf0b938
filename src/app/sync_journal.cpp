// This computer's own journal beyond writing segments: checkpoints, cursors, the removal of
// segments nobody needs any more, and the check that no other computer writes under its id.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/sync_steps.hpp"
#include "core/ids.hpp"
#include "store/change_queries.hpp"
#include "store/sync_journal_queries.hpp"
#include "sync/journal_folder.hpp"

namespace hb::syncstep {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string subFolder(const std::string& folder, const std::string& computer) {
  return (fs::path(folder) / computer).string();
}

// How far `computer` says it has read each other computer's journal; empty when it has not
// said so yet (or its file is still being copied).
std::map<std::string, uint64_t> cursorsOf(const std::string& folder, const std::string& computer) {
  std::map<std::string, uint64_t> cursors;
  const std::string theirs = subFolder(folder, computer);
  auto bytes = sync::readJournalFile(theirs, sync::kCursorsFileName, sync::kLargestSegment);
  if (!bytes) return cursors;
  auto decoded = sync::decodeSegment(*bytes, computer, 0, sync::kCursorsKind);
  if (!decoded.value) return cursors;
  for (const auto& line : decoded.value->changes) {
    auto who = line.find("computer");
    auto applied = line.find("applied");
    if (who != line.end() && who->is_string() && applied != line.end() &&
        applied->is_number_unsigned())
      cursors[who->get<std::string>()] = applied->get<uint64_t>();
  }
  return cursors;
}

Status writeCheckpoint(Session& s, const std::string& mine, const std::string& me,
                       const std::string& deviceName, uint64_t number, int64_t writtenSeq) {
  // Read as one state: no write lands between the records' reads.
  std::vector<store::JournalChange> changes;
  {
    auto tx = HB_TRY(s.begin());
    changes = HB_TRY(store::readCheckpointChanges(s));
    HB_TRY(tx.commit());
  }
  sync::Segment checkpoint{me, deviceName, number, {}, {}, {}, sync::kCheckpointKind};
  checkpoint.changes.reserve(changes.size());
  for (const auto& c : changes) {
    if (checkpoint.first.empty() || c.stamp < checkpoint.first) checkpoint.first = c.stamp;
    if (c.stamp > checkpoint.last) checkpoint.last = c.stamp;
    checkpoint.changes.push_back(journalLine(c));
  }
  // A checkpoint of this number written before a crash covers no more than this one: replaced.
  HB_TRY(sync::writeJournalFile(mine, sync::checkpointFileName(number),
                                sync::encodeSegment(checkpoint), true));
  HB_TRY(store::noteCheckpointWritten(s, number, writtenSeq, static_cast<int64_t>(changes.size())));
  return sync::removeCheckpointsBelow(mine, number);
}

Status writeCursors(Session& s, const std::string& mine, const std::string& me,
                    const std::string& deviceName) {
  sync::Segment cursors{me, deviceName, 0, {}, {}, {}, sync::kCursorsKind};
  for (const auto& peer : HB_TRY(store::readSyncPeers(s)))
    if (peer.appliedSegment > 0 && peer.computerId != me)
      cursors.changes.push_back(
          json{{"computer", peer.computerId}, {"applied", peer.appliedSegment}});
  const std::string bytes = sync::encodeSegment(cursors);
  // Written again only when they moved, so that the sync engine has nothing to carry.
  auto there = sync::readJournalFile(mine, sync::kCursorsFileName, sync::kLargestSegment);
  if (there && *there == bytes) return {};
  return sync::writeJournalFile(mine, sync::kCursorsFileName, bytes, true);
}

// Segments up to the newest checkpoint that every computer known here has read.
Status removeReadSegments(Session& s, const std::string& folder, const std::string& me,
                          uint64_t checkpoint) {
  if (checkpoint == 0) return {};
  std::set<std::string> known;
  for (const auto& computer : HB_TRY(sync::listComputers(folder)))
    if (computer != me) known.insert(computer);
  for (const auto& peer : HB_TRY(store::readSyncPeers(s)))
    if (peer.computerId != me) known.insert(peer.computerId);
  uint64_t floor = checkpoint;
  for (const auto& computer : known) {
    auto cursors = cursorsOf(folder, computer);
    auto it = cursors.find(me);
    floor = std::min(floor, it == cursors.end() ? 0 : it->second);
    if (floor == 0) return {};
  }
  return sync::removeSegmentsBelow(subFolder(folder, me), floor + 1);
}

}  // namespace

Result<std::string> claimOwnJournal(Session& s, const std::string& folder, Instant now) {
  auto settings = HB_TRY(store::readSyncSettings(s));
  auto journal = HB_TRY(store::readSyncJournal(s));
  const std::string me = HB_TRY(store::readComputerId(s));
  const std::string mine = subFolder(folder, me);
  auto numbers = sync::listSegments(mine);
  if (!numbers) return std::string();
  // What a write stopped before its rename left: never a journal file, and never read.
  (void)sync::removeTemporaries(mine);
  bool foreign = false;
  int64_t afterSeq = settings.writtenSeq;
  for (uint64_t n : *numbers) {
    if (n < settings.nextSegment) continue;
    if (n > settings.nextSegment) {
      foreign = true;
      break;
    }
    // The next number written by this computer before it could note so (it stopped right
    // after) holds its own next changes; anything else there is another computer's.
    auto bytes = sync::readSegmentFile(mine, n);
    auto decoded = bytes ? sync::decodeSegment(*bytes, me, n) : sync::Checked<sync::Segment>{};
    if (!decoded.value) continue;  // still being copied: looked at again on the next run
    auto pending = HB_TRY(store::readUnjournaledChanges(
        s, settings.writtenSeq, static_cast<int>(decoded.value->changes.size()) + 1));
    // Compared whole: two computers holding one id may well have stamped alike.
    bool same = pending.size() == decoded.value->changes.size();
    for (size_t i = 0; same && i < pending.size(); ++i)
      same = journalLine(pending[i]) == decoded.value->changes[i];
    foreign = !same;
  }
  if (!foreign && journal.lastNumber > 0 && journal.lastNumber + 1 == settings.nextSegment &&
      !journal.lastDigest.empty()) {
    // Its last segment replaced by other bytes: the sync engine kept another computer's
    // version of the same number. What this computer wrote there is written again.
    auto bytes = sync::readSegmentFile(mine, journal.lastNumber);
    if (bytes && sync::digestOf(*bytes) != journal.lastDigest) {
      foreign = true;
      afterSeq = journal.lastBeforeSeq;
    }
  }
  if (!foreign) return std::string();
  const std::string fresh = HB_TRY(newID());
  auto tx = HB_TRY(s.begin());
  HB_TRY(store::takeComputerId(s, fresh, afterSeq, stampWallMs(now)));
  HB_TRY(tx.commit());
  return fmt::format(
      "Another computer was writing under this computer's id {} (its data folder was probably "
      "copied from this one). This computer now syncs under the new id {}.",
      me, fresh);
}

Status tendOwnJournal(Session& s, const std::string& folder, const std::string& deviceName,
                      uint64_t segmentsPerCheckpoint) {
  auto settings = HB_TRY(store::readSyncSettings(s));
  auto journal = HB_TRY(store::readSyncJournal(s));
  const std::string me = HB_TRY(store::readComputerId(s));
  const std::string mine = subFolder(folder, me);
  const uint64_t written = settings.nextSegment - 1;
  // Due after some segments, and once the changes since the last one are a fair share of what
  // it held: a large state is not written out again for every few changes.
  const bool due = written > journal.checkpoint &&
                   written - journal.checkpoint >= segmentsPerCheckpoint &&
                   settings.writtenSeq - journal.checkpointSeq >= journal.checkpointRecords / 4;
  if (due) {
    HB_TRY(writeCheckpoint(s, mine, me, deviceName, written, settings.writtenSeq));
    journal.checkpoint = written;
  }
  HB_TRY(writeCursors(s, mine, me, deviceName));
  return removeReadSegments(s, folder, me, journal.checkpoint);
}

std::optional<sync::Segment> checkpointInPlaceOf(const std::string& computerFolder,
                                                 const std::string& computer, uint64_t expected,
                                                 const std::vector<uint64_t>& numbers,
                                                 std::string& problem) {
  if (std::find(numbers.begin(), numbers.end(), expected) != numbers.end()) return std::nullopt;
  auto checkpoints = sync::listCheckpoints(computerFolder);
  if (!checkpoints || checkpoints->empty() || checkpoints->back() < expected) return std::nullopt;
  const uint64_t number = checkpoints->back();
  auto bytes = sync::readJournalFile(computerFolder, sync::checkpointFileName(number),
                                     sync::kLargestCheckpoint);
  auto decoded = bytes ? sync::decodeSegment(*bytes, computer, number, sync::kCheckpointKind,
                                             sync::kLargestCheckpoint)
                       : sync::Checked<sync::Segment>{};
  if (!decoded.value) {
    problem = fmt::format("{} of {} was skipped: {}.", sync::checkpointFileName(number), computer,
                          bytes ? decoded.problem->reason : bytes.error().message);
    return std::nullopt;
  }
  return std::move(decoded.value);
}

}  // namespace hb::syncstep
