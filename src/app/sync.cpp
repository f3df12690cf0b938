// Sync between a person's computers through a folder their file-sync tool keeps in step.
// Each computer writes its own changes, as numbered segments, into its own sub-folder and
// applies the others' segments record by record: per record the change with the greatest
// stamp wins, so every computer that has read the same segments holds the same data,
// whatever the order it read them in and however often.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/state.hpp"
#include "app/sync_steps.hpp"
#include "app/sync_overlaps.hpp"
#include "app/sync_shared.hpp"
#include "core/change_stamp.hpp"
#include "core/ids.hpp"
#include "core/utf8.hpp"
#include "store/change_queries.hpp"
#include "store/sync_journal_queries.hpp"
#include "store/sync_queries.hpp"
#include "sync/journal_folder.hpp"
#include "sync/segment.hpp"

namespace hb {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kChangesPerSegment = 2000;
constexpr size_t kMaxDeviceName = 60;

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "This computer";
  return name;
}

}  // namespace

namespace syncstep {

std::optional<Incoming> readIncoming(const json& line, const std::string& computer) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = line.find(key);
    if (it == line.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  Incoming c;
  auto stamp = text("stamp"), entity = text("entity"), recordId = text("recordId"),
       kind = text("kind");
  if (!stamp || !entity || !recordId || !kind) return std::nullopt;
  // A computer writes only its own changes: a stamp of another is not taken from it.
  auto read = readStamp(*stamp);
  if (!read || (!computer.empty() && read->computer != computer)) return std::nullopt;
  auto after = line.find("after");
  if (after == line.end()) return std::nullopt;
  if (*entity != store::change::kEntry && *entity != store::change::kProject &&
      !sharedChangeAcceptable(*entity, *recordId, !after->is_null(),
                              computer.empty() ? read->computer : computer))
    return std::nullopt;
  c = {*stamp, *entity, *recordId, *kind, text("base"), std::nullopt, text("cause").value_or("")};
  if (after->is_object()) {
    auto id = after->find("id");
    if (id == after->end() || !id->is_string() || id->get<std::string>() != c.recordId)
      return std::nullopt;
    c.after = after->dump();
  } else if (!after->is_null()) {
    return std::nullopt;
  }
  return c;
}

json journalLine(const store::JournalChange& c) {
  return json{{"stamp", c.stamp},
              {"entity", c.entity},
              {"recordId", c.recordId},
              {"kind", c.kind},
              {"cause", c.cause},
              {"base", c.base ? json(*c.base) : json(nullptr)},
              {"after", c.after ? json::parse(*c.after, nullptr, false) : json(nullptr)}};
}

}  // namespace syncstep

namespace {

std::string stampComputer(const std::string& stamp) {
  auto read = readStamp(stamp);
  return read ? read->computer : std::string();
}

std::string wallTimestamp(const std::string& stamp) {
  auto read = readStamp(stamp);
  if (!read) return {};
  return timestamp(Instant{} + std::chrono::milliseconds(read->wallMs));
}

}  // namespace

// ---- Applying one change

namespace {

// The newest version this computer knows of a record, also of one deleted since. Only the
// changes' after images count: a merged change's before image is what the computer that
// merged it held, which differs from one computer to the next.
Result<std::optional<std::string>> lastKnownImage(Session& s, const std::string& entity,
                                                  const std::string& id) {
  auto st = HB_TRY(s.query(
      "SELECT after FROM changes WHERE entity=? AND record_id=? AND after IS NOT NULL"
      " ORDER BY stamp DESC LIMIT 1",
      entity, id));
  if (!HB_TRY(st.step())) return std::optional<std::string>();
  return std::optional<std::string>(st.text(0));
}

// The project an entry or another computer's timer is in, brought back from its last known
// version when it was deleted here meanwhile (it stays on every computer that learnt of the
// record before the delete). False when this computer has never seen the project.
Result<bool> bringBackProjectOf(Session& s, const std::string& image, const std::string& now) {
  auto projectId = HB_TRY(s.queryOne("SELECT json_extract(?,'$.projectId')", image));
  if (projectId.isNull(0)) return true;
  const std::string project = projectId.text(0);
  if (currentImage(s, store::change::kProject, project)) return true;
  auto known = HB_TRY(lastKnownImage(s, store::change::kProject, project));
  if (!known) return false;
  HB_TRY(store::placeProjectImage(s, *known, now));
  HB_TRY(store::settleProjectNames(s));
  return true;
}

Result<bool> projectIsInUse(Session& s, const std::string& id) {
  auto st = HB_TRY(s.query(
      "SELECT 1 FROM entries WHERE project_id=?1 UNION ALL SELECT 1 FROM active_timer"
      " WHERE project_id=?1 UNION ALL SELECT 1 FROM sync_timers WHERE project_id=?1 LIMIT 1",
      id));
  return HB_TRY(st.step());
}

}  // namespace

namespace syncstep {

// A project kept after its delete won (entries or the timer were still in it here) holds its
// newest version known, whatever order its changes came in: an older edit arriving after the
// delete changes it as it would have before.
Status settleKeptProject(Session& s, const std::string& id, const std::string& now) {
  auto winner = HB_TRY(store::readWinningChange(s, store::change::kProject, id));
  if (!winner || winner->after || !currentImage(s, store::change::kProject, id)) return {};
  auto known = HB_TRY(lastKnownImage(s, store::change::kProject, id));
  if (!known || known == currentImage(s, store::change::kProject, id)) return {};
  HB_TRY(store::placeProjectImage(s, *known, now));
  return store::settleProjectNames(s);
}

// Applies one change inside the caller's transaction; true when it became the record's
// current version. Fails as NotFound when an entry's project is unknown here: its segment waits.
Result<bool> applyIncoming(Session& s, const Incoming& c, const std::string& now) {
  if (HB_TRY(store::changeIsKnown(s, c.stamp))) return false;
  auto current = HB_TRY(store::readWinningChange(s, c.entity, c.recordId));
  bool wins = !current || c.stamp > current->stamp;
  std::optional<std::string> before;
  if (wins) before = currentImage(s, c.entity, c.recordId);
  // Kept first: a placed project takes the name of its newest version.
  HB_TRY(store::insertMergedChange(s, c.stamp, c.entity, c.recordId, c.kind, c.base, before,
                                   c.after));
  if (wins) {
    if (isSharedEntity(c.entity)) {
      HB_TRY(placeShared(s, c.entity, c.recordId, c.after));
      // A project never seen here: the timer shows without its name until it arrives.
      if (c.entity == store::change::kTimer && c.after)
        HB_TRY(bringBackProjectOf(s, *c.after, now));
    } else if (!c.after) {
      // A project still holding entries or the timer here stays: those were made without
      // seeing the delete, and no entry is lost that nobody deleted.
      if (c.entity == store::change::kProject && HB_TRY(projectIsInUse(s, c.recordId)))
        wins = false;
      else
        HB_TRY(store::removeRecord(s, c.entity, c.recordId));
    } else if (c.entity == store::change::kEntry) {
      // A project never seen here: the segment waits for the one that brings it.
      if (!HB_TRY(bringBackProjectOf(s, *c.after, now)))
        return fail(ErrorKind::NotFound, "waiting for the project of entry " + c.recordId);
      HB_TRY(store::placeEntryImage(s, *c.after, now));
    } else {
      HB_TRY(store::placeProjectImage(s, *c.after, now));
    }
    if (c.entity == store::change::kProject) HB_TRY(store::settleProjectNames(s));
  }
  if (c.entity == store::change::kProject) HB_TRY(settleKeptProject(s, c.recordId, now));
  // A record's first change here has nothing to conflict with.
  if (!current) return wins;
  // The two latest versions were made without seeing each other: the later is kept and the
  // pair listed. Every computer holding both finds the same pair.
  auto two = HB_TRY(store::readTwoLatestChanges(s, c.entity, c.recordId));
  if (two.size() == 2 && two[0].base != two[1].stamp &&
      stampComputer(two[0].stamp) != stampComputer(two[1].stamp) &&
      listsEditConflicts(c.entity, two[1].stamp)) {
    HB_TRY(store::noteSyncConflict(
        s, {two[1].stamp + "+" + two[0].stamp, c.entity, c.recordId, two[0].stamp, two[1].stamp,
            two[0].after, two[1].after, now}));
  }
  return wins;
}

}  // namespace syncstep

namespace {

// This computer's entry changes, as the journal writer takes them: each passes the overlap
// check once, in one transaction per batch (a batch written again later passes again, which
// notes nothing twice).
Status noteOwnEntryChanges(Session& s, const std::vector<store::JournalChange>& changes,
                           const std::string& me, const std::string& now) {
  auto tx = HB_TRY(s.begin());
  for (const auto& c : changes)
    if (c.entity == store::change::kEntry)
      HB_TRY(noteEntryChange(s, {c.recordId, c.kind, c.cause, me}, me, now));
  return tx.commit();
}

}  // namespace

// ---- The run

Result<SyncStatus> App::GetSyncStatus() {
  auto s = state_->conn();
  auto settings = HB_TRY(store::readSyncSettings(*s));
  SyncStatus status;
  status.enabled = !settings.folder.empty();
  status.folder = settings.folder;
  status.deviceId = HB_TRY(store::readComputerId(*s));
  status.deviceName = settings.deviceName.empty() ? hostName() : settings.deviceName;
  status.lastSyncAt = settings.lastSyncAt;
  status.problem = settings.problem;
  for (const auto& peer : HB_TRY(store::readSyncPeers(*s))) {
    status.devices.push_back({peer.computerId, peer.deviceName, peer.lastSeenAt});
    if (status.problem.empty() && !peer.problem.empty()) status.problem = peer.problem;
  }
  status.conflicts = static_cast<int64_t>(HB_TRY(store::readOpenConflicts(*s)).size());
  return status;
}

Status App::SetSyncFolder(const std::string& folder, const std::string& deviceName) {
  std::string name(trimSpace(deviceName));
  if (name.empty()) name = hostName();
  if (!isValidUtf8(name) || name.size() > kMaxDeviceName)
    return fail(ErrorKind::Invalid, "deviceName",
                fmt::format("A computer name can be at most {} characters.", kMaxDeviceName));
  std::lock_guard lock(state_->syncMu_);
  auto s = state_->conn();
  if (folder.empty()) return store::writeSyncFolder(*s, "", name);
  std::error_code ec;
  if (!fs::path(folder).is_absolute() || !fs::is_directory(folder, ec))
    return fail(ErrorKind::Invalid, "folder", "Choose a folder that exists.");
  auto tx = HB_TRY(s->begin());
  HB_TRY(store::writeSyncFolder(*s, folder, name));
  // Records made before there was a record of changes enter the journal once, as they are.
  auto changes = HB_TRY(store::ChangeWriter::open(*s, state_->now()));
  HB_TRY(journalSharedRecords(*s, changes));
  for (const auto& [id, image] : HB_TRY(store::projectImages(*s)))
    if (!HB_TRY(store::readWinningChange(*s, store::change::kProject, id)))
      HB_TRY(changes.record(*s, store::change::kProject, id, store::change::kCreated, "sync",
                            std::nullopt, image));
  for (const auto& [id, image] : HB_TRY(store::entryImages(*s, "")))
    if (!HB_TRY(store::readWinningChange(*s, store::change::kEntry, id)))
      HB_TRY(changes.record(*s, store::change::kEntry, id, store::change::kCreated, "sync",
                            std::nullopt, image));
  HB_TRY(changes.finish(*s));
  return tx.commit();
}

Result<SyncResult> App::SyncNow() {
  std::lock_guard lock(state_->syncMu_);
  auto s = state_->conn();
  auto settings = HB_TRY(store::readSyncSettings(*s));
  SyncResult result;
  if (settings.folder.empty()) return result;
  // Before anything is written under this computer's id, that it is its own.
  std::string problem = HB_TRY(syncstep::claimOwnJournal(*s, settings.folder, state_->now()));
  if (!problem.empty()) settings = HB_TRY(store::readSyncSettings(*s));
  const std::string me = HB_TRY(store::readComputerId(*s));
  const std::string name = settings.deviceName.empty() ? hostName() : settings.deviceName;
  const std::string now = timestamp(state_->now());

  // This computer's new changes, in segments of its own.
  const std::string mine = (fs::path(settings.folder) / me).string();
  for (;;) {
    auto changes = HB_TRY(store::readUnjournaledChanges(*s, settings.writtenSeq,
                                                        kChangesPerSegment));
    if (changes.empty()) break;
    HB_TRY(noteOwnEntryChanges(*s, changes, me, now));
    // Capture order is not stamp order for settings recorded as found (stamped at the start
    // of time): the header names the least and the greatest stamp.
    const auto [least, greatest] = std::minmax_element(
        changes.begin(), changes.end(),
        [](const store::JournalChange& a, const store::JournalChange& b) { return a.stamp < b.stamp; });
    sync::Segment segment{me, name, settings.nextSegment, least->stamp, greatest->stamp, {}, {}};
    for (const auto& c : changes) segment.changes.push_back(syncstep::journalLine(c));
    const std::string bytes = sync::encodeSegment(segment);
    auto written = sync::writeSegmentFile(mine, segment.number, bytes);
    if (!written && written.error().is(ErrorKind::Conflict)) {
      // Written before the run that wrote it could note so: the same bytes again.
      auto there = sync::readSegmentFile(mine, segment.number);
      if (there && *there == bytes) written = {};
    }
    if (!written) {
      problem = written.error().message;
      break;
    }
    HB_TRY(store::noteSegmentWritten(*s, segment.number, sync::digestOf(bytes),
                                     settings.writtenSeq));
    settings.writtenSeq = changes.back().seq;
    settings.nextSegment = segment.number + 1;
    HB_TRY(store::noteSyncWritten(*s, settings.writtenSeq, settings.nextSegment));
    result.written += static_cast<int64_t>(changes.size());
  }

  // The others' segments: each computer's in its order; across computers the segment with
  // the earliest first stamp first, so a project made on one computer comes before the
  // entries another made in it.
  std::map<std::string, store::SyncPeer> peers;
  for (auto& p : HB_TRY(store::readSyncPeers(*s))) peers[p.computerId] = p;
  auto computers = sync::listComputers(settings.folder);
  if (!computers && problem.empty()) problem = computers.error().message;
  struct Pending {
    std::string computer;
    std::vector<sync::Segment> segments;
    size_t next = 0;
    bool stuck = false;
  };
  std::vector<Pending> pending;
  for (const auto& computer : computers.value_or(std::vector<std::string>{})) {
    if (computer == me) continue;
    auto& peer = peers[computer];
    peer.computerId = computer;
    peer.problem.clear();
    Pending p{computer, {}, 0, false};
    const std::string folder = (fs::path(settings.folder) / computer).string();
    auto numbers = sync::listSegments(folder);
    if (!numbers) {
      peer.problem = numbers.error().message;
      continue;
    }
    uint64_t expected = peer.appliedSegment + 1;
    // Segments removed after a checkpoint (or never seen here): the checkpoint stands in.
    if (auto checkpoint = syncstep::checkpointInPlaceOf(folder, computer, expected, *numbers,
                                                        peer.problem)) {
      expected = checkpoint->number + 1;
      p.segments.push_back(std::move(*checkpoint));
    }
    for (uint64_t n : *numbers) {
      if (n < expected) continue;
      if (n > expected) {
        peer.problem = fmt::format("Waiting for segment {} of {}.", expected,
                                   peer.deviceName.empty() ? computer : peer.deviceName);
        break;
      }
      auto bytes = sync::readSegmentFile(folder, n);
      auto decoded = bytes ? sync::decodeSegment(*bytes, computer, n) : sync::Checked<sync::Segment>{};
      if (!bytes || !decoded.value) {
        const std::string why = bytes ? decoded.problem->reason : bytes.error().message;
        peer.problem = fmt::format("Segment {} of {} was skipped: {}.", sync::segmentFileName(n),
                                   peer.deviceName.empty() ? computer : peer.deviceName, why);
        break;
      }
      p.segments.push_back(std::move(*decoded.value));
      ++expected;
    }
    pending.push_back(std::move(p));
  }

  for (bool progressed = true; progressed;) {
    progressed = false;
    Pending* first = nullptr;
    for (auto& p : pending)
      if (!p.stuck && p.next < p.segments.size() &&
          (!first || p.segments[p.next].first < first->segments[first->next].first))
        first = &p;
    if (!first) break;
    const sync::Segment& segment = first->segments[first->next];
    auto& peer = peers[first->computer];
    std::vector<syncstep::Incoming> incoming;
    bool readable = true;
    for (const auto& line : segment.changes) {
      auto c = syncstep::readIncoming(line, segment.kind.empty() ? first->computer : "");
      if (!c) {
        readable = false;
        break;
      }
      incoming.push_back(std::move(*c));
    }
    if (!readable) {
      peer.problem = fmt::format("Segment {} of {} was skipped: a change in it cannot be read.",
                                 sync::segmentFileName(segment.number), segment.name);
      first->stuck = true;
      continue;
    }
    int64_t applied = 0;
    Status done = [&]() -> Status {
      auto tx = HB_TRY(s->begin());
      for (const auto& c : incoming) {
        applied += HB_TRY(syncstep::applyIncoming(*s, c, now)) ? 1 : 0;
        // The computer that made it: the segment's, or in a checkpoint the stamp's.
        if (c.entity == store::change::kEntry)
          HB_TRY(noteEntryChange(*s, {c.recordId, c.kind, c.cause, stampComputer(c.stamp)}, me,
                                 now));
      }
      // The clock moves past the segment's latest change once, not once per change.
      if (!incoming.empty()) {
        auto latest = std::max_element(
            incoming.begin(), incoming.end(),
            [](const syncstep::Incoming& a, const syncstep::Incoming& b) {
              return a.stamp < b.stamp;
            });
        HB_TRY(store::noteSeenStamp(*s, latest->stamp));
      }
      peer.appliedSegment = segment.number;
      peer.deviceName = segment.name;
      peer.lastSeenAt = wallTimestamp(segment.last);
      HB_TRY(store::writeSyncPeer(*s, peer));
      return tx.commit();
    }();
    if (!done) {
      // Waits for another segment, or failed here: read again on the next run.
      if (!done.error().is(ErrorKind::NotFound))
        state_->log("sync.apply failed: " + done.error().message);
      first->stuck = true;
      progressed = true;  // another computer's segment may bring what this one needs
      continue;
    }
    result.applied += applied;
    ++first->next;
    progressed = true;
    // A segment that waited may go now.
    for (auto& p : pending) p.stuck = false;
  }
  for (auto& [id, peer] : peers) HB_TRY(store::writeSyncPeer(*s, peer));
  if (auto tended = syncstep::tendOwnJournal(*s, settings.folder, name,
                                             state_->syncSegmentsPerCheckpoint_);
      !tended && problem.empty())
    problem = tended.error().message;
  HB_TRY(store::noteSyncRun(*s, now, problem));
  result.conflicts = static_cast<int64_t>(HB_TRY(store::readOpenConflicts(*s)).size());
  if (result.applied > 0) state_->emitEvent("sync:changed");
  return result;
}

}  // namespace hb
