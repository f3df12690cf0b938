#pragma once
// Storage of the away-time guard: its thresholds (one row) and the recorded spans with their
// answers. The tables sit beside the timer's and are created when a file is opened; nothing
// else in the schema refers to them, so older versions open such a file unchanged.

#include <optional>
#include <string>
#include <vector>

#include "core/away_records.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace hb {

Status ensureAwayTables(Session& s);

Result<AwaySettings> readAwaySettings(Session& s);
Status writeAwaySettings(Session& s, const AwaySettings& settings);

// A stored span with its answer ("" while unanswered).
struct StoredAwaySpan {
  AwaySpan span;
  std::string resolution;
};

Status insertAwaySpan(Session& s, const AwaySpan& span, const std::string& recordedAt);
// NotFound when no span has that id.
Result<StoredAwaySpan> readAwaySpan(Session& s, const std::string& id);
// The unanswered spans of one timer, oldest first.
Result<std::vector<AwaySpan>> unansweredAwaySpans(Session& s, const std::string& timerStartedAt);
Result<bool> hasLongRunSpan(Session& s, const std::string& timerStartedAt);
// Records the answer; false when the span was answered already (or is gone).
Result<bool> answerAwaySpan(Session& s, const std::string& id, const std::string& resolution,
                            const std::string& answeredAt);

}  // namespace hb
