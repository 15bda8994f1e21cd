#include "reportmacros/report_task.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bookkit/cstatus.hpp"
#include "bookkit/grpt_utilities.hpp"
#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"

namespace reportmacros {

namespace {

// The files the macros of this application saved, per job id, until the
// job's last task mails them.
std::map<std::string, std::vector<std::string>>& JobFiles() {
  thread_local std::map<std::string, std::vector<std::string>> files;
  return files;
}

int32_t PortNumber(const std::string& port) {
  return runtime::IsNumeric(runtime::Variant(port)) ? runtime::CLng(runtime::Variant(port)) : 0;
}

}  // namespace

ReportTask::ReportTask(std::string_view macro, TaskContext context)
    : context_(std::move(context)), rpt_(std::make_shared<bookkit::GRptUtilities>()) {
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
    Log("Critical", error.Source() + ", " + error.Description() + " (" + std::to_string(error.Number()) + ")");
    StatusMsg("Excel processing failed: " + error.Description());
    throw;
  } catch (const std::exception& error) {
    Log("Critical", error.what());
    StatusMsg(std::string("Excel processing failed: ") + error.what());
    throw;
  }
}

void ReportTask::Saved(const std::string& path, bool lastInJob, bool jobMailed) {
  const std::string fileName = std::filesystem::path(path).filename().string();
  {
    bookkit::CStatus status;
    status.Init(context_.host, PortNumber(context_.port), context_.user, context_.password);
    status.StatusMsg(context_.jobId, context_.taskId, "Excel report saved: " + fileName);
  }
  std::vector<std::string>& files = JobFiles()[context_.jobId];
  // An enterprise group saves one workbook at each of its tasks.
  if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  if (!lastInJob) return;
  const std::vector<std::string> mailed = std::move(files);
  JobFiles().erase(context_.jobId);
  if (!jobMailed || !rpt_->IsReportToBeEmailed(context_.taskId)) return;
  try {
    rpt_->MailReport(context_.taskId, runtime::Join(mailed, ";"));
  } catch (const std::exception& error) {
    // The reports are saved and their status written: a mail failure costs
    // the mail only.
    Log("Critical", std::string("Mailing the job's reports failed: ") + error.what());
  }
}

void ReportTask::Log(std::string_view level, std::string_view message) { rpt_->LogMessage(level, message); }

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
  if (name.empty() || runtime::UCase(name) == "NONE") return;
  rpt.LogMessage("Informational", std::string(row) + " " + name + " is not run: no user macro can exist here.");
}

}  // namespace reportmacros
