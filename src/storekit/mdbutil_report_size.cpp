/*
 * Reads the LIMIT mark of one task, or counts the marked tasks of a job. ReportTooBigForXL first
 * settles, once per thread, whether the column exists, then checks the identifier, runs its query
 * and passes failures on with the task appended. JobReportsTooBigForXL lists the job's finished
 * tasks with a query of its own and calls ReportTooBigForXL for each row, so both share the same
 * per-task rule and the same remembered column answer.
 */
#include "storekit/mdbutil_report_size.hpp"

#include <optional>
#include <string>

#include "askwire/cxml_query.hpp"
#include "runtime/com_error.hpp"
#include "storekit/cerror_object.hpp"
#include "storekit/mdbutil_errors.hpp"
#include "storekit/mdbutil_existence.hpp"
#include "storekit/mdbutil_literals.hpp"

namespace storekit::MDBUtil {

namespace {

constexpr int32_t kTimeOut = 60;

// Whether TASK_FILENAME has LIMIT, once asked.
std::optional<bool>& LimitColumn() {
  thread_local std::optional<bool> exists;
  return exists;
}

// The identifier as SQL text: only an optional "-" and digits get in.
void CheckIdentifier(std::string_view id, std::string_view sMember) {
  // "-5" leaves "5" and passes; "-" and the empty text leave nothing and fail; "--5" leaves "-5"
  // and fails. Length is not limited.
  std::string_view digits = id;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  const bool valid = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!valid) {
    runtime::RaisePlatformError(runtime::errInvalidProcedureCall,
                                std::string(kProject) + "." + std::string(kModule) + "." + std::string(sMember));
  }
}

std::shared_ptr<askwire::CXML_Query> RunQuery(const std::string& sql) {
  // A new object for each call: the job's rows stay open while the tasks are queried inside the
  // loop.
  auto query = std::make_shared<askwire::CXML_Query>();
  query->Query(sql, {}, 0, {}, {}, kTimeOut);
  return query;
}

[[noreturn]] void RaiseAppended(const runtime::ComError& failure, std::string_view label, std::string_view id) {
  const CErrorObject snapshot(failure);
  snapshot.Raise(std::string(label) + std::string(id) + "," + snapshot.Text());
}

}  // namespace

bool ReportTooBigForXL(std::string_view sTaskID) {
  std::optional<bool>& limit = LimitColumn();
  if (!limit) limit = DoesFieldExist("TASK_FILENAME", "LIMIT");
  if (!*limit) return false;
  try {
    CheckIdentifier(sTaskID, "ReportTooBigForXL");
    const auto query = RunQuery("SELECT LIMIT FROM TASK_FILENAME B WHERE B.TASKID= " + std::string(sTaskID));
    if (query->RowCount() == 0) {
      // Thrown inside the try on purpose of the wording: the handler below appends the task to it
      // like to other failures.
      throw runtime::ComError(DBUtilErrorNumber(dbuNoDataError),
                              std::string(kProject) + "." + std::string(kModule) + ".ReportTooBigForXL",
                              "Report does not exists, Report Id:" + std::string(sTaskID));
    }
    const bool tooBig = CVBoolean(query->Fields()->Item("LIMIT")->Value());
    query->CloseRecset();
    return tooBig;
  } catch (const runtime::ComError& failure) {
    RaiseAppended(failure, "Unexpected error, Task Id:", sTaskID);
  }
}

int32_t JobReportsTooBigForXL(std::string_view sJobId) {
  std::shared_ptr<askwire::CXML_Query> query;
  try {
    CheckIdentifier(sJobId, "JobReportsTooBigForXL");
    query = RunQuery("select task_id FROM Report_Status_V where Job_ID=" + std::string(sJobId) +
                     " and Spool_Filename IS NOT NULL and status_word='Done' order by task_id");
  } catch (const runtime::ComError& failure) {
    // Does not return, so query is set whenever the loop is reached.
    RaiseAppended(failure, "Unexpected error, Job Id:", sJobId);
  }
  int32_t count = 0;
  while (!query->EOF_()) {
    try {
      if (ReportTooBigForXL(runtime::CStr(query->Fields()->Item("task_id")->Value()))) ++count;
    } catch (const runtime::ComError&) {
      // A task whose check fails counts as too large.
      ++count;
    }
    try {
      query->MoveNext();
    } catch (const runtime::ComError&) {
      // A failed step ends the walk and keeps the count reached so far, instead of raising or
      // checking the same row again.
      break;
    }
  }
  query->CloseRecset();
  return count;
}

}  // namespace storekit::MDBUtil
