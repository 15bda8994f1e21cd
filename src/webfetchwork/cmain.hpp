// CMain: the engine core that a downloader's first successful login makes.
// It owns the queue timer, runs one queued task per tick (RunFromQueue),
// shuts the engine down when nothing keeps it alive and revives it when work
// comes, creates task types by report type (CreateTaskType) and turns the
// output server's error notices into CriticalError events (SendEvent).
//
//   main->DownloaderRef(downloader);
//   main->Start();                            // Temp emptied, Logs made, timer at 3000 ms
//   main->CreateTaskType("42", "TRAFFIC", Excel, "7", "", "", connection, false, group, false, false, false, true);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/clock.hpp"
#include "runtime/com_error.hpp"
#include "runtime/desktop.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"
#include "toolbase/ievent_notifier.hpp"
#include "webfetchwork/itask_type.hpp"

namespace storekit {
class CConnection;
}
namespace spreadsheet::remote {
class Application;
}

namespace webfetchwork {

class CDownloader;
class CEaGroupItem;
class frmTimer;

// Why a Map request cannot be served for a report of `ReportType` and
// `ReportKind` (it makes no map); empty when it can.
std::string NoMapReason(std::string_view ReportType, std::string_view ReportKind);

// Told when RunFromQueue starts a task and when it ends; changes nothing.
struct CMainObserver {
  std::function<void(const std::string& key)> TaskStarted;
  // `error` is the error that escaped Run, or null when Run returned.
  std::function<void(const std::string& key, bool result, const runtime::ComError* error)> TaskEnded;
};

class CMain : public runtime::Object, public toolbase::IEventNotifier, public std::enable_shared_from_this<CMain> {
public:
  static constexpr int32_t kQueueTick = 3000;
  static constexpr int32_t kIdleShutdownDelay = 300;
  static constexpr int32_t kResetShutdownDelay = 2000;

  // Makes g_DestinationPaths when it does not exist.
  CMain();
  // Logs, deletes the ".tmp" files of every destination folder used and
  // starts a new empty list of them.
  ~CMain() override;
  CMain(const CMain&) = delete;
  CMain& operator=(const CMain&) = delete;

  bool Shutdown() const noexcept { return shutdown_; }
  void Shutdown(bool value) noexcept { shutdown_ = value; }
  // The downloader's; 91 once the core let go of it.
  int32_t RunningTasks() const;
  void RunningTasks(int32_t value);
  const std::shared_ptr<CDownloader>& DownloaderRef() const noexcept { return m_DownloaderRef; }
  void DownloaderRef(std::shared_ptr<CDownloader> downloader) noexcept { m_DownloaderRef = std::move(downloader); }
  const std::shared_ptr<frmTimer>& QTimer() const noexcept { return m_QTimer; }

  bool Start();
  bool ValidateObjectState(std::string_view TaskId);
  bool CreateTaskType(std::string_view TaskId, std::string_view ReportType, EOutputType Output, std::string_view JobId,
                      std::string_view OrigStatusWord, std::string_view OrigStatusMsg,
                      const std::shared_ptr<storekit::CConnection>& Connection, bool IsEnterprise,
                      const std::shared_ptr<CEaGroupItem>& EnterpriseInfo, bool IsFirstEnterprise,
                      bool IsLastEnterprise, bool IsTaskEmailed, bool IsLastTaskInJob,
                      std::string_view ReportKind = {});
  bool QPush(const std::shared_ptr<ITaskType>& Task);
  void StartTimer();
  void StopTimer() noexcept;
  // Raises 91 when the queue timer is gone already, and does nothing then.
  void ShutdownMain();
  static std::string StripNulls(std::string& OriginalStr);
  void SendEvent(runtime::Variant& vTag) override;

  // Internal.
  void RefreshTimer();
  // The downloader's switches: a stop holds, through a run and the core's
  // idle shutdown, until a start.
  void StopQueue() noexcept;
  void StartQueue();
  void ResetAndShutdown();
  void RunFromQueue();
  // True while a queued task runs.
  bool Running() const noexcept { return running_; }
  // A client's request held for the whole of its call: while any is in hand
  // the core neither goes idle nor lets go of its downloader, whether or not
  // the request's client is still there (its tasks are queued at its end).
  class RequestInHand {
  public:
    RequestInHand() noexcept { ++Count(); }
    ~RequestInHand() { --Count(); }
    RequestInHand(const RequestInHand&) = delete;
    RequestInHand& operator=(const RequestInHand&) = delete;
    static int32_t& Count() noexcept;
  };
  // Why the last CreateTaskType answered False, without the task's id; and
  // whether that is the task's own (a report type no task type delivers),
  // not the request's (an output it cannot make) nor the engine's.
  const std::string& Refusal() const noexcept { return refusal_; }
  bool RefusalIsTheTasks() const noexcept { return refusalIsTheTasks_; }
  void SetObserver(CMainObserver observer) { observer_ = std::move(observer); }

  // The shared spreadsheet instance (cmain_excel.cpp): set up for a download,
  // minimized and captioned `sCaption` ("Downloading" when empty); Nothing
  // when it cannot be had (reported, or the user gave up on a busy one).
  std::shared_ptr<spreadsheet::remote::Application> GetExcel(std::string& sCaption);
  std::shared_ptr<spreadsheet::remote::Application> GetExcel() {
    std::string caption;
    return GetExcel(caption);
  }
  // Created and initialised on first use; a failed Initialize is not repeated.
  std::shared_ptr<runtime::Object> GetOutputServer();
  void SaveEnterpriseWorkbookName(std::string& sWorkbookName, std::string_view EnterpriseGuid);
  void RemoveEnterpriseWorkbook(std::string_view EnterpriseGuid);
  std::string GetEnterpriseWorkbookName(std::string_view EnterpriseGuid) const;

  // Calls by name: "ShutdownMain" (the delayed call), "StartTimer", "StopTimer".
  runtime::Variant Invoke(std::string_view member, std::vector<runtime::Variant>& args) override;

private:
  void NewQueueTimer();
  void OnTimerFired();
  void RunTask(const std::shared_ptr<ITaskType>& task);
  void PurgeTempFiles() noexcept;
  void DelayedShutdown(int32_t delay);
  // At destruction: a visible instance is left to the user, another is
  // asked to close.
  void ReleaseExcel() noexcept;

  bool shutdown_ = false;
  bool running_ = false;
  bool stopped_ = false;
  // Since when the engine has been idle with statuses kept for the server.
  std::optional<runtime::Clock::TimePoint> idleKeeping_;
  std::string refusal_;
  bool refusalIsTheTasks_ = false;
  std::shared_ptr<CDownloader> m_DownloaderRef;
  std::shared_ptr<frmTimer> m_QTimer;
  CMainObserver observer_;

  std::shared_ptr<spreadsheet::remote::Application> m_Excel;
  runtime::ui::WindowHandle m_ExcelWindow = 0;
  int16_t m_ExcelRetries = 0;
  std::shared_ptr<runtime::Object> m_OutputServer;
  std::shared_ptr<runtime::KeyedCollection<std::string>> m_EnterpriseWorkbooks;
};

// Whether the thread's last GetExcel set out to start a new instance, and
// whether it reused the one held.
bool& g_ExcelIsNew();
bool& g_ExcelReused();

// The modal "Excel busy error" box (OK, Cancel) shown when a call to the
// shared instance failed; the answer. A presenter that cannot ask anybody
// answers Cancel, since OK retries without end.
int32_t AskExcelBusy();

}  // namespace webfetchwork
