/*
 * Gives each record type a Fields specialization holding a compile-time tuple of JSON keys paired
 * with member pointers, and drives every conversion from that tuple with std::apply and fold
 * expressions. toJson builds a Json document, while writeJson appends the same shape directly to a
 * string. decode fills a value-initialized record field by field through json_read::value.
 * typeName spells the contract's type names. Vectors and optionals are handled by overloads or
 * branches that recurse into their element type, so a list of records or an optional list needs no
 * extra code.
 */
#pragma once
// The records' JSON forms. Each record's fields are listed once, below, with their JSON keys;
// writing, reading and the pages' contract all follow that list. Writing keeps the list's key
// order; reading takes missing keys and null as zero values, ignores unknown keys and refuses
// a value of the wrong JSON type with a text that names the field.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/away_records.hpp"
#include "core/reminder_records.hpp"
#include "core/chart_records.hpp"
#include "core/history_records.hpp"
#include "app/json_read.hpp"
#include "core/records.hpp"
#include "core/rounding.hpp"
#include "core/sync_records.hpp"
#include "core/sync_timer_records.hpp"
#include "core/transfer_records.hpp"
#include "core/week_records.hpp"
#include "bridge/json_text.hpp"
#include "report/options.hpp"

namespace hb {

// One entry of a field list. M is the member's own type, so one list tuple can hold entries for
// strings, integers, flags, lists and nested records side by side.
template <typename R, typename M>
struct FieldOf {
  const char* key;
  M R::*member;
};
template <typename R, typename M>
constexpr FieldOf<R, M> field(const char* key, M R::*member) {
  return {key, member};
}

// Fields<R>: the record's name and its fields in JSON order.
template <typename R>
struct Fields;

template <>
struct Fields<Settings> {
  static constexpr const char* name = "Settings";
  // Held as a static constexpr tuple, so std::apply can unpack the list at compile time and each
  // fold below expands once per field, in this order.
  static constexpr auto list = std::make_tuple(field("currency", &Settings::currency),
                                               field("globalRateCents", &Settings::globalRateCents));
};
template <>
struct Fields<Project> {
  static constexpr const char* name = "Project";
  static constexpr auto list = std::make_tuple(
      field("id", &Project::id), field("name", &Project::name),
      field("description", &Project::description), field("rateCents", &Project::rateCents),
      field("archived", &Project::archived), field("createdAt", &Project::createdAt),
      field("hours", &Project::hours), field("valueCents", &Project::valueCents));
};
template <>
struct Fields<Entry> {
  static constexpr const char* name = "Entry";
  static constexpr auto list = std::make_tuple(
      field("id", &Entry::id), field("projectId", &Entry::projectId),
      field("projectName", &Entry::projectName), field("description", &Entry::description),
      field("startedAt", &Entry::startedAt), field("endedAt", &Entry::endedAt),
      field("durationSeconds", &Entry::durationSeconds), field("rateCents", &Entry::rateCents),
      field("valueCents", &Entry::valueCents));
};
// An entry of a report: the entry's fields, then what it bills.
template <>
struct Fields<ReportEntry> {
  static constexpr const char* name = "ReportEntry";
  // The first nine keys repeat Entry's keys in Entry's order, so a report entry reads as an entry
  // followed by billedDurationSeconds and billedValueCents.
  static constexpr auto list = std::make_tuple(
      field("id", &ReportEntry::id), field("projectId", &ReportEntry::projectId),
      field("projectName", &ReportEntry::projectName),
      field("description", &ReportEntry::description),
      field("startedAt", &ReportEntry::startedAt), field("endedAt", &ReportEntry::endedAt),
      field("durationSeconds", &ReportEntry::durationSeconds),
      field("rateCents", &ReportEntry::rateCents), field("valueCents", &ReportEntry::valueCents),
      field("billedDurationSeconds", &ReportEntry::billedDurationSeconds),
      field("billedValueCents", &ReportEntry::billedValueCents));
};
template <>
struct Fields<ReportSummary> {
  static constexpr const char* name = "ReportSummary";
  static constexpr auto list = std::make_tuple(
      field("entries", &ReportSummary::entries),
      field("durationSeconds", &ReportSummary::durationSeconds),
      field("valueCents", &ReportSummary::valueCents),
      field("billedDurationSeconds", &ReportSummary::billedDurationSeconds),
      field("billedValueCents", &ReportSummary::billedValueCents),
      field("rounded", &ReportSummary::rounded));
};
template <>
struct Fields<ReportPage> {
  static constexpr const char* name = "ReportPage";
  static constexpr auto list = std::make_tuple(field("items", &ReportPage::items),
                                               field("nextCursor", &ReportPage::nextCursor));
};
template <>
struct Fields<EntryImage> {
  static constexpr const char* name = "EntryImage";
  // Entry's keys without durationSeconds and valueCents, in the same order.
  static constexpr auto list = std::make_tuple(
      field("id", &EntryImage::id), field("projectId", &EntryImage::projectId),
      field("projectName", &EntryImage::projectName),
      field("description", &EntryImage::description), field("startedAt", &EntryImage::startedAt),
      field("endedAt", &EntryImage::endedAt), field("rateCents", &EntryImage::rateCents));
};
template <>
struct Fields<EntryChange> {
  static constexpr const char* name = "EntryChange";
  static constexpr auto list = std::make_tuple(
      field("at", &EntryChange::at), field("kind", &EntryChange::kind),
      field("cause", &EntryChange::cause), field("before", &EntryChange::before),
      field("after", &EntryChange::after));
};
template <>
struct Fields<DeletedEntry> {
  static constexpr const char* name = "DeletedEntry";
  static constexpr auto list =
      std::make_tuple(field("deletedAt", &DeletedEntry::deletedAt),
                      field("cause", &DeletedEntry::cause), field("entry", &DeletedEntry::entry));
};
template <>
struct Fields<RoundingRule> {
  static constexpr const char* name = "RoundingRule";
  static constexpr auto list =
      std::make_tuple(field("mode", &RoundingRule::mode), field("minutes", &RoundingRule::minutes),
                      field("per", &RoundingRule::per));
};
template <>
struct Fields<ProjectRoundingRule> {
  static constexpr const char* name = "ProjectRoundingRule";
  static constexpr auto list = std::make_tuple(field("projectId", &ProjectRoundingRule::projectId),
                                               field("rule", &ProjectRoundingRule::rule));
};
template <>
struct Fields<RoundingRules> {
  static constexpr const char* name = "RoundingRules";
  // The member defaultRule is written and read under the key "default". Keys need not match member
  // names: renaming a member leaves the JSON unchanged, but renaming a key changes what the pages
  // send and receive.
  static constexpr auto list = std::make_tuple(field("default", &RoundingRules::defaultRule),
                                               field("projects", &RoundingRules::projects));
};
template <>
struct Fields<Timer> {
  static constexpr const char* name = "Timer";
  static constexpr auto list = std::make_tuple(
      field("paused", &Timer::paused), field("segmentStartedAt", &Timer::segmentStartedAt),
      field("elapsedSeconds", &Timer::elapsedSeconds), field("projectId", &Timer::projectId),
      field("projectName", &Timer::projectName), field("description", &Timer::description),
      field("startedAt", &Timer::startedAt), field("rateCents", &Timer::rateCents));
};
template <>
struct Fields<TimerElsewhere> {
  static constexpr const char* name = "TimerElsewhere";
  // Starts with deviceId and deviceName, then repeats Timer's keys from paused through startedAt
  // in Timer's order, without rateCents.
  static constexpr auto list = std::make_tuple(
      field("deviceId", &TimerElsewhere::deviceId),
      field("deviceName", &TimerElsewhere::deviceName), field("paused", &TimerElsewhere::paused),
      field("segmentStartedAt", &TimerElsewhere::segmentStartedAt),
      field("elapsedSeconds", &TimerElsewhere::elapsedSeconds),
      field("projectId", &TimerElsewhere::projectId),
      field("projectName", &TimerElsewhere::projectName),
      field("description", &TimerElsewhere::description),
      field("startedAt", &TimerElsewhere::startedAt));
};
template <>
struct Fields<EntryPage> {
  static constexpr const char* name = "EntryPage";
  static constexpr auto list =
      std::make_tuple(field("items", &EntryPage::items), field("total", &EntryPage::total),
                      field("page", &EntryPage::page), field("pageSize", &EntryPage::pageSize));
};
template <>
struct Fields<ChartAmount> {
  static constexpr const char* name = "ChartAmount";
  static constexpr auto list = std::make_tuple(field("project", &ChartAmount::project),
                                               field("seconds", &ChartAmount::seconds),
                                               field("valueCents", &ChartAmount::valueCents));
};
template <>
struct Fields<ChartBucket> {
  static constexpr const char* name = "ChartBucket";
  static constexpr auto list =
      std::make_tuple(field("startAt", &ChartBucket::startAt), field("endAt", &ChartBucket::endAt),
                      field("projects", &ChartBucket::projects));
};
template <>
struct Fields<ChartProject> {
  static constexpr const char* name = "ChartProject";
  static constexpr auto list = std::make_tuple(
      field("projectId", &ChartProject::projectId), field("projectName", &ChartProject::projectName),
      field("seconds", &ChartProject::seconds), field("valueCents", &ChartProject::valueCents));
};
template <>
struct Fields<ChartSeries> {
  static constexpr const char* name = "ChartSeries";
  static constexpr auto list = std::make_tuple(
      field("bucket", &ChartSeries::bucket), field("startAt", &ChartSeries::startAt),
      field("endAt", &ChartSeries::endAt), field("buckets", &ChartSeries::buckets),
      field("projects", &ChartSeries::projects));
};
template <>
struct Fields<BackupInfo> {
  static constexpr const char* name = "BackupInfo";
  static constexpr auto list =
      std::make_tuple(field("id", &BackupInfo::id), field("createdAt", &BackupInfo::createdAt),
                      field("sizeBytes", &BackupInfo::sizeBytes), field("kind", &BackupInfo::kind));
};

template <>
struct Fields<ReportOptions> {
  static constexpr const char* name = "ReportOptions";
  // The members are capitalised while the keys are lower camel case, for example PaymentURL under
  // "paymentUrl", so the key text here, not the member's spelling, is the contract.
  static constexpr auto list = std::make_tuple(
      field("paymentDetails", &ReportOptions::PaymentDetails),
      field("paymentUrl", &ReportOptions::PaymentURL),
      field("paymentLabel", &ReportOptions::PaymentLabel), field("title", &ReportOptions::Title),
      field("brandName", &ReportOptions::BrandName),
      field("preparedBy", &ReportOptions::PreparedBy),
      field("logoBase64", &ReportOptions::LogoBase64));
};
template <>
struct Fields<ReportLogo> {
  static constexpr const char* name = "ReportLogo";
  static constexpr auto list =
      std::make_tuple(field("name", &ReportLogo::Name), field("base64", &ReportLogo::Base64),
                      field("mimeType", &ReportLogo::MimeType));
};

template <>
struct Fields<RestorePreview> {
  static constexpr const char* name = "RestorePreview";
  static constexpr auto list = std::make_tuple(
      field("backupId", &RestorePreview::backupId),
      field("projectCount", &RestorePreview::projectCount),
      field("entryCount", &RestorePreview::entryCount),
      field("restoresActiveTimer", &RestorePreview::restoresActiveTimer),
      field("currentTimerRunning", &RestorePreview::currentTimerRunning));
};
template <>
struct Fields<ImportPreview> {
  static constexpr const char* name = "ImportPreview";
  static constexpr auto list = std::make_tuple(
      field("hasBackup", &ImportPreview::hasBackup),
      field("projectCount", &ImportPreview::projectCount),
      field("entryCount", &ImportPreview::entryCount),
      field("globalRateCents", &ImportPreview::globalRateCents));
};

template <>
struct Fields<ImportProblem> {
  static constexpr const char* name = "ImportProblem";
  static constexpr auto list = std::make_tuple(field("line", &ImportProblem::line),
                                               field("reason", &ImportProblem::reason));
};
template <>
struct Fields<TrackerImportPreview> {
  static constexpr const char* name = "TrackerImportPreview";
  static constexpr auto list = std::make_tuple(
      field("path", &TrackerImportPreview::path), field("layout", &TrackerImportPreview::layout),
      field("timeZone", &TrackerImportPreview::timeZone),
      field("entries", &TrackerImportPreview::entries),
      field("newProjects", &TrackerImportPreview::newProjects),
      field("newProjectNames", &TrackerImportPreview::newProjectNames),
      field("duplicates", &TrackerImportPreview::duplicates),
      field("problems", &TrackerImportPreview::problems),
      field("problemCount", &TrackerImportPreview::problemCount),
      field("columns", &TrackerImportPreview::columns),
      field("mapping", &TrackerImportPreview::mapping),
      field("dateOrderAmbiguous", &TrackerImportPreview::dateOrderAmbiguous),
      field("dateOrder", &TrackerImportPreview::dateOrder));
};

template <>
struct Fields<AwaySettings> {
  static constexpr const char* name = "AwaySettings";
  static constexpr auto list = std::make_tuple(field("awayMinutes", &AwaySettings::awayMinutes),
                                               field("longRunHours", &AwaySettings::longRunHours));
};
template <>
struct Fields<Reminder> {
  static constexpr const char* name = "Reminder";
  static constexpr auto list = std::make_tuple(field("enabled", &Reminder::enabled),
                                               field("time", &Reminder::time),
                                               field("weekdays", &Reminder::weekdays));
};
template <>
struct Fields<AwaySpan> {
  static constexpr const char* name = "AwaySpan";
  static constexpr auto list = std::make_tuple(
      field("id", &AwaySpan::id), field("kind", &AwaySpan::kind),
      field("startedAt", &AwaySpan::startedAt), field("endedAt", &AwaySpan::endedAt),
      field("timerStartedAt", &AwaySpan::timerStartedAt));
};

template <>
struct Fields<WeekRow> {
  static constexpr const char* name = "WeekRow";
  // GetWeekTimesheet fills daySeconds, dayValueCents and dayEntries with seven values each, one
  // per local day from the week's start, and seconds and valueCents with their sums across those
  // days.
  static constexpr auto list = std::make_tuple(
      field("projectId", &WeekRow::projectId), field("projectName", &WeekRow::projectName),
      field("daySeconds", &WeekRow::daySeconds), field("dayValueCents", &WeekRow::dayValueCents),
      field("dayEntries", &WeekRow::dayEntries), field("seconds", &WeekRow::seconds),
      field("valueCents", &WeekRow::valueCents));
};
template <>
struct Fields<WeekTimesheet> {
  static constexpr const char* name = "WeekTimesheet";
  // As GetWeekTimesheet builds it, dayStarts holds eight boundaries, the seven day starts plus the
  // following midnight. A boundary at or past the end of the year 9999 is written as an empty
  // string rather than a timestamp.
  static constexpr auto list = std::make_tuple(
      field("weekStart", &WeekTimesheet::weekStart), field("dayStarts", &WeekTimesheet::dayStarts),
      field("rows", &WeekTimesheet::rows), field("daySeconds", &WeekTimesheet::daySeconds),
      field("dayValueCents", &WeekTimesheet::dayValueCents),
      field("seconds", &WeekTimesheet::seconds), field("valueCents", &WeekTimesheet::valueCents));
};
template <>
struct Fields<TimelineBlock> {
  static constexpr const char* name = "TimelineBlock";
  // GetDayTimeline sets kind to "entry", "timer" or "untracked". Only entry blocks carry an
  // entryId, untracked blocks leave every text but the times empty, and only entries can have
  // overlaps set.
  static constexpr auto list = std::make_tuple(
      field("kind", &TimelineBlock::kind), field("entryId", &TimelineBlock::entryId),
      field("projectId", &TimelineBlock::projectId),
      field("projectName", &TimelineBlock::projectName),
      field("description", &TimelineBlock::description),
      field("startedAt", &TimelineBlock::startedAt), field("endedAt", &TimelineBlock::endedAt),
      field("durationSeconds", &TimelineBlock::durationSeconds),
      field("overlaps", &TimelineBlock::overlaps));
};
template <>
struct Fields<DayTimeline> {
  static constexpr const char* name = "DayTimeline";
  static constexpr auto list = std::make_tuple(
      field("dayStart", &DayTimeline::dayStart), field("dayEnd", &DayTimeline::dayEnd),
      field("blocks", &DayTimeline::blocks), field("trackedSeconds", &DayTimeline::trackedSeconds),
      field("untrackedSeconds", &DayTimeline::untrackedSeconds));
};

template <>
struct Fields<SyncDevice> {
  static constexpr const char* name = "SyncDevice";
  static constexpr auto list = std::make_tuple(field("deviceId", &SyncDevice::deviceId),
                                               field("deviceName", &SyncDevice::deviceName),
                                               field("lastSeenAt", &SyncDevice::lastSeenAt));
};
template <>
struct Fields<SyncStatus> {
  static constexpr const char* name = "SyncStatus";
  static constexpr auto list = std::make_tuple(
      field("enabled", &SyncStatus::enabled), field("folder", &SyncStatus::folder),
      field("deviceId", &SyncStatus::deviceId), field("deviceName", &SyncStatus::deviceName),
      field("lastSyncAt", &SyncStatus::lastSyncAt), field("devices", &SyncStatus::devices),
      field("conflicts", &SyncStatus::conflicts), field("problem", &SyncStatus::problem));
};
template <>
struct Fields<SyncResult> {
  static constexpr const char* name = "SyncResult";
  static constexpr auto list = std::make_tuple(field("written", &SyncResult::written),
                                               field("applied", &SyncResult::applied),
                                               field("conflicts", &SyncResult::conflicts));
};
template <>
struct Fields<SyncRecordImage> {
  static constexpr const char* name = "SyncRecordImage";
  // EntryImage's keys in the same order, with name inserted after projectName and archived added
  // at the end.
  static constexpr auto list = std::make_tuple(
      field("id", &SyncRecordImage::id), field("projectId", &SyncRecordImage::projectId),
      field("projectName", &SyncRecordImage::projectName), field("name", &SyncRecordImage::name),
      field("description", &SyncRecordImage::description),
      field("startedAt", &SyncRecordImage::startedAt), field("endedAt", &SyncRecordImage::endedAt),
      field("rateCents", &SyncRecordImage::rateCents),
      field("archived", &SyncRecordImage::archived));
};
template <>
struct Fields<SyncConflict> {
  static constexpr const char* name = "SyncConflict";
  static constexpr auto list = std::make_tuple(
      field("id", &SyncConflict::id), field("kind", &SyncConflict::kind),
      field("entity", &SyncConflict::entity), field("recordId", &SyncConflict::recordId),
      field("keptFrom", &SyncConflict::keptFrom), field("otherFrom", &SyncConflict::otherFrom),
      field("keptAt", &SyncConflict::keptAt), field("otherAt", &SyncConflict::otherAt),
      field("kept", &SyncConflict::kept), field("other", &SyncConflict::other),
      field("detectedAt", &SyncConflict::detectedAt));
};
template <>
struct Fields<ChosenFolder> {
  static constexpr const char* name = "ChosenFolder";
  static constexpr auto list = std::make_tuple(field("path", &ChosenFolder::path));
};

// A type is a record exactly when a Fields specialization with a list exists. The writers and
// decode test this before anything else, which is why every record type needs a Fields entry
// above.
template <typename T>
concept Record = requires { Fields<T>::list; };

// ---- Writing

template <typename T>
Json toJson(const T& v);

// For vectors and optionals these overloads are more specialised than the generic template, so
// overload resolution picks them and the generic body never receives a container.
template <typename T>
Json toJson(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& v : list) out.push_back(toJson(v));
  return out;
}
template <typename T>
Json toJson(const std::optional<T>& v) {
  // An empty optional is written as JSON null; the key is still present.
  return v ? toJson(*v) : Json(nullptr);
}
template <typename T>
Json toJson(const T& v) {
  if constexpr (Record<T>) {
    Json j = Json::object();
    // The comma fold assigns the fields left to right in list order, each value converted by
    // whichever toJson overload matches its member type.
    std::apply([&](const auto&... f) { ((j[f.key] = toJson(v.*(f.member))), ...); },
               Fields<T>::list);
    return j;
  } else if constexpr (std::is_same_v<T, Int128>) {
    return wideJson(v);
  } else {
    return Json(v);
  }
}

// ---- Writing text
// The same forms as toJson(v) printed by bridge::jsonText, written straight to the text
// without building a document: a list of 500 entries is one string grown in place.

template <typename T>
void writeJson(std::string& out, const T& v);

// Elements are joined by a bare comma with no spaces, and an empty vector gives [].
template <typename T>
void writeJson(std::string& out, const std::vector<T>& list) {
  out += '[';
  bool first = true;
  for (const auto& v : list) {
    if (!first) out += ',';
    first = false;
    writeJson(out, v);
  }
  out += ']';
}
template <typename T>
void writeJson(std::string& out, const std::optional<T>& v) {
  if (v)
    writeJson(out, *v);
  else
    out += "null";
}
template <typename T>
void writeJson(std::string& out, const T& v) {
  if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    // Each field runs as an immediately invoked lambda inside a comma fold. This writes, in list
    // order, a comma before every field but the first, then the quoted key, a colon and the value.
    std::apply(
        [&](const auto&... f) {
          (
              [&] {
                if (!first) out += ',';
                first = false;
                bridge::appendString(out, f.key);
                out += ':';
                writeJson(out, v.*(f.member));
              }(),
              ...);
        },
        Fields<T>::list);
    out += '}';
  } else if constexpr (std::is_same_v<T, std::string>) {
    bridge::appendString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    bridge::appendFlag(out, v);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    bridge::appendInteger(out, v);
  } else if constexpr (std::is_same_v<T, double>) {
    bridge::appendNumber(out, v);
  } else if constexpr (std::is_same_v<T, Int128>) {
    bridge::appendWide(out, v);
  } else {
    // sizeof(T) == 0 depends on T, so the assertion fires only when this branch is instantiated
    // for a type with no text form, and not for every use of the template.
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

template <typename T>
std::string jsonTextOf(const T& v) {
  std::string out;
  writeJson(out, v);
  return out;
}

// ---- Reading


template <typename T>
struct IsOptionalRecord : std::false_type {};
// Only an optional whose value type is a record matches here; other optionals take decode's final
// branch.
template <Record R>
struct IsOptionalRecord<std::optional<R>> : std::true_type {};

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

// Decoding of a method argument into its parameter type.
template <typename T>
Result<T> decode(const Json& v) {
  T out{};
  if constexpr (IsOptionalRecord<T>::value) {
    // null (or a missing argument) is no record; anything else must be the record.
    if (v.is_null()) return out;
    // A present optional record is decoded by the record branch; if that fails, the error returns
    // before out is assigned.
    out = HB_TRY(decode<typename T::value_type>(v));
  } else if constexpr (Record<T>) {
    HB_TRY(json_read::object(v, Fields<T>::name));
    // Reached with null only if json_read::object lets it through, in which case the record stays
    // value-initialised.
    if (v.is_null()) return out;
    Status status;
    // One Status is threaded through the fold. Once a field fails, status keeps that failure and
    // the later fields are not read. The error therefore names the first failing field in list
    // order, for example "Project.rateCents" when rateCents holds a string. A missing key is
    // passed on as a default Json, which is null.
    std::apply(
        [&](const auto&... f) {
          ((status = status ? json_read::value(v.contains(f.key) ? v[f.key] : Json(),
                                               std::string(Fields<T>::name) + "." + f.key,
                                               out.*(f.member))
                            : status),
           ...);
        },
        Fields<T>::list);
    // Returns the first field error, if any; otherwise every listed field has been read.
    HB_TRY(std::move(status));
  } else if constexpr (IsList<T>::value) {
    // A list argument: null (or missing) is the empty list.
    if (v.is_null()) return out;
    // A value that is not a list fails with its JSON type name. Each element is decoded on its
    // own, and the first element that fails ends the whole decode with that element's error.
    if (!v.is_array())
      return fail(ErrorKind::Invalid, "json: expected a list, got " + jsonTypeName(v));
    for (const auto& item : v) out.push_back(HB_TRY(decode<typename T::value_type>(item)));
  } else {
    // A bare argument has no field name, so its error names its kind: "text" for a string, "flag"
    // for a bool, and "integer" for every other type.
    const char* where = std::is_same_v<T, std::string> ? "text"
                        : std::is_same_v<T, bool>      ? "flag"
                                                       : "integer";
    HB_TRY(json_read::value(v, where, out));
  }
  return out;
}

// ---- The pages' contract

// The contract's name of a parameter or result type: "string", "integer", "boolean",
// "number", a record's name, "X[]" for lists, "X|null" for optional values, "null" for none.
template <typename T>
std::string typeName() {
  // The branches are tried in order, and the requires checks guard the use of T::value_type, so a
  // type without one reaches the static_assert instead of a hard error. For example,
  // std::vector<std::optional<Entry>> gives "Entry|null" + "[]" = "Entry|null[]", while
  // std::optional<std::vector<Entry>> gives "Entry[]|null".
  if constexpr (std::is_void_v<T>) return "null";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, bool>) return "boolean";
  else if constexpr (std::is_same_v<T, int64_t>) return "integer";
  else if constexpr (std::is_same_v<T, double>) return "number";
  else if constexpr (Record<T>) return Fields<T>::name;
  else if constexpr (requires { typename T::value_type; } &&
                     std::is_same_v<T, std::vector<typename T::value_type>>)
    return typeName<typename T::value_type>() + "[]";
  else if constexpr (requires { typename T::value_type; } &&
                     std::is_same_v<T, std::optional<typename T::value_type>>)
    return typeName<typename T::value_type>() + "|null";
  else static_assert(sizeof(T) == 0, "no contract name for this type");
}

}  // namespace hb
