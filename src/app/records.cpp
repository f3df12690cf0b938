/*
 * Converts the service's records to and from JSON. Each toJson assigns keys in field order, and
 * since Json is an ordered_json that is the written order. Decoders run the json_read readers one
 * field at a time through HB_READ, which returns the first failure, so a bad record reports only
 * its first wrongly typed field. A missing key and null both store the field's zero value, and
 * asInteger admits only JSON integers fitting 64 signed bits.
 */
#include "app/records.hpp"

#include <fmt/format.h>

#include <limits>

namespace hb {

Json toJson(const Settings& v) {
  Json j;
  j["currency"] = v.currency;
  j["globalRateCents"] = v.globalRateCents;
  return j;
}

Json toJson(const Project& v) {
  Json j;
  j["id"] = v.id;
  j["name"] = v.name;
  j["description"] = v.description;
  // A project without its own rate writes null rather than 0, so it stays distinct from a zero
  // rate; optInteger reads that null back as empty.
  j["rateCents"] = v.rateCents ? Json(*v.rateCents) : Json(nullptr);
  j["archived"] = v.archived;
  j["createdAt"] = v.createdAt;
  j["hours"] = v.hours;
  j["valueCents"] = v.valueCents;
  return j;
}

Json toJson(const Entry& v) {
  Json j;
  j["id"] = v.id;
  j["projectId"] = v.projectId;
  j["projectName"] = v.projectName;
  j["description"] = v.description;
  j["startedAt"] = v.startedAt;
  j["endedAt"] = v.endedAt;
  j["durationSeconds"] = v.durationSeconds;
  j["rateCents"] = v.rateCents;
  j["valueCents"] = v.valueCents;
  return j;
}

Json toJson(const Timer& v) {
  Json j;
  j["paused"] = v.paused;
  j["segmentStartedAt"] = v.segmentStartedAt;
  j["elapsedSeconds"] = v.elapsedSeconds;
  j["projectId"] = v.projectId;
  j["projectName"] = v.projectName;
  j["description"] = v.description;
  j["startedAt"] = v.startedAt;
  j["rateCents"] = v.rateCents;
  return j;
}

Json toJson(const EntryPage& v) {
  Json j;
  // Items go through the vector template, one Entry object each, and an empty page writes [].
  j["items"] = toJson(v.items);
  j["total"] = v.total;
  j["page"] = v.page;
  j["pageSize"] = v.pageSize;
  return j;
}

Json toJson(const BackupInfo& v) {
  Json j;
  j["id"] = v.id;
  j["createdAt"] = v.createdAt;
  j["sizeBytes"] = v.sizeBytes;
  j["kind"] = v.kind;
  return j;
}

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
    // Any other kind, such as a discarded or binary value, is named just "value".
    default: return "value";
  }
}

namespace {

// A string under Entry.rateCents wanting an integer gives "json: cannot decode string into
// Entry.rateCents of type integer".
std::unexpected<Error> wrongType(const Json& v, const std::string& where, const char* want) {
  return fail(fmt::format("json: cannot decode {} into {} of type {}", jsonTypeName(v), where,
                          want));
}

// Integers only: no fraction, no exponent, within 64 bits.
Result<int64_t> asInteger(const Json& v, const std::string& where) {
  // The parser stores non-negative integers as unsigned, so 9223372036854775808 fails here with
  // "json: 9223372036854775808 is out of range for Entry.rateCents".
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return fail(fmt::format("json: {} is out of range for {}", v.dump(), where));
    return static_cast<int64_t>(u);
  }
  // A number written with a fraction or exponent, even 1.0 or 1e3, is parsed as number_float and
  // fails here as "number", never truncated.
  if (v.is_number_integer()) return v.get<int64_t>();
  return wrongType(v, where, "integer");
}

// Null and absence give the same nullptr, so each reader below stores its zero value for both.
const Json* field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// where("Project", "rateCents") gives "Project.rateCents" for messages.
std::string where(const char* record, const char* key) {
  return fmt::format("{}.{}", record, key);
}

}  // namespace

namespace json_read {

// Null passes as well as an object; the decoders then return a default record without reading
// fields.
Status object(const Json& v, const char* record) {
  if (!v.is_object() && !v.is_null()) return wrongType(v, record, "object");
  return {};
}

Status text(const Json& obj, const char* record, const char* key, std::string& out) {
  const Json* v = field(obj, key);
  if (!v) {
    // Cleared rather than left alone, so an out that held text ends up empty for a missing key.
    out.clear();
    return {};
  }
  if (!v->is_string()) return wrongType(*v, where(record, key), "string");
  out = v->get<std::string>();
  return {};
}

Status integer(const Json& obj, const char* record, const char* key, int64_t& out) {
  const Json* v = field(obj, key);
  if (!v) {
    out = 0;
    return {};
  }
  auto r = asInteger(*v, where(record, key));
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

// Unlike integer, absence leaves the optional empty instead of 0, keeping "no rate" apart from a
// zero rate.
Status optInteger(const Json& obj, const char* record, const char* key,
                  std::optional<int64_t>& out) {
  const Json* v = field(obj, key);
  if (!v) {
    out.reset();
    return {};
  }
  auto r = asInteger(*v, where(record, key));
  if (!r) return std::unexpected(r.error());
  out = *r;
  return {};
}

Status flag(const Json& obj, const char* record, const char* key, bool& out) {
  const Json* v = field(obj, key);
  if (!v) {
    out = false;
    return {};
  }
  if (!v->is_boolean()) return wrongType(*v, where(record, key), "boolean");
  out = v->get<bool>();
  return {};
}

// Integer and float JSON numbers are both accepted and converted to double.
Status number(const Json& obj, const char* record, const char* key, double& out) {
  const Json* v = field(obj, key);
  if (!v) {
    out = 0;
    return {};
  }
  if (!v->is_number()) return wrongType(*v, where(record, key), "number");
  out = v->get<double>();
  return {};
}

}  // namespace json_read

template <>
Result<std::string> decode<std::string>(const Json& v) {
  // A null argument decodes to the type's zero value, here and in the int64_t and bool decoders.
  if (v.is_null()) return std::string();
  if (!v.is_string()) return wrongType(v, "text", "string");
  return v.get<std::string>();
}

template <>
Result<int64_t> decode<int64_t>(const Json& v) {
  if (v.is_null()) return int64_t{0};
  return asInteger(v, "integer");
}

template <>
Result<bool> decode<bool>(const Json& v) {
  if (v.is_null()) return false;
  if (!v.is_boolean()) return wrongType(v, "flag", "boolean");
  return v.get<bool>();
}

// Runs one reader and, on failure, returns its Error from the enclosing decoder; hb_status stays
// scoped to that statement.
#define HB_READ(call) \
  if (auto hb_status = (call); !hb_status) return std::unexpected(hb_status.error())

template <>
Result<Settings> decode<Settings>(const Json& v) {
  Settings s;
  HB_READ(json_read::object(v, "Settings"));
  // Checked after object() so a null Settings yields defaults: empty currency, global rate 0.
  if (v.is_null()) return s;
  HB_READ(json_read::text(v, "Settings", "currency", s.currency));
  HB_READ(json_read::integer(v, "Settings", "globalRateCents", s.globalRateCents));
  return s;
}

template <>
Result<Project> decode<Project>(const Json& v) {
  Project p;
  HB_READ(json_read::object(v, "Project"));
  if (v.is_null()) return p;
  HB_READ(json_read::text(v, "Project", "id", p.id));
  HB_READ(json_read::text(v, "Project", "name", p.name));
  HB_READ(json_read::text(v, "Project", "description", p.description));
  HB_READ(json_read::optInteger(v, "Project", "rateCents", p.rateCents));
  HB_READ(json_read::flag(v, "Project", "archived", p.archived));
  HB_READ(json_read::text(v, "Project", "createdAt", p.createdAt));
  HB_READ(json_read::number(v, "Project", "hours", p.hours));
  HB_READ(json_read::integer(v, "Project", "valueCents", p.valueCents));
  return p;
}

template <>
Result<Entry> decode<Entry>(const Json& v) {
  Entry e;
  HB_READ(json_read::object(v, "Entry"));
  if (v.is_null()) return e;
  HB_READ(json_read::text(v, "Entry", "id", e.id));
  HB_READ(json_read::text(v, "Entry", "projectId", e.projectId));
  HB_READ(json_read::text(v, "Entry", "projectName", e.projectName));
  HB_READ(json_read::text(v, "Entry", "description", e.description));
  HB_READ(json_read::text(v, "Entry", "startedAt", e.startedAt));
  HB_READ(json_read::text(v, "Entry", "endedAt", e.endedAt));
  HB_READ(json_read::integer(v, "Entry", "durationSeconds", e.durationSeconds));
  HB_READ(json_read::integer(v, "Entry", "rateCents", e.rateCents));
  HB_READ(json_read::integer(v, "Entry", "valueCents", e.valueCents));
  return e;
}

#undef HB_READ

}  // namespace hb
