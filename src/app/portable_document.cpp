// The portable document's exact text, its lenient-case strict-type reading and its rules.

#include "app/portable_document.hpp"

#include <algorithm>
#include <functional>
#include <istream>
#include <span>
#include <unordered_set>

#include "app/json_read.hpp"
#include "core/time.hpp"
#include "core/money.hpp"
#include "core/utf8.hpp"

namespace hb {

namespace {

constexpr const char* kInvalidFile = "This file isn’t a valid backup.";
constexpr const char* kEntriesBroken = "Backup has invalid time entries.";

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

// The entry rules that need no other entry.
bool entryBrokenAlone(const Entry& e) {
  if (e.id.empty()) return true;
  auto start = parseRFC3339(e.startedAt);
  auto end = parseRFC3339(e.endedAt);
  if (!start || !end || *end <= *start) return true;
  return e.rateCents < 0 || !rateWithinLimit(e.rateCents) ||
         e.description.size() > kMaxDescription;
}

// The entry rules over entries seen one at a time and then dropped: what is kept of each is a
// 128-bit hash of its id (for repeated ids) and, once per project id, the id its entries name
// (checked against the projects at the end, which may come after the entries). Two different
// ids share a hash with a chance of about n²/2^129 (1e-26 for three million entries); such a
// pair would be taken for a repeated id, a refusal the import itself would not make, since
// it checks the document it writes again, id by id.
class EntryChecker {
 public:
  void reset() {
    count_ = 0;
    alone_ = false;
    ids_.clear();
    projectIds_.clear();
  }
  void add(const Entry& e) {
    ++count_;
    if (alone_) return;
    if (entryBrokenAlone(e)) {
      alone_ = true;
      return;
    }
    ids_.push_back(hashOf(e.id));
    projectIds_.insert(e.projectId);
  }
  int64_t count() const { return count_; }
  bool broken(const std::unordered_set<std::string_view>& projects) {
    if (alone_) return true;
    for (const auto& id : projectIds_)
      if (!projects.contains(id)) return true;
    std::sort(ids_.begin(), ids_.end());
    return std::adjacent_find(ids_.begin(), ids_.end()) != ids_.end();
  }

 private:
  // Two unrelated 64-bit hashes: the library's and FNV-1a.
  static std::pair<uint64_t, uint64_t> hashOf(std::string_view id) {
    uint64_t fnv = 14695981039346656037ull;
    for (unsigned char c : id) fnv = (fnv ^ c) * 1099511628211ull;
    return {std::hash<std::string_view>{}(id), fnv};
  }

  int64_t count_ = 0;
  bool alone_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> ids_;
  std::unordered_set<std::string> projectIds_;
};

// The document is read straight into its records as the parser walks the text, never as a
// whole tree: a file of a gigabyte needs the records' memory and little more. The reading is
// the one a tree would give: keys are folded to lower case, the last of equal keys counts
// (an earlier value of the wrong type included, so a field's fault is forgotten when the key
// comes again), unknown keys are skipped whatever they hold, and null is the zero value.
using Setter = Status (*)(PortableData&, const Json&);

enum class Shape { Scalar, SettingsObject, ProjectList, EntryList };

struct FieldRule {
  std::string_view key;  // folded
  Shape shape;
  Setter set;  // Scalar only
};

template <auto Member>
Status setRoot(PortableData& d, const Json& v) {
  return json_read::value(v, "PortableData", d.*Member);
}
template <auto Member>
Status setSettings(PortableData& d, const Json& v) {
  return json_read::value(v, "Settings", d.settings.*Member);
}
template <auto Member>
Status setProject(PortableData& d, const Json& v) {
  return json_read::value(v, "Project", d.projects.back().*Member);
}
template <auto Member>
Status setEntry(PortableData& d, const Json& v) {
  return json_read::value(v, "Entry", d.entries.back().*Member);
}

constexpr FieldRule kRootFields[] = {
    {"format", Shape::Scalar, setRoot<&PortableData::format>},
    {"version", Shape::Scalar, setRoot<&PortableData::version>},
    {"exportedat", Shape::Scalar, setRoot<&PortableData::exportedAt>},
    {"settings", Shape::SettingsObject, nullptr},
    {"projects", Shape::ProjectList, nullptr},
    {"entries", Shape::EntryList, nullptr},
};
constexpr FieldRule kSettingsFields[] = {
    {"currency", Shape::Scalar, setSettings<&Settings::currency>},
    {"globalratecents", Shape::Scalar, setSettings<&Settings::globalRateCents>},
};
constexpr FieldRule kProjectFields[] = {
    {"id", Shape::Scalar, setProject<&Project::id>},
    {"name", Shape::Scalar, setProject<&Project::name>},
    {"description", Shape::Scalar, setProject<&Project::description>},
    {"ratecents", Shape::Scalar, setProject<&Project::rateCents>},
    {"archived", Shape::Scalar, setProject<&Project::archived>},
    {"createdat", Shape::Scalar, setProject<&Project::createdAt>},
    {"hours", Shape::Scalar, setProject<&Project::hours>},
    {"valuecents", Shape::Scalar, setProject<&Project::valueCents>},
};
constexpr FieldRule kEntryFields[] = {
    {"id", Shape::Scalar, setEntry<&Entry::id>},
    {"projectid", Shape::Scalar, setEntry<&Entry::projectId>},
    {"projectname", Shape::Scalar, setEntry<&Entry::projectName>},
    {"description", Shape::Scalar, setEntry<&Entry::description>},
    {"startedat", Shape::Scalar, setEntry<&Entry::startedAt>},
    {"endedat", Shape::Scalar, setEntry<&Entry::endedAt>},
    {"durationseconds", Shape::Scalar, setEntry<&Entry::durationSeconds>},
    {"ratecents", Shape::Scalar, setEntry<&Entry::rateCents>},
    {"valuecents", Shape::Scalar, setEntry<&Entry::valueCents>},
};

class DocumentReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // With a checker the entries are handed to it one by one and not kept.
  explicit DocumentReader(PortableData& doc, EntryChecker* checker = nullptr)
      : doc_(doc), checker_(checker) {}

  // Whether the value read (once the parse succeeded) is a document: an object or null whose
  // fields all hold values of their types.
  bool valid() const { return valid_; }

  bool null() { return scalar(Json()); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Json(v)); }
  bool string(string_t& v) { return scalar(Json(std::move(v))); }
  bool binary(binary_t&) { return false; }  // JSON text has none

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool key(string_t& k) {
    Frame& top = frames_.back();
    if (top.fields.empty()) return true;  // skipped (lists never hold keys)
    top.field = -1;
    const std::string folded = foldCase(std::move(k));
    for (size_t i = 0; i < top.fields.size(); ++i)
      if (top.fields[i].key == folded) top.field = static_cast<int>(i);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  enum class Kind { Root, Settings, Project, Entry, ProjectList, EntryList, Skip };
  struct Frame {
    Kind kind;
    std::span<const FieldRule> fields;  // of an object frame that is read
    int field = -1;                     // the current key's rule, -1 for an unknown key
    uint32_t faults = 0;                // object frames: fields whose last value was wrong
    bool faulty = false;                // lists: an element was wrong
  };

  static uint32_t bit(int field) { return uint32_t{1} << field; }

  // A fault inside the value of the frame's current field (or of one of a list's elements).
  static void markFault(Frame& f) {
    if (f.kind == Kind::ProjectList || f.kind == Kind::EntryList) f.faulty = true;
    else if (f.field >= 0) f.faults |= bit(f.field);
  }

  bool scalar(Json v) {
    if (frames_.empty()) {
      // A document that is only a value: null reads as the empty document.
      valid_ = v.is_null();
      return true;
    }
    Frame& top = frames_.back();
    switch (top.kind) {
      case Kind::Skip: return true;
      case Kind::ProjectList:
        if (v.is_null()) doc_.projects.emplace_back();
        else top.faulty = true;
        return true;
      case Kind::EntryList:
        if (!v.is_null()) top.faulty = true;
        else if (checker_) checker_->add(Entry{});
        else doc_.entries.emplace_back();
        return true;
      default: break;
    }
    if (top.field < 0) return true;
    const FieldRule& rule = top.fields[static_cast<size_t>(top.field)];
    bool ok = v.is_null();
    switch (rule.shape) {
      case Shape::Scalar: ok = static_cast<bool>(rule.set(doc_, v)); break;
      case Shape::SettingsObject:
        if (ok) doc_.settings = Settings{};
        break;
      case Shape::ProjectList:
        if (ok) doc_.projects.clear();
        break;
      case Shape::EntryList:
        if (ok) clearEntries();
        break;
    }
    if (ok) top.faults &= ~bit(top.field);
    else top.faults |= bit(top.field);
    return true;
  }

  bool open(bool object) {
    if (frames_.size() >= kMaxDepth) return false;
    if (frames_.empty()) {
      if (!object) return false;  // a document is an object
      frames_.push_back({Kind::Root, kRootFields});
      return true;
    }
    Frame& top = frames_.back();
    Kind kind = Kind::Skip;
    switch (top.kind) {
      case Kind::Skip: break;
      case Kind::ProjectList:
        if (object) {
          doc_.projects.emplace_back();
          kind = Kind::Project;
        } else {
          top.faulty = true;
        }
        break;
      case Kind::EntryList:
        if (object) {
          doc_.entries.emplace_back();
          kind = Kind::Entry;
        } else {
          top.faulty = true;
        }
        break;
      default: {
        if (top.field < 0) break;
        const Shape shape = top.fields[static_cast<size_t>(top.field)].shape;
        top.faults &= ~bit(top.field);
        if (object && shape == Shape::SettingsObject) {
          doc_.settings = Settings{};
          kind = Kind::Settings;
        } else if (!object && shape == Shape::ProjectList) {
          doc_.projects.clear();
          kind = Kind::ProjectList;
        } else if (!object && shape == Shape::EntryList) {
          clearEntries();
          kind = Kind::EntryList;
        } else {
          top.faults |= bit(top.field);
        }
      }
    }
    std::span<const FieldRule> fields;
    if (kind == Kind::Settings) fields = kSettingsFields;
    if (kind == Kind::Project) fields = kProjectFields;
    if (kind == Kind::Entry) fields = kEntryFields;
    frames_.push_back({kind, fields});
    return true;
  }

  void clearEntries() {
    doc_.entries.clear();
    if (checker_) checker_->reset();
  }

  bool close() {
    const Frame done = frames_.back();
    frames_.pop_back();
    if (done.kind == Kind::Entry && checker_) {
      checker_->add(doc_.entries.back());
      doc_.entries.pop_back();
    }
    const bool wrong = done.faults != 0 || done.faulty;
    if (frames_.empty()) {
      valid_ = !wrong;
      return true;
    }
    if (wrong) markFault(frames_.back());
    return true;
  }

  PortableData& doc_;
  EntryChecker* checker_;
  std::vector<Frame> frames_;
  bool valid_ = false;
};

template <typename Input>
Result<PortableData> readDocument(Input&& input) {
  PortableData doc;
  DocumentReader reader(doc);
  // Strict: the value must end the text (white space aside).
  const bool parsed =
      Json::sax_parse(std::forward<Input>(input), &reader, Json::input_format_t::json, true);
  if (!parsed || !reader.valid()) return fail(ErrorKind::Invalid, kInvalidFile);
  return doc;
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
  return p.rateCents && (*p.rateCents < 0 || !rateWithinLimit(*p.rateCents));
}

bool entryBroken(const Entry& e, const std::unordered_set<std::string_view>& projects,
                 std::unordered_set<std::string_view>& seen) {
  if (entryBrokenAlone(e)) return true;
  if (!projects.contains(e.projectId)) return true;
  return !seen.insert(e.id).second;
}

// Rules 1 to 4; the ids of the projects when they hold.
Result<std::unordered_set<std::string_view>> checkAllButEntries(const PortableData& doc) {
  if (doc.format != kPortableFormat || doc.version != kPortableVersion)
    return fail(ErrorKind::Invalid, "This backup was made by an unsupported app version.");
  if (doc.settings.currency != "USD")
    return fail(ErrorKind::Invalid, "This backup uses an unsupported currency.");
  // A rate above the ceiling would make values that no longer fit in 64 bits.
  if (doc.settings.globalRateCents < 0 || !rateWithinLimit(doc.settings.globalRateCents))
    return fail(ErrorKind::Invalid, "Backup has an invalid default rate.");
  std::unordered_set<std::string_view> projects;
  projects.reserve(doc.projects.size());
  for (const auto& p : doc.projects)
    if (projectBroken(p, projects))
      return fail(ErrorKind::Invalid, "Backup has repeated projects or missing names.");
  return projects;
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
              {"valueCents", wideJson(v.valueCents)}};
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

Result<PortableData> decodePortable(std::string_view text) { return readDocument(text); }

Result<PortableData> decodePortable(std::istream& in) { return readDocument(in); }

Status validatePortableData(const PortableData& doc) {
  const auto projects = HB_TRY(checkAllButEntries(doc));
  std::unordered_set<std::string_view> entries;
  entries.reserve(doc.entries.size());
  for (const auto& e : doc.entries)
    if (entryBroken(e, projects, entries)) return fail(ErrorKind::Invalid, kEntriesBroken);
  return {};
}

Result<PortableCounts> checkPortable(std::istream& in) {
  PortableData doc;
  EntryChecker entries;
  DocumentReader reader(doc, &entries);
  if (!Json::sax_parse(in, &reader, Json::input_format_t::json, true) || !reader.valid())
    return fail(ErrorKind::Invalid, kInvalidFile);
  const auto projects = HB_TRY(checkAllButEntries(doc));
  if (entries.broken(projects)) return fail(ErrorKind::Invalid, kEntriesBroken);
  return PortableCounts{static_cast<int64_t>(doc.projects.size()), entries.count(),
                        doc.settings.globalRateCents};
}

}  // namespace hb
