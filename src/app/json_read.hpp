#pragma once
// The strict reading of JSON values every decoder shares (method arguments, the portable
// document): null and missing read as zero values, a value of the wrong JSON type is refused
// with a text that names where it stood, integers have no fraction and fit in 64 bits.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/error.hpp"
#include "core/money.hpp"

namespace hb {

using Json = nlohmann::ordered_json;

// A 128-bit total in the document type: an integer while it fits in 64 bits (signed or
// unsigned), beyond that the nearest double, as the pages read every number anyway.
Json wideJson(Int128 v);

// Name of a JSON value's type for messages.
std::string jsonTypeName(const Json& v);

namespace json_read {
// A value at "where" (an argument kind or "Record.key"); null is the zero value.
Status text(const Json& v, const std::string& where, std::string& out);
Status integer(const Json& v, const std::string& where, int64_t& out);
Status optInteger(const Json& v, const std::string& where, std::optional<int64_t>& out);
Status flag(const Json& v, const std::string& where, bool& out);
Status number(const Json& v, const std::string& where, double& out);
// An integer of any size wideJson writes: integers of 64 bits and whole doubles.
Status wideInteger(const Json& v, const std::string& where, Int128& out);
Status object(const Json& v, const char* record);

template <typename M>
Status value(const Json& v, const std::string& where, M& out) {
  if constexpr (std::is_same_v<M, std::string>) return text(v, where, out);
  else if constexpr (std::is_same_v<M, int64_t>) return integer(v, where, out);
  else if constexpr (std::is_same_v<M, std::optional<int64_t>>) return optInteger(v, where, out);
  else if constexpr (std::is_same_v<M, bool>) return flag(v, where, out);
  else if constexpr (std::is_same_v<M, double>) return number(v, where, out);
  else if constexpr (std::is_same_v<M, Int128>) return wideInteger(v, where, out);
  else static_assert(sizeof(M) == 0, "no reader for this field type");
}
}  // namespace json_read

}  // namespace hb
