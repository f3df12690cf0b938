/*
 * Resolves the text typed after start to one project id, and builds the suggestions shown when it
 * names none. Both paths compare names after GLib composition and case folding. resolveProject
 * tries, in order, an exact name, a unique folded prefix and then an id. Failing those, it falls
 * back to closestNames, which ranks unarchived projects first by whether they contain the text and
 * then by edit distance.
 */
#include "cli/project_match.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "core/quoting.hpp"

namespace hb::cli {

namespace {

// Unicode case folding of composed text (GLib, NFC), so that "ÉTÉ" finds "été" whichever way
// either was typed, and an accented letter counts as one letter in the edit distance.
std::string folded(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> normal(
      g_utf8_normalize(text.data(), static_cast<gssize>(text.size()),
                       G_NORMALIZE_DEFAULT_COMPOSE),
      &g_free);
  if (!normal) return text;  // not valid UTF-8: compared byte for byte
  std::unique_ptr<gchar, decltype(&g_free)> fold(g_utf8_casefold(normal.get(), -1), &g_free);
  // If case folding yields nothing, the normalized form is dropped too and the raw text is
  // compared.
  return fold ? std::string(fold.get()) : text;
}

// Edit distance between two texts, counted in code points.
size_t editDistance(const std::string& a, const std::string& b) {
  auto codePoints = [](const std::string& s) {
    std::vector<gunichar> out;
    // Invalid UTF-8 is counted one byte per unit, which matches folded leaving such text
    // unchanged.
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
      for (unsigned char c : s) out.push_back(c);
      return out;
    }
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
    return out;
  };
  const auto x = codePoints(a), y = codePoints(b);
  // One row of the distance table suffices, because diagonal keeps the previous row's value at j-1
  // before it is overwritten. For example, "abc" against "abd" ends with row[3] = 1, one
  // substitution.
  std::vector<size_t> row(y.size() + 1);
  for (size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::string namesList(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

std::vector<std::string> closestNames(const std::vector<Project>& projects,
                                      const std::string& text, size_t limit) {
  const std::string wanted = folded(text);
  struct Scored {
    bool contains;
    size_t distance;
    const Project* project;
  };
  std::vector<Scored> scored;
  for (const auto& p : projects) {
    if (p.archived) continue;  // offered only what can be started
    const std::string name = folded(p.name);
    scored.push_back({name.find(wanted) != std::string::npos, editDistance(name, wanted), &p});
  }
  // Projects whose names contain the text come first, then those with smaller distances.
  // stable_sort keeps equal ranks in the order the projects were given.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& l, const Scored& r) {
    if (l.contains != r.contains) return l.contains;
    return l.distance < r.distance;
  });
  std::vector<std::string> out;
  for (const auto& s : scored) {
    // A limit of zero returns an empty list, since the check runs before the first name is added.
    if (out.size() == limit) break;
    out.push_back(s.project->name);
  }
  return out;
}

Result<std::string> resolveProject(const std::vector<Project>& projects, const std::string& text) {
  // An exact, case-sensitive name wins even when other names begin with it. With duplicate names,
  // the first in the list is taken.
  for (const auto& p : projects)
    if (p.name == text) return p.id;
  const std::string wanted = folded(text);
  std::vector<const Project*> prefixed;
  // An empty text collects no prefix matches, so it can only match an empty name exactly, or an
  // id.
  if (!wanted.empty())
    for (const auto& p : projects)
      if (folded(p.name).starts_with(wanted)) prefixed.push_back(&p);
  if (prefixed.size() == 1) return prefixed.front()->id;
  // An id is tried only after the prefix test. A text that equals one project's id but is the
  // unique prefix of another project's name therefore resolves to that other project.
  for (const auto& p : projects)
    if (p.id == text) return p.id;
  if (prefixed.size() > 1) {
    std::vector<std::string> names;
    for (const auto* p : prefixed) names.push_back(p->name);
    // The names are sorted so that the Conflict message lists them in a fixed byte order.
    std::sort(names.begin(), names.end());
    return fail(ErrorKind::Conflict, "projectId",
                "More than one project starts with " + quote(text) + ": " + namesList(names));
  }
  std::string message = "No project is named " + quote(text) + ".";
  if (auto close = closestNames(projects, text, kClosestMatches); !close.empty())
    message += " Closest matches: " + namesList(close);
  return fail(ErrorKind::NotFound, "projectId", message);
}

}  // namespace hb::cli
