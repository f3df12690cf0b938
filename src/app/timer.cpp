// The active timer: reading it, starting it and stopping it into entries.

#include <fmt/format.h>

#include "app/limits.hpp"
#include "app/service_state.hpp"
#include "store/database.hpp"

namespace hb {

namespace {
using limits::kMaxDescription;
constexpr const char* kClockChanged = "Your system clock changed. Check the clock before saving.";
}  // namespace

Result<std::optional<Timer>> Service::GetActiveTimer() {
  auto s = conn();
  auto st = s->query(
      "SELECT t.project_id,p.name,t.description,t.started_at,t.rate_cents,"
      "t.paused_at IS NOT NULL,COALESCE(t.segment_started_at,t.started_at),"
      "COALESCE((SELECT SUM(duration_seconds) FROM active_timer_segments),0) "
      "FROM active_timer t JOIN projects p ON p.id=t.project_id WHERE singleton=1");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Timer>();
  Timer t;
  t.projectId = st->text(0);
  t.projectName = st->text(1);
  t.description = st->text(2);
  t.startedAt = st->text(3);
  t.rateCents = st->int64(4);
  t.paused = st->int64(5) != 0;
  t.segmentStartedAt = st->text(6);
  t.elapsedSeconds = st->int64(7);
  return std::optional<Timer>(std::move(t));
}

Result<std::vector<timerSegment>> readTimerSegments(Session& reader) {
  auto st = reader.query(
      "SELECT started_at,ended_at,duration_seconds FROM active_timer_segments ORDER BY started_at");
  if (!st) return std::unexpected(st.error());
  std::vector<timerSegment> out;
  for (;;) {
    auto row = st->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return out;
    out.push_back({st->text(0), st->text(1), st->int64(2)});
  }
}

Result<timerSegment> makeTimerSegment(const std::string& start, Instant now) {
  auto begin = parseRFC3339(start);
  if (!begin) return fail("parsing time " + quote(start) + ": not an RFC 3339 time stamp");
  if (now <= *begin) return fail(kClockChanged);
  return timerSegment{start, timestamp(now), wholeSeconds(*begin, now)};
}

Result<timerSegment> makeStorableTimerSegment(const std::string& start, Instant now) {
  auto segment = makeTimerSegment(start, now);
  if (!segment || segment->EndedAt > start) return segment;
  // An end whose text would sort before the start's (both within one second) is written as
  // the next whole second: under a second more, where the row check would refuse the
  // interval and with it the pause or the stop.
  return makeTimerSegment(start, endSortingAfter(start, now));
}

Result<Timer> Service::StartTimer(const std::string& projectId, const std::string& descriptionIn) {
  std::lock_guard lock(timerMu);
  log("timer.start requested project_id=" + quoteForLog(projectId));
  Timer timer;
  {
    auto s = conn();
    std::optional<int64_t> projectRate;
    bool archived = false;
    Status lookup = [&]() -> Status {
      auto st = s->queryOne("SELECT name,rate_cents,archived_at FROM projects WHERE id=?", projectId);
      if (!st) return std::unexpected(st.error());
      timer.projectName = st->text(0);
      projectRate = st->optInt64(1);
      archived = !st->isNull(2);
      return {};
    }();
    if (!lookup) {
      log("timer.start project lookup failed: " + lookup.error().message);
      if (lookup.error().is(ErrorKind::NotFound))
        return fail("Project not found. Refresh and try again.");
      return fail("Could not read the project. See hourbeacon.log for details.");
    }
    if (archived) return fail("Restore this project before tracking time.");
    int64_t globalRate = 0;
    {
      auto st = s->queryOne("SELECT currency,global_rate_cents FROM settings WHERE id=1");
      if (!st) return std::unexpected(st.error());
      globalRate = st->int64(1);
    }
    timer.rateCents = projectRate.value_or(globalRate);
    timer.description = std::string(trimSpace(descriptionIn));
    if (timer.description.size() > kMaxDescription)
      return fail(ErrorKind::Invalid, limits::kDescriptionTooLong);
    timer.startedAt = timestamp(clock());
    timer.segmentStartedAt = timer.startedAt;
    timer.projectId = projectId;
    auto ins = s->run(
        "INSERT INTO active_timer(singleton,project_id,description,started_at,rate_cents) "
        "VALUES(1,?,?,?,?)",
        projectId, timer.description, timer.startedAt, timer.rateCents);
    if (!ins) {
      log("timer.start insert failed: " + ins.error().message);
      auto st = s->query("SELECT COUNT(*) FROM active_timer");
      bool exists = false;
      if (st) {
        auto row = st->step();
        exists = row && *row && st->int64(0) > 0;
      }
      if (!exists) return fail("Could not save the running timer. See hourbeacon.log for details.");
      return fail("A timer is already running. Stop it first.");
    }
  }
  log(fmt::format("timer.start succeeded project_id={} rate_cents={}", quoteForLog(projectId),
                  timer.rateCents));
  syncTimerWindow();
  return timer;
}

Result<Entry> Service::StopTimer(const std::string& descriptionIn) {
  std::lock_guard lock(timerMu);
  log("timer.stop requested");
  Entry last;
  {
    auto s = conn();
    auto tx = s->begin();
    if (!tx) return std::unexpected(tx.error());
    std::string storedDescription, openStart;
    bool paused = false;
    {
      auto st = s->query(
          "SELECT t.project_id,p.name,t.description,COALESCE(t.segment_started_at,t.started_at),"
          "t.rate_cents,t.paused_at IS NOT NULL FROM active_timer t "
          "JOIN projects p ON p.id=t.project_id WHERE singleton=1");
      if (!st) return std::unexpected(st.error());
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return fail("There’s no running timer.");
      last.projectId = st->text(0);
      last.projectName = st->text(1);
      storedDescription = st->text(2);
      openStart = st->text(3);
      last.rateCents = st->int64(4);
      paused = st->int64(5) != 0;
    }
    Instant now = clock();
    std::string nowText = timestamp(now);
    auto segments = readTimerSegments(*s);
    if (!segments) return std::unexpected(segments.error());
    if (!paused) {
      auto open = makeStorableTimerSegment(openStart, now);
      if (!open) return std::unexpected(open.error());
      segments->push_back(std::move(*open));
    }
    if (segments->empty())
      return fail("The paused timer has no recorded work intervals. Restore a valid backup.");
    std::string_view trimmed = trimSpace(descriptionIn);
    last.description = trimmed.empty() ? storedDescription : std::string(trimmed);
    if (last.description.size() > kMaxDescription)
      return fail(ErrorKind::Invalid, limits::kDescriptionTooLong);
    for (const auto& seg : *segments) {
      auto id = newID();
      if (!id) return std::unexpected(id.error());
      auto ins = s->run(
          "INSERT INTO entries(id,project_id,description,started_at,ended_at,rate_cents,"
          "created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)",
          *id, last.projectId, last.description, seg.StartedAt, seg.EndedAt, last.rateCents,
          nowText, nowText);
      if (!ins) return std::unexpected(ins.error());
      last.id = *id;
      last.startedAt = seg.StartedAt;
      last.endedAt = seg.EndedAt;
      last.durationSeconds = seg.DurationSeconds;
    }
    if (auto r = s->run("DELETE FROM active_timer WHERE singleton=1"); !r)
      return std::unexpected(r.error());
    HB_TRY(tx->commit());
  }
  // The entries are written; a value too large to show (a rate stored above the ceiling by
  // an earlier version) must not fail the stop, so it reads as the largest value.
  last.valueCents = valueCents(last.durationSeconds, last.rateCents);
  log(fmt::format("timer.stop succeeded entry_id={} duration_seconds={}", quote(last.id),
                  last.durationSeconds));
  syncTimerWindow();
  return last;
}

}  // namespace hb
