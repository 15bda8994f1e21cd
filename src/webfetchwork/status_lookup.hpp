// The status lookups of GlobalMod behind the download and log requests: the
// status of one task or job (GetInfoByID), the count of a job's finished
// tasks with a spool file (GetTaskCount) and whether a task's results are
// to be mailed (EmailTask); and the two status tests of the requests.
//
//   IdInfo info;
//   if (!GetInfoByID(taskId, IdIsTask, connection, info)) return nullptr;  // reported
//   if (ValidDownloadStatus(info.StatusWord)) Queue(taskId);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace storekit {
class CConnection;
}

namespace webfetchwork {

// How the tasks of an enterprise job are grouped for a download.
enum EGroupType : int32_t { DwnLd_Default = 1, DwnLd_Individual = 2, DwnLd_EaServerGroup = 3, DwnLd_EaReportGroup = 4 };
enum EIdType : int32_t { IdIsTask = 1, IdIsJob = 2 };

// What the status views hold for a task or a job (a job has no report type
// or kind); NULL reads as empty text.
struct IdInfo {
  std::string StatusWord;
  std::string StatusMessage;
  std::string JobId;
  std::string Owner;
  std::string ReportType;
  std::string ReportKind;
};

// "done", any letter case.
bool ValidDownloadStatus(std::string_view sStatusWord);
// "failed", "started" or "running", any letter case.
bool ValidLogStatus(std::string_view sStatusWord);

// Fills `info` from the task's or job's status row; false without a report
// when the connection cannot be made (SetConnection reported it), false
// after a report otherwise (an id that is no whole number, no row, ...).
bool GetInfoByID(std::string_view sID, EIdType IdType, const std::shared_ptr<storekit::CConnection>& oConnection,
                 IdInfo& info);
// GetInfoByID without its reports: raises what it would report.
bool ReadInfoByID(std::string_view sID, EIdType IdType, const std::shared_ptr<storekit::CConnection>& oConnection,
                  IdInfo& info);
// Whether `errorNumber` is the one GetInfoByID raises for a missing row.
bool IsNoStatusRow(int32_t errorNumber);
// The job's done tasks that have a spool file; 0 after any failure.
int32_t GetTaskCount(std::string_view sJobID, const std::shared_ptr<storekit::CConnection>& oConnection);
// True when the connection's user owns the task, mail is set up and the
// task's destination has toemail "Y".
bool EmailTask(std::string_view sTaskID, std::string_view sOwner,
               const std::shared_ptr<storekit::CConnection>& oConnection);

}  // namespace webfetchwork
