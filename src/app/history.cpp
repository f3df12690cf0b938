// The entry history: an entry's changes from the record of changes, the entries deleted lately,
// and bringing one back. Only these read the record, always by record id or through its index
// of deletes, so no list pays for it.

#include <nlohmann/json.hpp>

#include <unordered_map>

#include "app/state.hpp"
#include "core/change_stamp.hpp"
#include "core/money.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/entry_queries.hpp"
#include "store/project_queries.hpp"

namespace hb {

namespace {

constexpr auto kDeletedListDays = std::chrono::days(30);

// The wall time of a stamp as a UTC time stamp; empty for a stamp that does not read.
std::string stampTime(const std::string& stamp) {
  auto read = readStamp(stamp);
  if (!read) return {};
  return timestamp(Instant(std::chrono::milliseconds(static_cast<int64_t>(read->wallMs))));
}

template <typename T>
T member(const nlohmann::json& j, const char* key, T fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

// Project names as the history shows them: the current name, else the name the project had
// when it was deleted (its last image in the record of changes), else empty.
class ProjectNames {
 public:
  explicit ProjectNames(Session& s) : s_(s) {}
  Result<std::string> of(const std::string& projectId) {
    if (auto it = names_.find(projectId); it != names_.end()) return it->second;
    std::string name;
    if (auto current = HB_TRY(store::findProjectName(s_, projectId))) {
      name = *current;
    } else {
      for (const auto& c : HB_TRY(store::readRecordChanges(s_, store::change::kProject, projectId))) {
        const auto& image = c.after ? c.after : c.before;
        if (!image) continue;
        name = member<std::string>(nlohmann::json::parse(*image, nullptr, false), "name", "");
        break;
      }
    }
    names_.emplace(projectId, name);
    return name;
  }

 private:
  Session& s_;
  std::unordered_map<std::string, std::string> names_;
};

Result<std::optional<EntryImage>> readImage(const std::optional<std::string>& text,
                                            ProjectNames& names) {
  if (!text) return std::optional<EntryImage>();
  const auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return fail(ErrorKind::Internal, "The entry's history can't be read.");
  EntryImage e;
  e.id = member<std::string>(j, "id", "");
  e.projectId = member<std::string>(j, "projectId", "");
  e.description = member<std::string>(j, "description", "");
  e.startedAt = member<std::string>(j, "startedAt", "");
  e.endedAt = member<std::string>(j, "endedAt", "");
  e.rateCents = member<int64_t>(j, "rateCents", 0);
  e.projectName = HB_TRY(names.of(e.projectId));
  return std::optional<EntryImage>(std::move(e));
}

}  // namespace

Result<std::vector<EntryChange>> App::ListEntryHistory(const std::string& entryId) {
  auto s = state_->conn();
  ProjectNames names(*s);
  std::vector<EntryChange> out;
  for (auto& c : HB_TRY(store::readRecordChanges(*s, store::change::kEntry, entryId))) {
    out.push_back({stampTime(c.stamp), std::move(c.kind), std::move(c.cause),
                   HB_TRY(readImage(c.before, names)), HB_TRY(readImage(c.after, names))});
  }
  return out;
}

Result<std::vector<DeletedEntry>> App::ListDeletedEntries() {
  auto s = state_->conn();
  ProjectNames names(*s);
  const uint64_t since = stampWallMs(state_->now() - kDeletedListDays);
  std::vector<DeletedEntry> out;
  for (auto& c : HB_TRY(store::readDeletedEntries(*s, since))) {
    auto image = HB_TRY(readImage(c.before, names));
    if (!image) continue;  // a delete always keeps the entry it removed
    out.push_back({stampTime(c.stamp), std::move(c.cause), std::move(*image)});
  }
  return out;
}

Result<Entry> App::RestoreDeletedEntry(const std::string& entryId) {
  auto s = state_->conn();
  auto tx = HB_TRY(s->begin());
  if (HB_TRY(store::entryImage(*s, entryId)))
    return fail(ErrorKind::Conflict, "This entry exists again, so there is nothing to restore.");
  const auto changes = HB_TRY(store::readRecordChanges(*s, store::change::kEntry, entryId));
  if (changes.empty() || changes.front().kind != store::change::kDeleted ||
      !changes.front().before)
    return fail(ErrorKind::NotFound, "This entry isn’t among the deleted entries.");
  ProjectNames names(*s);
  const auto image = HB_TRY(readImage(changes.front().before, names));
  auto projectName = HB_TRY(store::findProjectName(*s, image->projectId));
  if (!projectName)
    return fail(ErrorKind::Conflict,
                "This entry’s project was deleted, so the entry can’t be restored.");
  const auto start = parseRFC3339(image->startedAt);
  const auto end = parseRFC3339(image->endedAt);
  if (!start || !end || *end <= *start)
    return fail(ErrorKind::Internal, "The deleted entry's times can't be read.");
  const Instant now = state_->now();
  HB_TRY(store::upsertEntry(*s,
                            {image->id, image->projectId, image->description, image->startedAt,
                             image->endedAt, image->rateCents},
                            timestamp(now)));
  auto writer = HB_TRY(store::ChangeWriter::open(*s, now));
  HB_TRY(writer.recordEntry(*s, entryId, store::change::kRestored, store::change::kByHand,
                            std::nullopt));
  HB_TRY(writer.finish(*s));
  HB_TRY(tx.commit());
  Entry out;
  out.id = image->id;
  out.projectId = image->projectId;
  out.projectName = *projectName;
  out.description = image->description;
  out.startedAt = image->startedAt;
  out.endedAt = image->endedAt;
  out.rateCents = image->rateCents;
  out.durationSeconds = wholeSeconds(*start, *end);
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);
  return out;
}

}  // namespace hb
