/*
 * Carries a report macro from its first log line to its answer. Run wraps the work, which hands
 * over workbooks through CloseOnFailure and calls Saved; Saved writes the status and, for a mailed
 * job's last task, goes on to MailReports. The path and the mail outcome gather in two members
 * that Answer packs, so Answer belongs after Run. Errors of the work are raised on once logged,
 * while errors caught during mailing become outcome text.
 */
#include "reportmacros/report_task.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bookkit/cstatus.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/workbook.hpp"

namespace reportmacros {

namespace {

constexpr std::string_view kMailed = "Mailed";
constexpr std::string_view kMailFailed = "Mail failed: ";

// Text that is not numeric gives port 0 and never reaches CLng.
int32_t PortNumber(const std::string& port) {
  return runtime::IsNumeric(runtime::Variant(port)) ? runtime::CLng(runtime::Variant(port)) : 0;
}

}  // namespace

ReportTask::ReportTask(std::string_view macro, TaskContext context)
    : context_(std::move(context)), rpt_(std::make_shared<bookkit::GRptUtilities>()) {
  // Everything is read from context_, since the parameter has been moved from by now.
  rpt_->Host(context_.host);
  rpt_->Port(PortNumber(context_.port));
  rpt_->User(context_.user);
  rpt_->Password(context_.password);
  rpt_->TaskID(context_.taskId);
  Log("Informational", std::string(macro) + " begin. Task " + context_.taskId);
}

ReportTask::~ReportTask() = default;

void ReportTask::Run(const std::function<void()>& work) {
  try {
    work();
  } catch (const runtime::ComError& error) {
    // This handler can log the source and number as well, which the general one below does not
    // have.
    Log("Critical", error.Source() + ", " + error.Description() + " (" + std::to_string(error.Number()) + ")");
    StatusMsg("Excel processing failed: " + error.Description());
    CloseLeftOpen();
    // Rethrows the original error with its type intact, after the workbooks are closed.
    throw;
  } catch (const std::exception& error) {
    Log("Critical", error.what());
    StatusMsg(std::string("Excel processing failed: ") + error.what());
    CloseLeftOpen();
    throw;
  }
}

void ReportTask::CloseOnFailure(const spreadsheet::WorkbookPtr& book) {
  // Null pointers are dropped here, so CloseLeftOpen can use every entry unchecked.
  if (book) closeOnFailure_.push_back(book);
}

void ReportTask::CloseLeftOpen() noexcept {
  // Each workbook has its own try, so one that fails to close does not keep the others open. After
  // work that succeeds this is not called, and the workbooks are left as they are.
  for (const spreadsheet::WorkbookPtr& book : closeOnFailure_) {
    try {
      book->Close(false);
    } catch (const std::exception&) {
      // Closed already (a data workbook moved empty): nothing left open.
    }
  }
  closeOnFailure_.clear();
}

void ReportTask::Saved(const std::string& path, bool lastInJob, bool jobMailed, std::string_view earlierReports) {
  saved_ = path;
  const std::string fileName = std::filesystem::path(path).filename().string();
  {
    // Nothing is caught here, unlike in StatusMsg: an error while writing this status leaves Saved
    // before any mailing and, inside Run, counts as a failure of the work. The block ends the
    // status object before mailing starts.
    bookkit::CStatus status;
    status.Init(context_.host, PortNumber(context_.port), context_.user, context_.password);
    status.StatusMsg(context_.jobId, context_.taskId, "Excel report saved: " + fileName);
  }
  // With no earlier reports the list starts with ";", and MailReports drops the empty part that
  // makes.
  if (lastInJob && jobMailed) MailReports(std::string(earlierReports) + ";" + path);
}

void ReportTask::MailReports(std::string_view reports) {
  // False can mean either a real no or no answer, which the check below tells apart. After a real
  // no the outcome stays as it was.
  if (!rpt_->IsReportToBeEmailed(context_.taskId)) {
    // A question the data server never answered leaves a mailed job's mail
    // unsent, which the engine must hear.
    if (!rpt_->MailQuestionAnswered()) {
      Log("Critical", "The job's reports were not mailed: the data server did not answer whether to mail them");
      mailOutcome_ = std::string(kMailFailed) + "the data server could not be asked whether to mail the job's reports";
    }
    return;
  }
  std::vector<std::string> files;
  for (const std::string& part : runtime::Split(reports, ";")) {
    // An enterprise group saves one workbook at each of its tasks.
    std::string file = runtime::Trim(part);
    // The first mention fixes the order, and names are compared exactly: "a.xls; b.xls;a.xls"
    // becomes "a.xls;b.xls".
    if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
  }
  try {
    rpt_->MailReport(context_.taskId, runtime::Join(files, ";"));
    mailOutcome_ = std::string(kMailed) + (rpt_->MailedTo().empty() ? "" : ": " + rpt_->MailedTo());
  } catch (const runtime::ComError& error) {
    // The reports are saved and their status written: a mail failure costs
    // the mail only, and the engine hears of it.
    Log("Critical", "Mailing the job's reports failed: " + error.Description());
    mailOutcome_ = std::string(kMailFailed) + error.Description();
  } catch (const std::exception& error) {
    Log("Critical", std::string("Mailing the job's reports failed: ") + error.what());
    mailOutcome_ = std::string(kMailFailed) + error.what();
  }
}

runtime::Variant ReportTask::Answer() const {
  return runtime::Variant(runtime::VariantArray::Of({runtime::Variant(saved_), runtime::Variant(mailOutcome_)}));
}

void ReportTask::Log(std::string_view level, std::string_view message) { rpt_->LogMessage(level, message); }

// Called from Run's handlers, so errors are caught here: one that escaped would replace the error
// being handled and skip CloseLeftOpen.
void ReportTask::StatusMsg(std::string_view message) {
  try {
    bookkit::CStatus status;
    status.Init(context_.host, PortNumber(context_.port), context_.user, context_.password);
    status.StatusMsg(context_.jobId, context_.taskId, message);
  } catch (const std::exception& error) {
    Log("Critical", std::string("The failed status was not written: ") + error.what());
  }
}

void LogUserMacro(bookkit::GRptUtilities& rpt, std::string_view row, std::string_view value) {
  const std::string name = runtime::Trim(value);
  // Blank text and "none" in any case, with or without spaces around it, mean that no macro was
  // named, so nothing is logged.
  if (name.empty() || runtime::UCase(name) == "NONE") return;
  rpt.LogMessage("Informational", std::string(row) + " " + name + " is not run: no user macro can exist here.");
}

}  // namespace reportmacros
