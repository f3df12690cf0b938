// The one call envelope both hosts use: reading a message, running it, the reply's form.

#include "bridge/envelope.hpp"
#include "report/options.hpp"
#include "support/support.hpp"

namespace hb::test {
namespace {

// A missing args key, null, and [] all become an empty array, so the dispatch always receives an
// array.
TEST(ParseCall, MissingOrNullArgumentsMeanNone) {
  struct Case {
    const char* message;
    size_t args;
  } cases[] = {
      {R"({"method":"GetSettings"})", 0},
      {R"({"method":"GetSettings","args":null})", 0},
      {R"({"method":"GetSettings","args":[]})", 0},
      {R"({"method":"ListProjects","args":[true]})", 1},
  };
  for (const auto& c : cases) {
    auto call = bridge::parseCall(c.message);
    ASSERT_TRUE(call) << c.message << ": " << call.error().message;
    EXPECT_TRUE(call->args.is_array()) << c.message;
    EXPECT_EQ(call->args.size(), c.args) << c.message;
  }
}

TEST(ParseCall, RefusalsAreInvalidWithTheReasonAlone) {
  // Builds a call whose only argument is depth nested arrays; together with the outer object, that
  // is depth+1 levels.
  auto nested = [](size_t depth) {
    return R"({"method":"SaveProject","args":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // A record argument with `keys` distinct keys; `tail` ends the message.
  auto wide = [](size_t keys, std::string_view tail = "]}") {
    // Builds one record with keys "k0" to "k{n-1}", each set to 0; the default tail closes the
    // argument array and the call object.
    std::string message = R"({"method":"SaveProject","args":[{)";
    // Only the first key goes in without a leading comma.
    for (size_t i = 0; i < keys; ++i) message += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return message + "}" + std::string(tail);
  };
  // Each refusal carries only its reason and the Invalid kind; only the argument-shape message
  // names the method.
  struct Case {
    std::string message, reason;
  } cases[] = {
      {"", "a call is an object {method, args}"},
      {"{broken", "a call is an object {method, args}"},
      {"[1]", "a call is an object {method, args}"},
      {R"({"args":[]})", "a call needs a method name"},
      {R"({"method":"StartTimer","args":{}})", "StartTimer arguments must be an array"},
      // The object itself is one level: 64 arrays inside it make 65.
      {nested(64), "a call nests deeper than 64 levels"},
      {nested(50000), "a call nests deeper than 64 levels"},
      {nested(50000).substr(0, 40000), "a call nests deeper than 64 levels"},
      {std::string(bridge::kMaxMessageBytes + 1, ' '), "a call is larger than 16 MiB"},
      {wide(10001), "an object in a call has more than 10000 keys"},
      {wide(80000), "an object in a call has more than 10000 keys"},
      // Refused while reading, before the malformed end is reached.
      {wide(80000, "]"), "an object in a call has more than 10000 keys"},
  };
  for (const auto& c : cases) {
    auto call = bridge::parseCall(c.message);
    ASSERT_FALSE(call) << c.message.substr(0, 80);
    EXPECT_EQ(call.error().message, c.reason) << c.message.substr(0, 80);
    EXPECT_TRUE(call.error().is(ErrorKind::Invalid));
  }
  // 63 arrays inside the object make exactly 64 levels, which is the largest depth accepted.
  EXPECT_TRUE(bridge::parseCall(nested(63))) << "63 arrays in the object are 64 levels";
  // The bound is per object: two records of the most keys each are taken.
  std::string twoWide = wide(10000, "");
  // find('{', 1) skips the call's own brace and finds the record's opening brace. Because both
  // texts share the same prefix, the same offset in wide(10000) starts its record, so the result
  // is two records of 10000 keys each, separated by a comma.
  twoWide += "," + wide(10000).substr(twoWide.find('{', 1));
  auto call = bridge::parseCall(twoWide);
  ASSERT_TRUE(call) << call.error().message;
  ASSERT_EQ(call->args.size(), 2u);
  EXPECT_EQ(call->args[1].size(), 10000u);
}

TEST(ParseCall, OnlyADocumentCallMayBeLargerThanOrdinaryCalls) {
  // Builds of 16 and 64 MiB strictly under sanitizers are skipped; the limits are checked in the
  // normal build.
  if (kSanitized) GTEST_SKIP() << "16 and 64 MiB calls: their limits are proven by the normal build";
  // A text that makes the message larger than ordinary calls, but not than document calls.
  const std::string big(bridge::kMaxMessageBytes + 1024, 'A');
  // Puts the large text between a head and a tail, so the overall size is the same in every case
  // and only the method key differs.
  auto message = [](std::string_view head, std::string_view tail) {
    return std::string(head) + std::string(bridge::kMaxMessageBytes + 1024, 'A') +
           std::string(tail);
  };
  // Only a call whose top-level method is SavePDF gets the larger size limit. The method may come
  // after the arguments, but a later method key replaces it, and a "method" inside an argument
  // does not count.
  struct Case {
    const char* name;
    std::string message;
    std::string reason;  // empty: read, with the big text as the one argument
  } cases[] = {
      {"SavePDF with its text", message(R"({"method":"SavePDF","args":[")", R"("]})"), ""},
      {"method after the arguments", message(R"({"args":[")", R"("],"method":"SavePDF"})"), ""},
      {"another method", message(R"({"method":"SaveProject","args":[")", R"("]})"),
       "a call is larger than 16 MiB"},
      {"no method", message(R"({"args":[")", R"("]})"), "a call is larger than 16 MiB"},
      {"a later method replaces SavePDF",
       message(R"({"method":"SavePDF","args":[")", R"("],"method":"SaveProject"})"),
       "a call is larger than 16 MiB"},
      {"SavePDF named inside an argument",
       message(R"({"args":[{"method":"SavePDF"},")", R"("]})"),
       "a call is larger than 16 MiB"},
      // The larger size never becomes a larger tree: the bytes as many small values.
      {"SavePDF with many values",
       R"({"method":"SavePDF","args":[)" +
           repeat("0,", static_cast<int>(bridge::kMaxMessageBytes / 2)) + "0]}",
       "a call is larger than 16 MiB"},
      {"SavePDF larger than document calls",
       R"({"method":"SavePDF","args":[")" + std::string(bridge::kMaxDocumentCallBytes, 'A') +
           R"("]})",
       "a call is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    auto call = bridge::parseCall(c.message);
    if (c.reason.empty()) {
      ASSERT_TRUE(call) << c.name << ": " << call.error().message;
      EXPECT_EQ(call->method, "SavePDF") << c.name;
      ASSERT_EQ(call->args.size(), 1u) << c.name;
      EXPECT_EQ(call->args[0], big) << c.name;
    } else {
      ASSERT_FALSE(call) << c.name;
      EXPECT_EQ(call.error().message, c.reason) << c.name;
      EXPECT_TRUE(call.error().is(ErrorKind::Invalid)) << c.name;
    }
  }
  // The text of the largest PDF a preview gives passes whole.
  const std::string largest(kMaxPDFBase64, 'A');
  auto call = bridge::parseCall(R"({"method":"SavePDF","args":[")" + largest + R"("]})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->args[0].get_ref<const std::string&>().size(), kMaxPDFBase64);
}

class Envelope : public ServiceTest {
 protected:
  // A call that fails to parse throws, so a test fails with the parser's reason. Otherwise the
  // reply is parsed back into JSON, so comparisons are made on structure, not on key spacing or
  // order in the text.
  Json reply(std::string_view message) {
    auto call = bridge::parseCall(message);
    if (!call) throw std::runtime_error(call.error().message);
    return Json::parse(bridge::envelopeText(bridge::dispatchText(*app, *call)));
  }
};

// A refusal about one field carries a "field" key, as the currency refusal does here.
TEST_F(Envelope, ValueOrTheServiceTextWithItsKind) {
  EXPECT_EQ(reply(R"({"method":"GetSettings","args":null})"),
            (Json{{"ok", true}, {"value", {{"currency", "USD"}, {"globalRateCents", 7500}}}}));
  EXPECT_EQ(reply(R"({"method":"UpdateSettings","args":["EUR",0]})"),
            (Json{{"ok", false},
                  {"error", "Currency stays USD for this file."},
                  {"kind", "invalid"},
                  {"field", "currency"}}));
  // A refusal about no one field carries no "field" key.
  EXPECT_EQ(reply(R"({"method":"StopTimer","args":[""]})"),
            (Json{{"ok", false}, {"error", "There’s no running timer."}, {"kind", "conflict"}}));
  EXPECT_EQ(reply(R"({"method":"Nope"})"),
            (Json{{"ok", false}, {"error", "unknown method \"Nope\""}, {"kind", "invalid"}}));
  // Argument-count and type refusals take the same envelope form, with the invalid kind.
  EXPECT_EQ(reply(R"({"method":"GetSettings","args":[1]})"),
            (Json{{"ok", false},
                  {"error", "GetSettings expects 0 arguments, got 1"},
                  {"kind", "invalid"}}));
  EXPECT_EQ(reply(R"({"method":"ListProjects","args":["yes"]})")["kind"], "invalid");
}

// A name that differs from another project's only in letter case is refused by the
// database's uniqueness rule; the page shows its own sentence for it, chosen by the kind.
TEST_F(Envelope, ANameTakenInAnotherCaseIsAConflict) {
  ASSERT_EQ(reply(R"({"method":"SaveProject","args":[{"name":"Alpha"}]})")["ok"], true);
  Json refused = reply(R"({"method":"SaveProject","args":[{"name":"ALPHA"}]})");
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["kind"], "conflict");
  EXPECT_EQ(refused["field"], "name");
  // The database's uniqueness message passes through behind a "save project:" prefix, and the kind
  // alone tells the page which sentence to show.
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("save project: UNIQUE"))
      << refused["error"];
  // A blank name is refused before the database is reached, so it is invalid, not a conflict.
  EXPECT_EQ(reply(R"({"method":"SaveProject","args":[{"name":" "}]})")["kind"], "invalid");
}

TEST(EnvelopeKinds, EachKindHasItsNameInBothForms) {
  struct Case {
    ErrorKind kind;
    const char* name;
  } cases[] = {
      {ErrorKind::Internal, "internal"},   {ErrorKind::Invalid, "invalid"},
      {ErrorKind::NotFound, "notFound"},   {ErrorKind::Conflict, "conflict"},
      {ErrorKind::Cancelled, "cancelled"},
  };
  for (const auto& c : cases) {
    // The same error is given both as a Json result and as a text result; both forms must give the
    // same reply, including the escaped quotes.
    Result<Json> failed = std::unexpected(Error{"why \"quoted\"", c.kind});
    Result<std::string> failedText = std::unexpected(Error{"why \"quoted\"", c.kind});
    Json expected{{"ok", false}, {"error", "why \"quoted\""}, {"kind", c.name}};
    EXPECT_EQ(bridge::envelope(failed), expected) << c.name;
    EXPECT_EQ(Json::parse(bridge::envelopeText(failedText)), expected) << c.name;
  }
}

// A field name is added only when it is non-empty, and one containing quotes must survive escaping
// in the text form.
TEST(EnvelopeFields, AFieldTravelsInBothFormsOnlyWhenNamed) {
  struct Case {
    std::string field;
    Json expected;
  } cases[] = {
      {"", Json{{"ok", false}, {"error", "Enter a name."}, {"kind", "invalid"}}},
      {"name",
       Json{{"ok", false}, {"error", "Enter a name."}, {"kind", "invalid"}, {"field", "name"}}},
      {"a \"b\"",
       Json{{"ok", false}, {"error", "Enter a name."}, {"kind", "invalid"}, {"field", "a \"b\""}}},
  };
  for (const auto& c : cases) {
    const Error error{"Enter a name.", ErrorKind::Invalid, c.field};
    EXPECT_EQ(bridge::envelope(std::unexpected(error)), c.expected) << c.field;
    const std::string text = bridge::envelopeText(std::unexpected(error));
    EXPECT_EQ(Json::parse(text), c.expected) << c.field;
    // Checks the raw text as well: an empty field must not be written at all, not even under the
    // key name.
    EXPECT_EQ(text.find("\"field\"") != std::string::npos, !c.field.empty()) << text;
  }
}

TEST(JsonText, InvalidUtf8IsReplacedNotThrown) {
  std::string out;
  // A lead byte with no continuation is written as U+FFFD (bytes EF BF BD) instead of throwing, so
  // a bad description cannot break a reply.
  ASSERT_NO_THROW(out = bridge::jsonText(Json(std::string("bad \xc3"))));
  EXPECT_EQ(out, "\"bad \xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace hb::test
