#include "bridge/contract_ts.hpp"

#include <cstdint>
#include <set>
#include <tuple>

#include "bridge/codec.hpp"

namespace hb {
namespace {

// Every record the methods exchange, in the order the file declares them.
using Records = std::tuple<Settings, Project, Entry, Timer, EntryPage, BackupInfo, ReportOptions,
                           ReportLogo, RestorePreview, ImportPreview, ImportProblem,
                           TrackerImportPreview, AwaySettings, AwaySpan,
                           Reminder, WeekRow, WeekTimesheet, TimelineBlock, DayTimeline,
                           ChartAmount, ChartBucket, ChartProject, ChartSeries,
                           ReportEntry, ReportSummary, ReportPage, RoundingRule,
                           ProjectRoundingRule, RoundingRules, EntryImage, EntryChange,
                           DeletedEntry, SyncDevice, SyncStatus, SyncResult,
                           SyncRecordImage, SyncConflict, ChosenFolder, TimerElsewhere>;

template <typename F>
struct MemberOf;
template <typename R, typename M>
struct MemberOf<FieldOf<R, M>> {
  using type = M;
};

// The TypeScript type of a field's C++ type. Every JSON number is a number to the pages;
// a 128-bit total arrives as one too (wideJson).
template <typename T>
std::string tsType() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, bool>) return "boolean";
  else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, double> ||
                     std::is_same_v<T, Int128>)
    return "number";
  else if constexpr (Record<T>) return Fields<T>::name;
  else if constexpr (requires { typename T::value_type; } &&
                     std::is_same_v<T, std::vector<typename T::value_type>>)
    return tsType<typename T::value_type>() + "[]";
  else if constexpr (requires { typename T::value_type; } &&
                     std::is_same_v<T, std::optional<typename T::value_type>>)
    return tsType<typename T::value_type>() + " | null";
  else static_assert(sizeof(T) == 0, "no TypeScript type for this field");
}

template <typename R>
void declareRecord(std::string& out) {
  out += "export interface ";
  out += Fields<R>::name;
  out += " {\n";
  std::apply(
      [&](const auto&... f) {
        ((out += "  " + std::string(f.key) + ": " +
                 tsType<typename MemberOf<std::remove_cvref_t<decltype(f)>>::type>() + ";\n"),
         ...);
      },
      Fields<R>::list);
  out += "}\n\n";
}

// A contract type name ("integer", "Entry[]", "Timer|null", "null") in TypeScript; records
// it names are added to `used`.
std::string tsTypeOf(const std::string& name, std::set<std::string>& used) {
  if (name.ends_with("|null")) return tsTypeOf(name.substr(0, name.size() - 5), used) + " | null";
  if (name.ends_with("[]")) return tsTypeOf(name.substr(0, name.size() - 2), used) + "[]";
  if (name == "integer" || name == "number") return "number";
  if (name == "string" || name == "boolean" || name == "null") return name;
  used.insert(name);
  return name;
}

}  // namespace

Result<std::string> contractTypeScript(const MethodTable& table) {
  std::string out =
      "// The service's records and methods as the pages see them. Generated from the method\n"
      "// table and the records' field lists (src/bridge/contract_ts.cpp); do not edit. The\n"
      "// bridge's contract test fails when this file differs from what the table gives;\n"
      "// HOURBEACON_WRITE_CONTRACT=1 ctest --preset dev -R Contract. rewrites it.\n\n";
  std::set<std::string> declared;
  std::apply(
      [&](const auto&... record) {
        ((declareRecord<std::remove_cvref_t<decltype(record)>>(out),
          declared.insert(Fields<std::remove_cvref_t<decltype(record)>>::name)),
         ...);
      },
      Records{});

  std::set<std::string> used;
  out += "/** Every method the service answers: its positional arguments and its result. */\n";
  out += "export interface Methods {\n";
  const Json contract = table.contract();
  for (auto it = contract.begin(); it != contract.end(); ++it) {
    std::string args;
    for (const auto& arg : it.value()["args"]) {
      if (!args.empty()) args += ", ";
      args += tsTypeOf(arg.get<std::string>(), used);
    }
    out += "  " + it.key() + ": { args: [" + args +
           "]; result: " + tsTypeOf(it.value()["result"].get<std::string>(), used) + " };\n";
  }
  out += "}\n";
  for (const auto& name : used)
    if (!declared.contains(name))
      return fail(ErrorKind::Internal, "the contract names the record " + name +
                                           ", which contract_ts.cpp does not declare");
  return out;
}

}  // namespace hb
