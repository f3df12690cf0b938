#include "bridge/envelope.hpp"

#include <vector>

#include "app/values.hpp"
#include "bridge/methods.hpp"

namespace hb::bridge {

namespace {

// Walks a message without building it, to learn whether it is JSON, how deep it nests and
// how many keys its objects hold; it stops at the first bound crossed.
class DepthCheck : public nlohmann::json_sax<Json> {
 public:
  bool tooDeep = false;
  bool tooManyKeys = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    keys_.push_back(0);
    return enter();
  }
  bool end_object() override {
    keys_.pop_back();
    return leave();
  }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool key(string_t&) override {
    if (++keys_.back() > kMaxObjectKeys) tooManyKeys = true;
    return !tooManyKeys;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
  std::vector<size_t> keys_;  // one count per open object, innermost last
  bool enter() {
    if (++depth_ > kMaxDepth) tooDeep = true;
    return !tooDeep;
  }
  bool leave() {
    --depth_;
    return true;
  }
};

std::unexpected<Error> invalid(std::string reason) {
  return fail(ErrorKind::Invalid, std::move(reason));
}

}  // namespace

Result<Call> parseCall(std::string_view message) {
  if (message.size() > kMaxMessageBytes)
    return invalid("a call is larger than " + std::to_string(kMaxMessageBytes / (1024 * 1024)) +
                   " MiB");
  DepthCheck check;
  bool wellFormed = Json::sax_parse(message, &check, Json::input_format_t::json, false);
  if (check.tooDeep)
    return invalid("a call nests deeper than " + std::to_string(kMaxDepth) + " levels");
  if (check.tooManyKeys)
    return invalid("an object in a call has more than " + std::to_string(kMaxObjectKeys) + " keys");
  if (!wellFormed) return invalid("a call is an object {method, args}");
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return invalid("a call is an object {method, args}");
  auto method = parsed.find("method");
  if (method == parsed.end() || !method->is_string() ||
      method->get_ref<const std::string&>().empty())
    return invalid("a call needs a method name");
  Call call{std::move(method->get_ref<std::string&>()), Json::array()};
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
    if (!args->is_array()) return invalid(call.method + " arguments must be an array");
    call.args = std::move(*args);
  }
  return call;
}

Result<Json> dispatch(App& app, const Call& call) {
  try {
    return MethodTable::instance().call(app, call.method, call.args);
  } catch (const std::exception& e) {
    return fail(call.method + ": " + e.what());
  }
}

Result<std::string> dispatchText(App& app, const Call& call) {
  try {
    return MethodTable::instance().callText(app, call.method, call.args);
  } catch (const std::exception& e) {
    return fail(call.method + ": " + e.what());
  }
}

std::string_view kindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Invalid:
      return "invalid";
    case ErrorKind::NotFound:
      return "notFound";
    case ErrorKind::Conflict:
      return "conflict";
    case ErrorKind::Cancelled:
      return "cancelled";
    case ErrorKind::Internal:
      break;
  }
  return "internal";
}

std::string envelopeText(const Result<std::string>& outcome) {
  std::string out;
  if (!outcome) {
    out = R"({"ok":false,"error":)";
    appendString(out, outcome.error().message);
    out += R"(,"kind":")";
    out += kindName(outcome.error().kind);
    out += '"';
  } else {
    out.reserve(outcome->size() + 20);
    out = R"({"ok":true,"value":)";
    out += *outcome;
  }
  out += '}';
  return out;
}

Json envelope(Result<Json> outcome) {
  if (!outcome)
    return Json{{"ok", false},
                {"error", outcome.error().message},
                {"kind", std::string(kindName(outcome.error().kind))}};
  return Json{{"ok", true}, {"value", std::move(*outcome)}};
}

std::string jsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace hb::bridge
