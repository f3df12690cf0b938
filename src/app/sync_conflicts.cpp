// The conflicts a merge listed: two versions of one record made on two computers without
// seeing each other, the later kept. Listing shows both with the computers that made them;
// resolving either accepts the kept one or makes the one set aside this computer's newest
// change, which every computer then applies like any other.

#include <map>

#include <nlohmann/json.hpp>

#include "app/project_names.hpp"
#include "app/state.hpp"
#include "app/sync_overlaps.hpp"
#include "app/sync_shared.hpp"
#include "core/change_stamp.hpp"
#include "store/change_queries.hpp"
#include "store/project_queries.hpp"
#include "store/overlap_queries.hpp"
#include "store/sync_queries.hpp"

namespace hb {

namespace {

using nlohmann::json;

constexpr const char* kKeep = "keep";
constexpr const char* kOther = "other";

// The wall time of a stamp as a UTC time stamp; empty for a stamp that does not read.
std::string stampWallTime(const std::string& stamp) {
  auto read = readStamp(stamp);
  if (!read) return {};
  return timestamp(Instant(std::chrono::milliseconds(static_cast<int64_t>(read->wallMs))));
}

Result<std::optional<SyncRecordImage>> readImage(const std::string& entity,
                                                 const std::optional<std::string>& text,
                                                 ProjectNames& names) {
  if (!text) return std::optional<SyncRecordImage>();
  const auto j = json::parse(*text, nullptr, false);
  if (!j.is_object()) return fail(ErrorKind::Internal, "A conflict's version can't be read.");
  SyncRecordImage image;
  image.id = imageMember<std::string>(j, "id", "");
  image.description = imageMember<std::string>(j, "description", "");
  if (j.contains("rateCents") && j["rateCents"].is_number_integer())
    image.rateCents = j["rateCents"].get<int64_t>();
  if (entity == store::change::kProject) {
    image.name = imageMember<std::string>(j, "name", "");
    image.archived = !imageMember<std::string>(j, "archivedAt", "").empty();
  } else {
    image.projectId = imageMember<std::string>(j, "projectId", "");
    image.projectName = HB_TRY(names.of(image.projectId));
    image.startedAt = imageMember<std::string>(j, "startedAt", "");
    image.endedAt = imageMember<std::string>(j, "endedAt", "");
  }
  return std::optional<SyncRecordImage>(std::move(image));
}

// The names the computers go by: this one's own, and the others' as their segments give them.
std::map<std::string, std::string> computerNames(const SyncStatus& status) {
  std::map<std::string, std::string> names{{status.deviceId, status.deviceName}};
  for (const auto& d : status.devices) names[d.deviceId] = d.deviceName;
  return names;
}

std::string computerOf(const std::map<std::string, std::string>& names, const std::string& stamp) {
  auto read = readStamp(stamp);
  if (!read) return {};
  auto it = names.find(read->computer);
  return it == names.end() || it->second.empty() ? read->computer : it->second;
}

// Makes the version set aside the record's newest change, made here by hand. Recorded first:
// a placed project takes the name of its newest version.
Status takeOtherVersion(Session& s, const store::SyncConflict& c, Instant now) {
  const bool entry = c.entity == store::change::kEntry;
  if (!entry && c.entity != store::change::kProject)
    return fail(ErrorKind::Invalid, "This conflict can only be kept as it is.");
  const auto before = currentImage(s, c.entity, c.recordId);
  if (c.other && entry) {
    auto projectId = HB_TRY(s.queryOne("SELECT json_extract(?,'$.projectId')", *c.other));
    if (!HB_TRY(store::findProjectName(s, projectId.text(0))))
      return fail(ErrorKind::Conflict,
                  "The other version’s project was deleted here, so it can’t be used.");
  }
  if (!c.other && !entry) {
    auto used = HB_TRY(s.query(
        "SELECT 1 FROM entries WHERE project_id=?1 UNION ALL SELECT 1 FROM active_timer"
        " WHERE project_id=?1 LIMIT 1",
        c.recordId));
    if (HB_TRY(used.step()))
      return fail(ErrorKind::Conflict,
                  "Entries or the timer here still use this project, so it stays.");
  }
  const char* kind = !c.other ? store::change::kDeleted
                     : before ? store::change::kEdited
                              : store::change::kRestored;
  auto writer = HB_TRY(store::ChangeWriter::open(s, now));
  HB_TRY(writer.record(s, entry ? store::change::kEntry : store::change::kProject, c.recordId,
                       kind, store::change::kByHand, before, c.other));
  HB_TRY(writer.finish(s));
  const std::string at = timestamp(now);
  if (!c.other) return store::removeRecord(s, c.entity, c.recordId);
  if (entry) return store::placeEntryImage(s, *c.other, at);
  HB_TRY(store::placeProjectImage(s, *c.other, at));
  return store::settleProjectNames(s);
}

}  // namespace

Result<std::vector<SyncConflict>> App::ListSyncConflicts() {
  const SyncStatus status = HB_TRY(GetSyncStatus());
  const auto names = computerNames(status);
  auto s = state_->conn();
  ProjectNames projects(*s);
  std::vector<SyncConflict> out;
  for (auto& c : HB_TRY(store::readOpenConflicts(*s))) {
    SyncConflict shown;
    shown.id = c.id;
    shown.kind = c.kind;
    shown.entity = c.entity;
    shown.recordId = c.recordId;
    shown.keptFrom = computerOf(names, c.keptStamp);
    shown.otherFrom = computerOf(names, c.otherStamp);
    shown.keptAt = stampWallTime(c.keptStamp);
    shown.otherAt = stampWallTime(c.otherStamp);
    shown.kept = HB_TRY(readImage(c.entity, c.kept, projects));
    shown.other = HB_TRY(readImage(c.entity, c.other, projects));
    shown.detectedAt = c.detectedAt;
    out.push_back(std::move(shown));
  }
  return out;
}

Status App::ResolveSyncConflict(const std::string& id, const std::string& choice) {
  if (choice != kKeep && choice != kOther)
    return fail(ErrorKind::Invalid, "choice", "Choose “keep” or “other”.");
  // Under the sync lock: a run applying changes meanwhile could make the kept version old.
  std::lock_guard lock(state_->syncMu_);
  auto s = state_->conn();
  // Two computers' timer runs over the same time: both entries are kept unless the other's
  // is taken, which deletes this one (sync_overlaps.cpp).
  auto listed = HB_TRY(store::readConflict(*s, id));
  if (listed && listed->kind == store::kOverlapConflict) {
    HB_TRY(resolveOverlapConflict(*s, state_->now(), id, choice));
    log("sync.conflict resolved id=" + id + " choice=" + choice);
    return {};
  }
  auto tx = HB_TRY(s->begin());
  auto conflict = HB_TRY(store::readConflict(*s, id));
  if (!conflict) return fail(ErrorKind::NotFound, "This conflict isn’t listed.");
  bool open = false;
  for (const auto& c : HB_TRY(store::readOpenConflicts(*s))) open = open || c.id == id;
  if (!open)
    return fail(ErrorKind::Conflict,
                "This conflict is no longer open: it was resolved, or the record changed since.");
  if (choice == kOther) HB_TRY(takeOtherVersion(*s, *conflict, state_->now()));
  HB_TRY(store::settleConflict(*s, id));
  HB_TRY(tx.commit());
  log("sync.conflict resolved id=" + id + " choice=" + choice);
  return {};
}

}  // namespace hb
