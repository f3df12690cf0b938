// The entry history: an entry's changes from the record of changes, the entries deleted lately,
// and bringing one back. Only these read the record, always by record id or through its index
// of deletes, so no list pays for it.

#include <nlohmann/json.hpp>

#include "app/project_names.hpp"
#include "app/state.hpp"
#include "core/change_stamp.hpp"
#include "core/money.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/entry_queries.hpp"
#include "store/project_queries.hpp"

namespace hb {

namespace {

// Deleted entries are listed only back to this many days before now; the cut-off is turned into
// the wall milliseconds that stamps carry, so a now of 1,000,000,000,000 ms lists deletions from
// 997,408,000,000 ms on.
constexpr auto kDeletedListDays = std::chrono::days(30);

// The wall time of a stamp as a UTC time stamp; empty for a stamp that does not read.
std::string stampTime(const std::string& stamp) {
  // A stamp that cannot be read gives an empty time rather than an error, so one bad stamp does
  // not stop a whole list.
  auto read = readStamp(stamp);
  if (!read) return {};
  return timestamp(Instant(std::chrono::milliseconds(static_cast<int64_t>(read->wallMs))));
}

// Turns one side of a change into an entry image. No stored text is an empty image, not an error.
// Text that is not a JSON object is refused. Parsing runs without exceptions, so malformed text
// also lands on that refusal. Missing members take the defaults given to imageMember. The project
// name is looked up through `names`, and a failed lookup fails the image.
Result<std::optional<EntryImage>> readImage(const std::optional<std::string>& text,
                                            ProjectNames& names) {
  if (!text) return std::optional<EntryImage>();
  const auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return fail(ErrorKind::Internal, "The entry's history can't be read.");
  EntryImage e;
  e.id = imageMember<std::string>(j, "id", "");
  e.projectId = imageMember<std::string>(j, "projectId", "");
  e.description = imageMember<std::string>(j, "description", "");
  e.startedAt = imageMember<std::string>(j, "startedAt", "");
  e.endedAt = imageMember<std::string>(j, "endedAt", "");
  e.rateCents = imageMember<int64_t>(j, "rateCents", 0);
  e.projectName = HB_TRY(names.of(e.projectId));
  return std::optional<EntryImage>(std::move(e));
}

}  // namespace

// Every change of the entry's record is decoded on both sides, in the order readRecordChanges
// returns them. The first side that fails ends the call with that error and no partial list. One
// ProjectNames serves all the images.
Result<std::vector<EntryChange>> App::ListEntryHistory(const std::string& entryId) {
  auto s = state_->conn();
  ProjectNames names(*s);
  std::vector<EntryChange> out;
  auto changes = HB_TRY(store::readRecordChanges(*s, store::change::kEntry, entryId));
  for (auto& c : changes) {
    auto before = HB_TRY(readImage(c.before, names));
    auto after = HB_TRY(readImage(c.after, names));
    out.push_back({stampTime(c.stamp), std::move(c.kind), std::move(c.cause), std::move(before),
                   std::move(after)});
  }
  return out;
}

// Only deletions at or after `since` are asked for. A delete whose removed entry cannot be rebuilt
// is skipped rather than failing the list.
Result<std::vector<DeletedEntry>> App::ListDeletedEntries() {
  auto s = state_->conn();
  ProjectNames names(*s);
  const uint64_t since = stampWallMs(state_->now() - kDeletedListDays);
  std::vector<DeletedEntry> out;
  auto deleted = HB_TRY(store::readDeletedEntries(*s, since));
  for (auto& c : deleted) {
    auto image = HB_TRY(readImage(c.before, names));
    if (!image) continue;  // a delete always keeps the entry it removed
    out.push_back({stampTime(c.stamp), std::move(c.cause), std::move(*image)});
  }
  return out;
}

// All of the checks and writes happen inside one transaction. The entry must be absent now. The
// first change returned for it must be a delete that kept the entry. Its project must still exist,
// and its times must read with the end after the start.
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
  // The same time rule the import applies: an entry from 09:00 to 09:00 has no length and is
  // refused here.
  if (!start || !end || *end <= *start)
    return fail(ErrorKind::Internal, "The deleted entry's times can't be read.");
  const Instant now = state_->now();
  // The entry is written back with its old id, project, times and rate, stamped with the current
  // time.
  HB_TRY(store::upsertEntry(*s,
                            {image->id, image->projectId, image->description, image->startedAt,
                             image->endedAt, image->rateCents},
                            timestamp(now)));
  // The restore is recorded as a change of its own, made by hand and with no cause. It is recorded
  // before the commit, so the row and its history land together.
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
  // The returned duration is recomputed from the parsed times: 09:00 to 10:30 gives 5400 seconds.
  // The value is then derived from those seconds and the kept rate.
  out.durationSeconds = wholeSeconds(*start, *end);
  out.valueCents = valueCents(out.durationSeconds, out.rateCents);
  return out;
}

}  // namespace hb
