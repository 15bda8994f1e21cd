// Whether finished report tasks are too large for a workbook: the server
// marks them "Y" in TASK_FILENAME.LIMIT, a column older servers lack (they
// mark nothing). Whether the column exists is asked once per thread.
//
//   if (MDBUtil::ReportTooBigForXL("1234")) ...     // raises on any failure
//   const int32_t tooBig = MDBUtil::JobReportsTooBigForXL("77");
//
// The identifiers go into the SQL as decimal text; anything but an optional
// "-" and digits is refused (error 5) before a request goes out.
#pragma once

#include <cstdint>
#include <string_view>

namespace storekit::MDBUtil {

// Raises every failure with "Unexpected error, Task Id:", the id, "," and
// the failure's text appended to its description.
bool ReportTooBigForXL(std::string_view sTaskID);
// The finished tasks of the job whose check says (or fails to say) they are
// too large; raises only when the job's own query fails.
int32_t JobReportsTooBigForXL(std::string_view sJobId);

}  // namespace storekit::MDBUtil
