// CTask: one report task as the server's status view report_status_v shows
// it, and the connection it was read through (shared, never closed here).
//
//   auto task = std::make_shared<CTask>();
//   if (!task->CreateTask("101", *task, connection)) return false;
//   Download(task->SpoolFilename());
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

class CTask : public runtime::Object {
public:
  const std::string& TaskId() const noexcept { return taskId_; }
  void TaskId(std::string_view value) { taskId_ = value; }
  const std::string& JobId() const noexcept { return jobId_; }
  void JobId(std::string_view value) { jobId_ = value; }
  const std::string& ReportName() const noexcept { return reportName_; }
  // Stored as a valid workbook name, so it can name a file.
  void ReportName(std::string_view value);
  const std::string& ReportType() const noexcept { return reportType_; }
  void ReportType(std::string_view value) { reportType_ = value; }
  const std::string& GroupName() const noexcept { return groupName_; }
  void GroupName(std::string_view value) { groupName_ = value; }
  const std::string& Owner() const noexcept { return owner_; }
  void Owner(std::string_view value) { owner_ = value; }
  const std::string& MachineName() const noexcept { return machineName_; }
  void MachineName(std::string_view value) { machineName_ = value; }
  const std::string& SpoolFilename() const noexcept { return spoolFilename_; }
  void SpoolFilename(std::string_view value) { spoolFilename_ = value; }
  const std::string& AutoPurge() const noexcept { return autoPurge_; }
  void AutoPurge(std::string_view value) { autoPurge_ = value; }
  const std::string& PurgeInterval() const noexcept { return purgeInterval_; }
  void PurgeInterval(std::string_view value) { purgeInterval_ = value; }
  const std::string& RetrieveMode() const noexcept { return retrieveMode_; }
  void RetrieveMode(std::string_view value) { retrieveMode_ = value; }
  const std::string& ScheduleName() const noexcept { return scheduleName_; }
  void ScheduleName(std::string_view value) { scheduleName_ = value; }
  const runtime::Variant& ScheduleDateTime() const noexcept { return scheduleDateTime_; }
  void ScheduleDateTime(runtime::Variant value) { scheduleDateTime_ = std::move(value); }
  const runtime::Variant& TaskStarted() const noexcept { return taskStarted_; }
  void TaskStarted(runtime::Variant value) { taskStarted_ = std::move(value); }
  const runtime::Variant& TaskCompleted() const noexcept { return taskCompleted_; }
  void TaskCompleted(runtime::Variant value) { taskCompleted_ = std::move(value); }
  const std::string& IsSuspended() const noexcept { return isSuspended_; }
  void IsSuspended(std::string_view value) { isSuspended_ = value; }
  const std::string& StatusWord() const noexcept { return statusWord_; }
  void StatusWord(std::string_view value) { statusWord_ = value; }
  const std::string& StatusMessage() const noexcept { return statusMessage_; }
  void StatusMessage(std::string_view value) { statusMessage_ = value; }
  const std::string& ReportKind() const noexcept { return reportKind_; }
  void ReportKind(std::string_view value) { reportKind_ = value; }
  int32_t ReportSpecID() const noexcept { return reportSpecId_; }
  void ReportSpecID(int32_t value) noexcept { reportSpecId_ = value; }
  const std::shared_ptr<storekit::CConnection>& Connection() const noexcept { return connection_; }
  void Connection(std::shared_ptr<storekit::CConnection> value) noexcept { connection_ = std::move(value); }

  // Fills `task` (callers pass the record itself) from the view's row of
  // `sTaskID`; false without a report when the connection fails or the view
  // has no such row, false after a report on any error.
  bool CreateTask(std::string_view sTaskID, CTask& task, const std::shared_ptr<storekit::CConnection>& oConnection);
  // Copies every property into `target`; the connection is shared.
  bool Copy(CTask& target) const;

private:
  std::string taskId_;
  std::string jobId_;
  std::string reportName_;
  std::string reportType_;
  std::string groupName_;
  std::string owner_;
  std::string machineName_;
  std::string spoolFilename_;
  std::string autoPurge_;
  std::string purgeInterval_;
  std::string retrieveMode_;
  std::string scheduleName_;
  runtime::Variant scheduleDateTime_;
  runtime::Variant taskStarted_;
  runtime::Variant taskCompleted_;
  std::string isSuspended_;
  std::string statusWord_;
  std::string statusMessage_;
  std::string reportKind_;
  int32_t reportSpecId_ = 0;
  std::shared_ptr<storekit::CConnection> connection_;
};

}  // namespace webfetchwork
