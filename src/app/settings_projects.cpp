// Settings and projects: the rules; the statements are in store/project_queries.

#include "app/state.hpp"
#include "core/ids.hpp"
#include "core/limits.hpp"
#include "core/utf8.hpp"
#include "store/change_queries.hpp"
#include "store/database.hpp"
#include "store/project_queries.hpp"
#include "store/sync_timer_queries.hpp"
#include "store/rounding_queries.hpp"
#include "store/settings_image.hpp"

namespace hb {

namespace {
using limits::kMaxDescription;
using limits::kMaxName;
}  // namespace

Result<Settings> App::GetSettings() {
  auto s = state_->conn();
  return store::readSettings(*s);
}

Status App::UpdateSettings(const std::string& currencyIn, int64_t rate) {
  // The input is trimmed and upper-cased first, so " usd " is accepted. Any other currency is
  // refused before the rate is looked at.
  std::string currency = asciiUpper(trimSpace(currencyIn));
  if (currency != "USD")
    return fail(ErrorKind::Invalid, "currency", "Currency stays USD for this file.");
  if (rate < 0) return fail(ErrorKind::Invalid, "globalRateCents", "Enter a rate of 0 or more.");
  if (!rateWithinLimit(rate))
    return fail(ErrorKind::Invalid, "globalRateCents", kRateTooHighMessage);
  auto s = state_->conn();
  // This is read outside the transaction. It refuses only when entries exist and the stored
  // currency differs from the normalised one.
  if (HB_TRY(store::countEntries(*s)) > 0 && HB_TRY(store::readCurrency(*s)) != currency)
    return fail(ErrorKind::Conflict, "currency",
                "Currency can’t change after you add time entries.");
  auto tx = HB_TRY(s->begin());
  // The settings as they were before the write become the change record's prior image, so they
  // must be read before writeSettings.
  const auto before = HB_TRY(store::settingsImage(*s));
  HB_TRY(store::writeSettings(*s, currency, rate));
  HB_TRY(store::recordSettingsChange(*s, state_->now(), store::change::kEdited,
                                     store::change::kByHand, before));
  return tx.commit();
}

Result<std::vector<Project>> App::ListProjects(bool includeArchived) {
  auto s = state_->conn();
  return store::listProjects(*s, includeArchived, state_->fastStorage());
}

Result<Project> App::SaveProject(const Project& in) {
  // The limits apply to the trimmed text and count bytes, not characters. An absent rateCents
  // skips both rate checks.
  std::string name(trimSpace(in.name));
  std::string description(trimSpace(in.description));
  if (name.empty()) return fail(ErrorKind::Invalid, "name", "Enter a project name.");
  if (name.size() > kMaxName || description.size() > kMaxDescription)
    return fail(ErrorKind::Invalid, name.size() > kMaxName ? "name" : "description",
                "Project name or description is too long.");
  if (in.rateCents && *in.rateCents < 0)
    return fail(ErrorKind::Invalid, "rateCents", "Enter a rate of 0 or more.");
  if (in.rateCents && !rateWithinLimit(*in.rateCents))
    return fail(ErrorKind::Invalid, "rateCents", kRateTooHighMessage);
  const Instant nowInstant = state_->now();
  std::string now = timestamp(nowInstant);
  Project out = in;
  out.name = name;
  out.description = description;
  // An empty id makes a new project with a fresh id and createdAt. A given id keeps the createdAt
  // passed in.
  if (out.id.empty()) {
    out.id = HB_TRY(newID());
    out.createdAt = now;
  }
  auto s = state_->conn();
  auto tx = HB_TRY(s->begin());
  // This is empty when no stored row has this id, which records the save below as a creation, even
  // for an id the caller supplied.
  const auto before = HB_TRY(store::projectImage(*s, out.id));
  // A taken name is the one uniqueness the table holds besides the id the service makes.
  if (auto r = store::upsertProject(*s, out, now); !r) {
    auto refused = wrap("save project", r.error());
    // A conflict from the upsert means the name is taken, so the error points at the name field.
    if (r.error().is(ErrorKind::Conflict)) refused.error().field = "name";
    return refused;
  }
  // The change writer is opened, fed and finished inside the transaction, so the change record
  // commits or rolls back with the project.
  auto changes = HB_TRY(store::ChangeWriter::open(*s, nowInstant));
  HB_TRY(changes.recordProject(*s, out.id,
                               before ? store::change::kEdited : store::change::kCreated,
                               store::change::kByHand, before));
  HB_TRY(changes.finish(*s));
  HB_TRY(tx.commit());
  return out;
}

Status App::SetProjectArchived(const std::string& id, bool archived) {
  auto s = state_->conn();
  const int64_t timers = HB_TRY(store::countTimersOn(*s, id));
  // Only archiving is refused while a timer runs on the project; unarchiving goes ahead.
  if (archived && timers > 0)
    return fail(ErrorKind::Conflict, "Stop this project’s timer before archiving it.");
  const Instant nowInstant = state_->now();
  std::string now = timestamp(nowInstant);
  auto tx = HB_TRY(s->begin());
  const auto before = HB_TRY(store::projectImage(*s, id));
  HB_TRY(store::setProjectArchivedAt(
      *s, id, archived ? std::optional<std::string>(now) : std::nullopt, now));
  // An id with no stored project still commits but writes no change record. Unarchiving is
  // recorded as an edit, not as its own kind.
  if (before) {
    auto changes = HB_TRY(store::ChangeWriter::open(*s, nowInstant));
    HB_TRY(changes.recordProject(*s, id, archived ? store::change::kArchived : store::change::kEdited,
                                 store::change::kByHand, before));
    HB_TRY(changes.finish(*s));
  }
  return tx.commit();
}

Status App::DeleteProject(const std::string& id) {
  auto s = state_->conn();
  // Both timer checks run before the transaction opens. A timer here or on another computer
  // refuses the delete.
  if (HB_TRY(store::countTimersOn(*s, id)) > 0)
    return fail(ErrorKind::Conflict, "Stop this project’s timer before deleting it.");
  // A timer on another computer is time on the project too: deleting it here would leave the
  // computers that know of that timer keeping the project and this one without it.
  if (HB_TRY(store::countElsewhereTimersOn(*s, id)) > 0)
    return fail(ErrorKind::Conflict,
                "This project’s timer runs on another computer: stop it there before deleting "
                "the project.");
  // The project's rounding rule goes with it: no foreign key takes it (rounding_queries.hpp).
  auto tx = HB_TRY(s->begin());
  // The project's entries go with it through the cascade: each is recorded as deleted.
  const auto entries = HB_TRY(store::entryImages(*s, id));
  // The project and settings images are taken before the delete, since afterwards neither the
  // project row nor its rule is left to read.
  const auto before = HB_TRY(store::projectImage(*s, id));
  const auto settingsBefore = HB_TRY(store::settingsImage(*s));
  HB_TRY(store::deleteProject(*s, id));
  HB_TRY(store::deleteProjectRoundingRule(*s, id));
  auto changes = HB_TRY(store::ChangeWriter::open(*s, state_->now()));
  // Entries are recorded before the project, each with its prior image and no after image.
  for (const auto& [entryId, image] : entries)
    HB_TRY(changes.record(*s, store::change::kEntry, entryId, store::change::kDeleted,
                          store::change::kByHand, image, std::nullopt));
  if (before)
    HB_TRY(changes.record(*s, store::change::kProject, id, store::change::kDeleted,
                          store::change::kByHand, before, std::nullopt));
  // Its rounding rule is one of the settings: recorded when it had one.
  HB_TRY(changes.recordSettings(*s, store::change::kEdited, store::change::kByHand,
                                settingsBefore));
  // finish runs before commit, so the recorded changes belong to the same transaction as the
  // delete.
  HB_TRY(changes.finish(*s));
  return tx.commit();
}

}  // namespace hb
