#pragma once
// JSON forms of the report records.

#include "app/records.hpp"
#include "report/options.hpp"

namespace hb {

Json toJson(const ReportOptions& v);
Json toJson(const ReportLogo& v);
template <>
Result<ReportOptions> decode<ReportOptions>(const Json& v);

}  // namespace hb
