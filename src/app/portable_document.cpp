// The portable document's exact text, its lenient-case strict-type reading and its rules.

#include "app/portable_document.hpp"

#include <unordered_set>

#include "app/json_read.hpp"
#include "app/values.hpp"

namespace hb {

namespace {

constexpr const char* kInvalidFile = "This file isn’t a valid backup.";

// The document itself is three levels deep; unknown keys may nest a little more, but a file
// nested deeper than this is no document of ours and is refused while it is being read.
constexpr size_t kMaxDepth = 64;

constexpr size_t kMaxName = 120;
constexpr size_t kMaxDescription = 2000;

std::string foldCase(std::string key) {
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Builds the value as the library's own DOM parser would, except that object keys are
// folded to lower case as they arrive: keys that differ only in case land on one field, and
// the last of them counts, as with keys repeated exactly. Refusing (returning false) stops
// the parse at once.
class CaseFoldingBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(number_integer_t v) { return put(v); }
  bool number_unsigned(number_unsigned_t v) { return put(v); }
  bool number_float(number_float_t v, const string_t&) { return put(v); }
  bool string(string_t& v) { return put(std::move(v)); }
  bool binary(binary_t&) { return false; }  // JSON text has none

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    key_ = foldCase(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  template <typename V>
  Json* place(V&& v) {
    if (open_.empty()) {
      root = Json(std::forward<V>(v));
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(Json(std::forward<V>(v)));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = Json(std::forward<V>(v));
    return &slot;
  }
  template <typename V>
  bool put(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  // Only open containers are kept by address: a parent grows only while none of its
  // children is open, so no kept address moves.
  bool open(Json container) {
    if (open_.size() >= kMaxDepth) return false;
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::vector<Json*> open_;
  std::string key_;
};

// A record's member by its case-folded key; missing reads as null, the zero value.
template <typename M>
Status readField(const Json& obj, const char* record, const char* key, M& out) {
  auto it = obj.find(key);
  return json_read::value(it == obj.end() ? Json() : *it, std::string(record) + "." + key, out);
}

// A member holding an object or an array; missing and null read as nothing.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<const Json*> list(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (v && !v->is_array()) return fail(std::string("json: ") + key + " is not an array");
  return v;
}

Status readProject(const Json& v, Project& p) {
  HB_TRY(json_read::object(v, "Project"));
  if (v.is_null()) return {};
  HB_TRY(readField(v, "Project", "id", p.id));
  HB_TRY(readField(v, "Project", "name", p.name));
  HB_TRY(readField(v, "Project", "description", p.description));
  HB_TRY(readField(v, "Project", "ratecents", p.rateCents));
  HB_TRY(readField(v, "Project", "archived", p.archived));
  HB_TRY(readField(v, "Project", "createdat", p.createdAt));
  HB_TRY(readField(v, "Project", "hours", p.hours));
  HB_TRY(readField(v, "Project", "valuecents", p.valueCents));
  return {};
}

Status readEntry(const Json& v, Entry& e) {
  HB_TRY(json_read::object(v, "Entry"));
  if (v.is_null()) return {};
  HB_TRY(readField(v, "Entry", "id", e.id));
  HB_TRY(readField(v, "Entry", "projectid", e.projectId));
  HB_TRY(readField(v, "Entry", "projectname", e.projectName));
  HB_TRY(readField(v, "Entry", "description", e.description));
  HB_TRY(readField(v, "Entry", "startedat", e.startedAt));
  HB_TRY(readField(v, "Entry", "endedat", e.endedAt));
  HB_TRY(readField(v, "Entry", "durationseconds", e.durationSeconds));
  HB_TRY(readField(v, "Entry", "ratecents", e.rateCents));
  HB_TRY(readField(v, "Entry", "valuecents", e.valueCents));
  return {};
}

Status readDocument(const Json& root, PortableData& doc) {
  HB_TRY(json_read::object(root, "PortableData"));
  if (root.is_null()) return {};
  HB_TRY(readField(root, "PortableData", "format", doc.format));
  HB_TRY(readField(root, "PortableData", "version", doc.version));
  HB_TRY(readField(root, "PortableData", "exportedat", doc.exportedAt));
  if (const Json* s = member(root, "settings")) {
    HB_TRY(json_read::object(*s, "Settings"));
    HB_TRY(readField(*s, "Settings", "currency", doc.settings.currency));
    HB_TRY(readField(*s, "Settings", "globalratecents", doc.settings.globalRateCents));
  }
  if (const Json* projects = HB_TRY(list(root, "projects"))) {
    doc.projects.resize(projects->size());
    for (size_t i = 0; i < doc.projects.size(); ++i)
      HB_TRY(readProject((*projects)[i], doc.projects[i]));
  }
  if (const Json* entries = HB_TRY(list(root, "entries"))) {
    doc.entries.resize(entries->size());
    for (size_t i = 0; i < doc.entries.size(); ++i)
      HB_TRY(readEntry((*entries)[i], doc.entries[i]));
  }
  return {};
}


// The library writes these characters as they are; a document opened in a browser or pasted
// into a page must not carry markup or JavaScript line breaks. Outside texts the serializer
// never writes any of them, so every occurrence in its output is inside a text.
std::string escapeForHTML(const std::string& dumped) {
  std::string out;
  out.reserve(dumped.size() + dumped.size() / 64);
  for (size_t i = 0; i < dumped.size(); ++i) {
    char c = dumped[i];
    switch (c) {
      case '<': out += "\\u003c"; continue;
      case '>': out += "\\u003e"; continue;
      case '&': out += "\\u0026"; continue;
      default: break;
    }
    if (c == '\xE2' && i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
        (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
      out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

bool projectBroken(const Project& p, std::unordered_set<std::string_view>& seen) {
  if (p.id.empty() || trimSpace(p.name).empty()) return true;
  if (p.name.size() > kMaxName || p.description.size() > kMaxDescription) return true;
  if (!seen.insert(p.id).second) return true;
  return p.rateCents && *p.rateCents < 0;
}

bool entryBroken(const Entry& e, const std::unordered_set<std::string_view>& projects,
                 std::unordered_set<std::string_view>& seen) {
  if (e.id.empty()) return true;
  auto start = parseRFC3339(e.startedAt);
  auto end = parseRFC3339(e.endedAt);
  if (!start || !end || *end <= *start) return true;
  if (!projects.contains(e.projectId)) return true;
  if (!seen.insert(e.id).second) return true;
  return e.rateCents < 0 || e.description.size() > kMaxDescription;
}

}  // namespace

namespace {

// The records in the document keep the keys and order the pages see; written here so that the
// file's form never follows a change of the call codec.
Json writeSettings(const Settings& v) {
  return Json{{"currency", v.currency}, {"globalRateCents", v.globalRateCents}};
}

Json writeProject(const Project& v) {
  return Json{{"id", v.id},
              {"name", v.name},
              {"description", v.description},
              {"rateCents", v.rateCents ? Json(*v.rateCents) : Json(nullptr)},
              {"archived", v.archived},
              {"createdAt", v.createdAt},
              {"hours", v.hours},
              {"valueCents", v.valueCents}};
}

Json writeEntry(const Entry& v) {
  return Json{{"id", v.id},
              {"projectId", v.projectId},
              {"projectName", v.projectName},
              {"description", v.description},
              {"startedAt", v.startedAt},
              {"endedAt", v.endedAt},
              {"durationSeconds", v.durationSeconds},
              {"rateCents", v.rateCents},
              {"valueCents", v.valueCents}};
}

template <typename T>
Json writeList(const std::vector<T>& list, Json (*write)(const T&)) {
  Json out = Json::array();
  for (const auto& v : list) out.push_back(write(v));
  return out;
}

}  // namespace

std::string encodePortable(const PortableData& doc) {
  Json j;
  j["format"] = doc.format;
  j["version"] = doc.version;
  j["exportedAt"] = doc.exportedAt;
  j["settings"] = writeSettings(doc.settings);
  j["projects"] = writeList(doc.projects, writeProject);
  j["entries"] = writeList(doc.entries, writeEntry);
  return escapeForHTML(j.dump(2, ' ', false, Json::error_handler_t::replace));
}

Result<PortableData> decodePortable(std::string_view text) {
  CaseFoldingBuilder builder;
  // Strict: the value must end the text (white space aside).
  bool parsed = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
  if (!parsed) return fail(kInvalidFile);
  PortableData doc;
  if (!readDocument(builder.root, doc)) return fail(kInvalidFile);
  return doc;
}

Status validatePortableData(const PortableData& doc) {
  if (doc.format != kPortableFormat || doc.version != kPortableVersion)
    return fail("This backup was made by an unsupported app version.");
  if (doc.settings.currency != "USD") return fail("This backup uses an unsupported currency.");
  if (doc.settings.globalRateCents < 0) return fail("Backup has an invalid default rate.");
  std::unordered_set<std::string_view> projects;
  projects.reserve(doc.projects.size());
  for (const auto& p : doc.projects)
    if (projectBroken(p, projects)) return fail("Backup has repeated projects or missing names.");
  std::unordered_set<std::string_view> entries;
  entries.reserve(doc.entries.size());
  for (const auto& e : doc.entries)
    if (entryBroken(e, projects, entries)) return fail("Backup has invalid time entries.");
  return {};
}

}  // namespace hb
