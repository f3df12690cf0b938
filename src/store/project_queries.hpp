#pragma once
// The statements behind settings and projects. The service decides what may change; these
// only read and write rows through an open session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "store/database.hpp"

namespace hb::store {

// The one settings row.
Result<Settings> readSettings(Session& s);
// The stored currency; NotFound without a settings row.
Result<std::string> readCurrency(Session& s);
Status writeSettings(Session& s, const std::string& currency, int64_t globalRateCents);
Result<int64_t> countEntries(Session& s);

// The stored columns of the statement's current project row: id, name, description,
// rate_cents, archived_at IS NOT NULL, created_at; hours and value stay zero.
Project projectColumns(const Stmt& st);
// Active projects first, then by name ignoring case; archived ones only when asked. With
// kept totals the hours and values come from the connection's project totals, otherwise from
// a sum over the entries.
Result<std::vector<Project>> listProjects(Session& s, bool includeArchived, bool keptTotals);
// A project's name, archived or not; nullopt when there is no such project.
Result<std::optional<std::string>> findProjectName(Session& s, const std::string& projectId);
// Inserts the project or updates its name, description and rate (keeping created_at).
Status upsertProject(Session& s, const Project& project, const std::string& updatedAt);
// How many timers run on the project (0 or 1).
Result<int64_t> countTimersOn(Session& s, const std::string& projectId);
// Sets or clears archived_at (nullopt: active again).
Status setProjectArchivedAt(Session& s, const std::string& projectId,
                            const std::optional<std::string>& archivedAt,
                            const std::string& updatedAt);
Status deleteProject(Session& s, const std::string& projectId);

}  // namespace hb::store
