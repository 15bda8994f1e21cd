/*
 * Finds the job a task belongs to and composes the text that lists a job's unfinished tasks. Each
 * id must pass IsWholeNumber before it becomes part of a query. GetJobID's result can go straight
 * into FailedTasksMessage: an empty one fails the number check and gives an empty text. Callers
 * cannot tell a failure from a missing row, as both come back as "".
 */
#include "bookkit/mrpt_utilities.hpp"

#include <memory>

#include "askwire/cxml_query.hpp"
#include "askwire/recordset.hpp"
#include "runtime/variant.hpp"
#include "storekit/gdbutil.hpp"

namespace bookkit::MRptUtilities {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The rows of `sql` on the thread's connection, or Nothing; the query
// function shows and logs its own failures.
std::shared_ptr<askwire::CXML_Query> Rows(const std::string& sql) {
  return storekit::GDBUtil.ExecuteQuery(sql, false, "", 0, "", "", 60);
}

std::string FieldText(const askwire::CXML_Query& rows, std::string_view name) {
  const runtime::Variant value = rows.Fields()->Item(name)->Value();
  return runtime::IsNull(value) ? std::string() : runtime::CStr(value);
}

}  // namespace

// Takes off one sign at most, so "+1801" passes while "-" and "+-5" do not. Length and range are
// not checked.
bool IsWholeNumber(std::string_view text) noexcept {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string GetJobID(std::string_view sTaskID) noexcept {
  if (!IsWholeNumber(sTaskID)) return {};
  try {
    const auto rows = Rows("SELECT jobid FROM rg_tasklist WHERE id = " + std::string(sTaskID));
    if (!rows || rows->EOF_()) return {};
    return FieldText(*rows, "jobid");
  } catch (...) {
    // Whatever failed, the job is unknown.
    return {};
  }
}

std::string FailedTasksMessage(std::string_view sJobID) noexcept {
  if (!IsWholeNumber(sJobID)) return {};
  try {
    // Only "Done" is excluded, so tasks still running are listed along with the failed ones.
    const auto rows = Rows("SELECT * FROM report_status_v where job_id = " + std::string(sJobID) +
                           " and status_word <> 'Done' ");
    if (!rows || rows->EOF_()) return {};
    // The heading reads the first row without moving on, so the loop below starts with that same
    // row.
    std::string text = "The following are failed task(s) for Job ID = " + FieldText(*rows, "job_id");
    text.append(kLineEnd).append(kLineEnd);
    for (; !rows->EOF_(); rows->MoveNext()) {
      // The three labels are padded to 17 characters, which puts their equal signs in one column.
      text.append("          Task ID = ").append(FieldText(*rows, "task_id")).append(kLineEnd);
      text.append("        Task Name = ").append(FieldText(*rows, "report_name")).append(kLineEnd);
      text.append("   Status Message = ").append(FieldText(*rows, "status_message"));
      text.append(kLineEnd).append(kLineEnd);
    }
    text.append("For additional information on failed task(s), see Status Monitor.");
    text.append(kLineEnd).append(kLineEnd);
    return text;
  } catch (...) {
    // A text cut short would mislead the mail that carries it: none at all.
    return {};
  }
}

}  // namespace bookkit::MRptUtilities
