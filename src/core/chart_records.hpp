#pragma once
// Records of the charts: hours and money per day or week, per project.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/money.hpp"

namespace hb {

// The most days or weeks one series holds: a year by day, or about nineteen years by week.
inline constexpr size_t kMaxChartBuckets = 1000;
inline constexpr const char* kTooManyBucketsMessage =
    "This period is too long to chart by day. Choose a shorter period or group it by week.";

// One project's time inside one bucket: `project` is the project's place in the series'
// `projects` (a long period by week has a hundred thousand of these; an index keeps each small).
struct ChartAmount {
  int64_t project = 0;
  int64_t seconds = 0;
  Int128 valueCents = 0;  // a sum over any number of entries (money.hpp)
};

// One day or week, from its first local midnight to the next one (clipped to the period).
struct ChartBucket {
  std::string startAt;
  std::string endAt;
  std::vector<ChartAmount> projects;  // those with time in it, in the order of the period's
};

// A project that has time in the period: its name and its total over the whole period, with
// each entry clipped to the period as the report lists it.
struct ChartProject {
  std::string projectId;
  std::string projectName;
  int64_t seconds = 0;
  Int128 valueCents = 0;
};

struct ChartSeries {
  std::string bucket;  // "day" or "week"
  std::string startAt;
  std::string endAt;
  std::vector<ChartBucket> buckets;
  std::vector<ChartProject> projects;  // most time first
};

}  // namespace hb
