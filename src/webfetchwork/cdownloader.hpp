// CDownloader: the object through which the web client drives the engine.
// It logs in (Init, WebInit), owns the engine core and the master queue once
// a login succeeded, carries the clients' activity flags that keep the
// engine alive, and reports to the client through three events, each a list
// of sinks called in the order they were added.
//
//   auto downloader = CGetDownloader::GetDownloader();
//   downloader->OnCriticalError([](int32_t n, const std::string& text, const std::string& task) { Show(text); });
//   auto connection = downloader->WebInit(name, uid, pwd, host, port, "10", "30", "15", "True", machine);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/status_lookup.hpp"

namespace storekit {
class CConnection;
}

namespace webfetchwork {

class CEaGroupItem;
class CMain;
struct JobHold;
class CQueue;

// The task ids a download request handed on, each under "K" + id, in order.
using TaskIdCollection = runtime::KeyedCollection<std::string>;

class CDownloader : public runtime::Object, public std::enable_shared_from_this<CDownloader> {
public:
  using CriticalErrorSink = std::function<void(int32_t lErrNumber, const std::string& sErrDescription,
                                               const std::string& sTaskID)>;
  using TextSink = std::function<void(std::string& text)>;

  CDownloader() = default;
  // Logs "*Terminating Downloader" and lets go of the queue, the core and
  // the log handler; failures are ignored.
  ~CDownloader() override;
  CDownloader(const CDownloader&) = delete;
  CDownloader& operator=(const CDownloader&) = delete;

  void OnCriticalError(CriticalErrorSink sink) { criticalError_.push_back(std::move(sink)); }
  void OnInformationalMsg(TextSink sink) { informationalMsg_.push_back(std::move(sink)); }
  void OnDisplayFile(TextSink sink) { displayFile_.push_back(std::move(sink)); }

  const std::shared_ptr<storekit::CConnection>& DefaultAutoDownloaderConnection() const noexcept {
    return defaultConnection_;
  }
  void DefaultAutoDownloaderConnection(const std::shared_ptr<storekit::CConnection>& connection);
  int16_t StatusMonitorsActive() const noexcept { return statusMonitorsActive_; }
  void StatusMonitorsActive(int16_t value);
  int16_t AutoDownloadersActive() const noexcept { return autoDownloadersActive_; }
  void AutoDownloadersActive(int16_t value);
  int32_t RunningTasks() const noexcept { return engine_ ? engine_->RunningTasks() : runningTasks_; }
  void RunningTasks(int32_t value);

  bool Init(const std::shared_ptr<storekit::CConnection>& oConn);
  std::shared_ptr<storekit::CConnection> WebInit(std::string_view Name, std::string_view UID, std::string_view PWD,
                                                 std::string_view RemoteHost, std::string_view RemotePort,
                                                 std::string_view ConnectionTimeout, std::string_view ReceiveTimeout,
                                                 std::string_view SendTimeout, std::string_view IsCurrent,
                                                 std::string_view MachineName);

  // 91 before the first successful Init (no queue).
  int32_t QueueCount() const;
  runtime::KeyedCollection<std::string> TaskIds() const;
  void ClearQueue();
  bool NewConnection() const noexcept { return !m_Main; }
  void StopDownloader();
  void StartDownloader();
  bool DownloadComplete() const noexcept { return !m_Main || RunningTasks() == 0; }
  void DisplayFile(std::string_view sFileName);
  std::string CurrentInstallType();
  std::string FileVersion() const;

  // Download requests: the task ids handed to the task factory, or nothing
  // when the request did not get that far (told to the client by event).
  std::shared_ptr<TaskIdCollection> DownloadReportGroup(std::string_view ReportGroupID,
                                                        const std::shared_ptr<storekit::CConnection>& oConnection,
                                                        EOutputType Output, EGroupType DownloadGrouping);
  std::shared_ptr<TaskIdCollection> DownloadReport(std::string_view ReportID,
                                                   const std::shared_ptr<storekit::CConnection>& oConnection,
                                                   EOutputType Output, EGroupType DownloadGrouping,
                                                   int32_t NumTasksRemaining = 1, bool IsDownloadJob = false);
  // Fetches the task's or job's log into the destination folder and raises
  // DisplayFile with its path; true when it did.
  bool DownloadLogFile(std::string_view sID, EIdType IdType, const std::shared_ptr<storekit::CConnection>& oConnection);

  // Job and task operations (GlobalMod's, see job_operations.hpp).
  runtime::Variant JTKill(std::string_view sID, std::string_view sType,
                          const std::shared_ptr<storekit::CConnection>& Connection,
                          std::string_view sAdminTask = "NULL", std::string_view sWhen = "SYSDATE",
                          std::string_view sSuspend = "N");
  runtime::Variant PurgeJob(int32_t JobId, double Offset, std::string_view StatusWord,
                            const std::shared_ptr<storekit::CConnection>& Connection);
  runtime::Variant StopTasks(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& TaskId);
  void DeleteTasks(const runtime::VariantArray& lArray, const std::shared_ptr<storekit::CConnection>& oConn);
  bool ReRunTaskOrJob(const std::shared_ptr<storekit::CConnection>& oConn, const runtime::VariantArray& strTask_Job);
  // The rows of a free query, fields joined with "|" (NULL as nothing); the
  // server's errors reach the caller. No rows without a connection.
  // `FieldsApart`: a "|" or backslash inside a value comes as "\|" or "\\",
  // so that a client can tell every field apart.
  std::vector<std::string> ClientQuery(const std::shared_ptr<storekit::CConnection>& oConn, std::string_view sQuery,
                                       bool FieldsApart = false);

  // Internal: the routines behind the requests.
  bool DownloadTask(std::string_view TaskId, EOutputType Output,
                    const std::shared_ptr<storekit::CConnection>& Connection,
                    bool IsEnterprise, const std::shared_ptr<CEaGroupItem>& EnterpriseInfo, bool IsFirstEnterprise,
                    bool IsLastEnterprise, bool IsLastTaskInJob, bool IsDownloadJob);
  std::shared_ptr<TaskIdCollection> GetJobTaskIds(std::string_view JobId,
                                                  const std::shared_ptr<storekit::CConnection>& Connection);
  std::shared_ptr<TaskIdCollection> EnterpriseGroup(std::string_view TaskId, EGroupType Grouping, bool SingleTask,
                                                    const std::shared_ptr<storekit::CConnection>& Connection);
  // Puts a new record into `Record` first; mode 1 to 4 as EGroupType.
  bool GetEnterpriseInfo(std::string_view TaskId, std::string_view GroupGUID, std::shared_ptr<CEaGroupItem>& Record,
                         int32_t Mode, const std::shared_ptr<storekit::CConnection>& Connection);
  std::string LogFileName(std::string_view sID, EIdType IdType, bool TaskFileWanted,
                          const std::shared_ptr<storekit::CConnection>& Connection, std::string_view ReportType);
  bool JobWasCancelled(std::string_view JobId, const std::shared_ptr<storekit::CConnection>& Connection);
  static bool IsAggregatorReport(std::string_view ReportType);
  static bool IsSoftAlarmReport(std::string_view ReportType);
  static bool IsEaExportReport(std::string_view ReportType);
  static bool IsEaDDImportReport(std::string_view ReportType);

  // Internal: the event raisers and the core's access to the queue.
  void RaiseCriticalError(int32_t ErrNumber, std::string_view Description, std::string_view TaskId);
  void RaiseInformationalMsg(std::string_view Msg);
  const std::shared_ptr<CQueue>& MasterQueue() const noexcept {
    return engine_ ? engine_->MasterQueue() : m_MasterQueue;
  }
  void MasterQueue(std::shared_ptr<CQueue> queue) noexcept {
    if (engine_) {
      engine_->MasterQueue(std::move(queue));
    } else {
      m_MasterQueue = std::move(queue);
    }
  }
  const std::shared_ptr<CMain>& Main() const noexcept { return m_Main; }

private:
  void WakeMain();
  std::shared_ptr<TaskIdCollection> EnterpriseDownload(std::string_view ReportID,
                                                       const std::shared_ptr<storekit::CConnection>& Connection,
                                                       EOutputType Output, EGroupType DownloadGrouping,
                                                       int32_t NumTasksRemaining, bool IsDownloadJob);
  // A download request that shows the task's log instead: the log request,
  // told to the requester as the task's finished run (the file it showed
  // is its output).
  void ShowLogAsRun(const std::string& TaskId, const std::string& JobId,
                    const std::shared_ptr<storekit::CConnection>& Connection);

  std::shared_ptr<CMain> m_Main;
  std::shared_ptr<CQueue> m_MasterQueue;
  // The downloader whose login made the process's engine core, when this
  // one's login joined that core: its master queue and count of running
  // tasks are the ones this downloader reads and writes.
  std::shared_ptr<CDownloader> engine_;
  std::shared_ptr<storekit::CConnection> defaultConnection_;
  int16_t statusMonitorsActive_ = 0;
  int16_t autoDownloadersActive_ = 0;
  int32_t runningTasks_ = 0;
  std::vector<CriticalErrorSink> criticalError_;
  std::vector<TextSink> informationalMsg_;
  std::vector<TextSink> displayFile_;
  std::string lastDisplayed_;  // the last file DisplayFile showed
  // The job request under way, none outside one: the refusals it wrote on
  // the server so far ("Task N: why"), which its job line names; its record
  // (what it left out and could not deliver, task_status.hpp), which the
  // runs it hands on share; the tasks whose rows no longer read Done when it
  // reached them (they count by their rows). Of each task it did not hand
  // on, what it did with it ("Task N: why").
  struct JobRequest {
    std::string job;
    std::vector<std::string> refusals;
    std::shared_ptr<JobHold> hold;
    std::vector<std::string> byRow;
    std::vector<std::string> notHandedOn;
    // Queued already for another output: they run for the request that asked.
    std::vector<std::string> runElsewhere;
  };
  JobRequest* jobRequest_ = nullptr;
};

}  // namespace webfetchwork
