/*
 * Maps between nlohmann ordered JSON values and the app's field types. wideJson picks the
 * narrowest JSON number that holds a 128-bit total. The json_read readers accept only the expected
 * JSON type and read null as the type's zero value. A reader writes its output only when it
 * succeeds, so a refused value leaves the field as it was. The integer readers share one check
 * that takes integers only, within the signed 64-bit range.
 */
#include "app/json_read.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace hb {

// For example, 2^63 does not fit int64 but fits uint64, so it is written as an unsigned integer.
// 2^64 becomes a double and may lose low digits.
Json wideJson(Int128 v) {
  if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
    return Json(static_cast<int64_t>(v));
  // Negative values below the int64 minimum fail the `v > 0` test and fall through to a double.
  if (v > 0 && v <= std::numeric_limits<uint64_t>::max()) return Json(static_cast<uint64_t>(v));
  return Json(static_cast<double>(v));
}

// Signed and unsigned integers share the name "integer", so messages do not depend on how the
// parser stored a number.
std::string jsonTypeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::string: return "string";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "number";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    default: return "value";
  }
}

namespace {

// With `where` "Entry" and a text value the message reads "json: cannot decode string into Entry
// of type integer".
std::unexpected<Error> wrongType(const Json& v, const std::string& where, const char* want) {
  return fail(ErrorKind::Invalid,
              fmt::format("json: cannot decode {} into {} of type {}", jsonTypeName(v), where, want));
}

// Integers only: no fraction, no exponent, within 64 bits.
Result<int64_t> asInteger(const Json& v, const std::string& where) {
  // The parser stores non-negative integers as unsigned, so 5 arrives here. Values above
  // 9223372036854775807 are refused as out of range. Floats such as 1.0 or 1e3 fail both tests and
  // are refused as the wrong type.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return fail(ErrorKind::Invalid, fmt::format("json: {} is out of range for {}", v.dump(), where));
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return wrongType(v, where, "integer");
}

}  // namespace

namespace json_read {

Status object(const Json& v, const char* record) {
  if (!v.is_object() && !v.is_null()) return wrongType(v, record, "object");
  return {};
}

Status text(const Json& v, const std::string& where, std::string& out) {
  if (v.is_null()) {
    out.clear();
    return {};
  }
  if (!v.is_string()) return wrongType(v, where, "string");
  out = v.get<std::string>();
  return {};
}

Status integer(const Json& v, const std::string& where, int64_t& out) {
  if (v.is_null()) {
    out = 0;
    return {};
  }
  out = HB_TRY(asInteger(v, where));
  return {};
}

// Null resets the optional instead of setting 0, so an absent value stays apart from a zero one.
Status optInteger(const Json& v, const std::string& where, std::optional<int64_t>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  out = HB_TRY(asInteger(v, where));
  return {};
}

Status flag(const Json& v, const std::string& where, bool& out) {
  if (v.is_null()) {
    out = false;
    return {};
  }
  if (!v.is_boolean()) return wrongType(v, where, "boolean");
  out = v.get<bool>();
  return {};
}

Status number(const Json& v, const std::string& where, double& out) {
  if (v.is_null()) {
    out = 0;
    return {};
  }
  if (!v.is_number()) return wrongType(v, where, "number");
  out = v.get<double>();
  return {};
}

// A whole double within 2^126 is accepted as well as 64-bit integers: for example 1e20 reads as
// 100000000000000000000. 1.5 is refused, and NaN fails the finite test. The bound keeps the cast
// inside the Int128 range.
Status wideInteger(const Json& v, const std::string& where, Int128& out) {
  if (v.is_null()) {
    out = 0;
    return {};
  }
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return {};
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return {};
  }
  // Beyond 64 bits the text is read as a double; a whole one within 2^126 is taken.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 0x1p126) {
      out = static_cast<Int128>(d);
      return {};
    }
  }
  return wrongType(v, where, "integer");
}

}  // namespace json_read

}  // namespace hb
