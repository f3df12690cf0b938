// The method table: JSON arguments in, JSON results or error texts out.

#include "bridge/methods.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

class Bridge : public ServiceTest {
 protected:
  // Parses the argument text as JSON before the table sees it, so each test writes its arguments
  // as the text the pages send, and refusals come back through the same Result the table returns.
  Result<Json> call(const std::string& method, const std::string& args) {
    return callBridge(*app, method, Json::parse(args));
  }
};

// Runs on an empty database, so each reader answers its empty form: null for the timer, an empty
// array for the lists.
TEST_F(Bridge, NullTimerAndEmptyLists) {
  EXPECT_EQ(must(call("GetActiveTimer", "[]")).dump(), "null");
  EXPECT_EQ(must(call("ListProjects", "[true]")).dump(), "[]");
  EXPECT_EQ(must(call("ListEntries", "[\"\", 500]")).dump(), "[]");
  EXPECT_EQ(must(call("GetReportEntries", R"(["", "", ""])")).dump(), "[]");
  // Both bounds are given with different UTC offsets, and the range is still taken.
  EXPECT_EQ(must(call("GetReportEntries",
                      R"(["", "2025-03-01T00:00:00+01:00", "2025-04-01T00:00:00+02:00"])"))
                .dump(),
            "[]");
  // An end without a start is refused with the service's own sentence, not with an
  // argument-decoding message.
  EXPECT_EQ(errorOf(call("GetReportEntries", R"(["", "", "2025-04-01T00:00:00Z"])")),
            "Choose a valid date range.");
  // An empty page still echoes the page and page size it was asked for, with a total of 0.
  EXPECT_EQ(must(call("ListEntriesPage", R"(["", "", "", "", 1, 25])")).dump(),
            R"({"items":[],"total":0,"page":1,"pageSize":25})");
  // UpdateSettings answers null, and the following GetSettings shows the stored values, so the
  // write really happened.
  EXPECT_EQ(must(call("UpdateSettings", R"(["USD", 8000])")).dump(), "null");
  EXPECT_EQ(must(call("GetSettings", "[]")).dump(), R"({"currency":"USD","globalRateCents":8000})");
}

TEST_F(Bridge, RecordsWithMissingAndUnknownKeysAndTheirWrittenForm) {
  // "colour" is not a Project field and is dropped without a refusal; the keys that are left out
  // take their defaults: a null rate, an empty description, and not archived.
  auto p = must(call("SaveProject", R"([{"name": "Alpha", "colour": "red"}])"));
  EXPECT_EQ(p["rateCents"], nullptr);
  EXPECT_EQ(p["description"], "");
  EXPECT_EQ(p["archived"], false);
  auto list = must(call("ListProjects", "[false]"));
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  // The expected order is not alphabetical, so this checks that the written form keeps the order
  // the fields are written in.
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "rateCents", "archived",
                                            "createdAt", "hours", "valueCents"}));
  EXPECT_TRUE(list[0]["hours"].is_number());
  // The argument text is built from the saved project's id, so the timer names a project that
  // exists.
  auto timer = must(call("StartTimer", Json::array({p["id"], "x"}).dump()));
  keys.clear();
  for (auto it = timer.begin(); it != timer.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"paused", "segmentStartedAt", "elapsedSeconds", "projectId",
                                      "projectName", "description", "startedAt", "rateCents"}));
}

// Each refusal's text reaches the caller unchanged, including the typographic apostrophe in the
// timer message.
TEST_F(Bridge, FailuresCarryTheServiceTextUnchanged) {
  EXPECT_EQ(errorOf(call("SaveProject", R"([{"name": "  "}])")), "Enter a project name.");
  EXPECT_EQ(errorOf(call("SaveEntry", R"([{}])")), "Enter a valid start time.");
  EXPECT_EQ(errorOf(call("StopTimer", R"([""])")), "There’s no running timer.");
}

// Covers unknown names (the lifecycle methods, and a name that differs only in letter case), wrong
// counts, and type mismatches. An object in place of the argument array counts as 0 arguments. 1e3
// is refused although its value is whole, and 2^63 is one past the int64 maximum.
TEST_F(Bridge, MalformedCallsNeverEnterTheService) {
  struct Case {
    std::string method, args, message;
  } cases[] = {
      {"Nope", "[]", "unknown method \"Nope\""},
      {"ServiceStartup", "[]", "unknown method \"ServiceStartup\""},
      {"ServiceShutdown", "[]", "unknown method \"ServiceShutdown\""},
      {"listEntries", "[\"\", 0]", "unknown method \"listEntries\""},
      {"ListProjects", "[]", "ListProjects expects 1 argument, got 0"},
      {"UpdateSettings", "[\"USD\"]", "UpdateSettings expects 2 arguments, got 1"},
      {"GetSettings", "[1]", "GetSettings expects 0 arguments, got 1"},
      {"GetSettings", "{}", "GetSettings expects 0 arguments, got 0"},
      {"UpdateSettings", "[\"USD\", \"5000\"]",
       "UpdateSettings argument 2: json: cannot decode string into integer of type integer"},
      {"UpdateSettings", "[\"USD\", 50.5]",
       "UpdateSettings argument 2: json: cannot decode number into integer of type integer"},
      {"UpdateSettings", "[\"USD\", 1e3]",
       "UpdateSettings argument 2: json: cannot decode number into integer of type integer"},
      {"UpdateSettings", "[\"USD\", 9223372036854775808]",
       "UpdateSettings argument 2: json: 9223372036854775808 is out of range for integer"},
      {"ListProjects", "[\"yes\"]",
       "ListProjects argument 1: json: cannot decode string into flag of type boolean"},
      {"SaveProject", R"([{"name": 5}])",
       "SaveProject argument 1: json: cannot decode integer into Project.name of type string"},
      {"SaveProject", R"([{"name": "A", "rateCents": "9"}])",
       "SaveProject argument 1: json: cannot decode string into Project.rateCents of type integer"},
      {"SaveProject", R"([[]])",
       "SaveProject argument 1: json: cannot decode array into Project of type object"},
      {"SaveEntry", R"([{"rateCents": 1.5}])",
       "SaveEntry argument 1: json: cannot decode number into Entry.rateCents of type integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(call(c.method, c.args)), c.message) << c.method;
  // No project exists and the rate is still the starting 7500, so none of these calls reached the
  // service.
  EXPECT_EQ(count("projects"), 0);
  EXPECT_EQ(scalar("SELECT global_rate_cents FROM settings"), "7500");
}

TEST_F(Bridge, DuplicateKeysTakeTheLastAndNullIsZero) {
  // With a repeated key the last value wins, and an explicit null rate stays null rather than
  // becoming a number.
  auto p = must(call("SaveProject", R"([{"name": "First", "name": "Second", "rateCents": null}])"));
  EXPECT_EQ(p["name"], "Second");
  EXPECT_EQ(p["rateCents"], nullptr);
}

// Arguments of the right types for a method of the table, from its contract entry: the zero
// value of each (a record with no keys takes its fields' zero values).
Json zeroArguments(const Json& types) {
  // Maps each type name in the contract entry to that type's zero value; for example
  // ["string","integer","Entry"] gives ["",0,{}]. A name ending in "[]" becomes an empty array,
  // and any other unlisted name is taken as a record.
  Json args = Json::array();
  for (const auto& type : types) {
    const std::string name = type.get<std::string>();
    if (name == "string")
      args.push_back("");
    else if (name == "integer")
      args.push_back(0);
    else if (name == "boolean")
      args.push_back(false);
    else if (name.ends_with("[]"))
      args.push_back(Json::array());
    else
      args.push_back(Json::object());
  }
  return args;
}

// Each method gets its zero arguments plus one extra null, so the count is always n+1. For
// example, ListProjects (n=1) must answer "ListProjects expects 1 argument, got 2", singular
// because n is 1.
TEST_F(Bridge, EveryMethodRefusesAWrongArgumentCountByName) {
  const auto& table = MethodTable::instance();
  const Json contract = table.contract();
  // The check needs at least 40 names, so the loop cannot pass by running over an empty table.
  ASSERT_GE(table.names().size(), 40u);
  for (const auto& name : table.names()) {
    const size_t n = contract.at(name).at("args").size();
    Json args = zeroArguments(contract.at(name).at("args"));
    args.push_back(nullptr);
    auto r = callBridge(*app, name, args);
    ASSERT_FALSE(r) << name;
    EXPECT_TRUE(r.error().is(ErrorKind::Invalid)) << name;
    EXPECT_EQ(r.error().message, name + " expects " + std::to_string(n) + " argument" +
                                     (n == 1 ? "" : "s") + ", got " + std::to_string(n + 1));
  }
  // No project or timer exists afterwards, so each refusal came before any change.
  EXPECT_EQ(count("projects"), 0);
  EXPECT_EQ(count("active_timer"), 0);
}

TEST_F(Bridge, EveryMethodAnswersWellFormedArgumentsWithAnEnvelope) {
  // On an empty database, without a desktop: a value, or a refusal with its text and kind,
  // written as the hosts send it; nothing escapes as an exception.
  const auto& table = MethodTable::instance();
  const Json contract = table.contract();
  for (const auto& name : table.names()) {
    const Json args = zeroArguments(contract.at(name).at("args"));
    Result<std::string> answer;
    // callText gives the answer as text; envelopeText wraps it, and parsing the result back checks
    // that the reply is valid JSON.
    EXPECT_NO_THROW(answer = table.callText(*app, name, args)) << name;
    const Json reply = Json::parse(bridge::envelopeText(answer));
    ASSERT_TRUE(reply.at("ok").is_boolean()) << name;
    if (reply["ok"]) {
      EXPECT_TRUE(reply.contains("value")) << name;
    } else {
      EXPECT_FALSE(reply.at("error").get<std::string>().empty()) << name;
      EXPECT_FALSE(reply.at("kind").get<std::string>().empty()) << name;
      // A refusal of the service, not of the arguments: they decode.
      EXPECT_FALSE(reply["error"].get<std::string>().starts_with(name + " ")) << reply.dump();
    }
  }
  // HideFloatingTimer still answers null on a service that has no desktop.
  EXPECT_EQ(must(call("HideFloatingTimer", "[]")).dump(), "null");
}

}  // namespace
}  // namespace hb::test
