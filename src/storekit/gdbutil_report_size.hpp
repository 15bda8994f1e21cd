// GDBUtil's report size checks (see mdbutil_report_size.hpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "storekit/mdbutil_report_size.hpp"

namespace storekit {

// The task check answers yes or no, but the job check returns an int32_t, so any nonzero result
// counts as true in a condition.
struct GDBUtilReportSize {
  bool ReportTooBigForXL(std::string_view sTaskID) const { return MDBUtil::ReportTooBigForXL(sTaskID); }
  int32_t JobReportsTooBigForXL(std::string_view sJobId) const { return MDBUtil::JobReportsTooBigForXL(sJobId); }
};

}  // namespace storekit
