/*
 * Runs the engine's core: download requests become task objects in the downloader's queue, and
 * timer ticks take them out and run them one at a time. CreateTaskType checks, builds and pushes a
 * task and makes sure a timer exists; RunFromQueue pops it, and RunTask passes its start and end
 * to the run records, the observer and the journal. Once nothing is left to do, a delayed
 * ShutdownMain drops the timer and the reference to the downloader. The queue belongs to the
 * downloader, so a core that has shut down can be brought back for it.
 */
#include "webfetchwork/cmain.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "noticedesk/gmsghandler.hpp"
#include "runtime/class_registry.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/text.hpp"
#include "runtime/variant.hpp"
#include "storekit/cconnection.hpp"
#include "toolbase/gutility.hpp"
#include "webfetchwork/ccallback.hpp"
#include "webfetchwork/cdownloader.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/cget_downloader.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/frm_timer.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/job_mail.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace fs = std::filesystem;

namespace {

// Raised by StartTimer when there is no timer to start.
constexpr int32_t kQueueTimerDied = 5;
// Raised by ValidateObjectState for a lost reference that it cannot rebuild.
constexpr int32_t kReferenceLost = 15;

// The indent must not be negative: cast to size_t it would become a huge length, and building the
// string would throw.
void Note(int indent, std::string_view text, std::string_view routine, int32_t severity = msghSeverityDiagnostic) {
  WriteLog(std::string(static_cast<size_t>(indent), ' ') + std::string(text), "Fetchwork", "CMain", routine,
           severity);
}

// Used for the log line of a starting task; an output type without a case gives an empty word.
std::string RequestWord(EOutputType output) {
  switch (output) {
    case Excel:
    case Map:
      return "Download";
    case Log:
      return "View Log";
    case Raw:
      return "View Raw Data";
    default:
      return {};
  }
}

// Deletes the ordinary files of `folder` whose names end in `suffix` (all
// when empty); folders stay. Nothing is reported.
void DeleteFiles(const fs::path& folder, std::string_view suffix) noexcept {
  // A folder that is missing or cannot be opened sets ec and ends the loop before its first pass.
  // The type check has its own error code, so one unreadable entry is skipped without ending the
  // walk.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = it->path().filename().string();
    // The name is lowered but the suffix is not, so callers must pass it in lower case: "A.TMP"
    // matches ".tmp", while a suffix ".TMP" would match nothing.
    if (!suffix.empty() && !runtime::LCase(name).ends_with(suffix)) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// Compares the name a task gives for itself, case-sensitively. It is "CQud" here, although the
// ProgID that creates the object ends in "CQUD".
bool IsTaskTypeClass(std::string_view className) {
  return className == "CConfig" || className == "CTraffic" || className == "CUdr" || className == "CQud";
}

}  // namespace

// An empty result means that a map can be made. The type is compared in upper case but the kind
// exactly as given: "Config Map" passes with whatever kind, while a traffic type passes with "G"
// and is refused with "g".
std::string NoMapReason(std::string_view ReportType, std::string_view ReportKind) {
  // The output server's graph and map kinds of the traffic types, or a
  // configuration map.
  const std::string type = runtime::UCase(ReportType);
  const auto& traffic = TrafficReportTypes();
  const bool makesMap = std::find(traffic.begin(), traffic.end(), type) != traffic.end()
                            ? ReportKind == "G" || ReportKind == "A" || ReportKind == "Z"
                            : type == "CONFIG MAP";
  if (makesMap) return {};
  return "a report of type \"" + std::string(ReportType) + "\" and kind \"" + std::string(ReportKind) +
         "\" makes no map";
}

CMain::CMain() {
  // Paths that are there already are kept, so a new core does not lose folders still waiting for
  // their purge.
  if (!g_DestinationPaths()) g_DestinationPaths() = std::make_shared<DestinationPaths>();
  // A run that ends failed says so on the server before its client hears of it.
  Runs().OnEnding(JournalRunEnded);
}

CMain::~CMain() {
  try {
    Note(32, "*CMain.Class_Terminate", "Class_Terminate");
  } catch (...) {
    // Destruction goes on whatever fails.
  }
  // The order matters: the purge reads the destination paths, so they are replaced by an empty set
  // after it, and the core lets go of its workbooks before Excel is released.
  m_EnterpriseWorkbooks.reset();
  PurgeTempFiles();
  g_DestinationPaths() = std::make_shared<DestinationPaths>();
  ReleaseExcel();
}

// Counts the requests in progress on this thread. It is handed out by reference so that callers
// can change it; a count above 0 holds off both the idle test and ShutdownMain.
int32_t& CMain::RequestInHand::Count() noexcept {
  thread_local int32_t count = 0;
  return count;
}

// The count lives in the downloader, so both accessors raise once the core has given up its
// reference.
int32_t CMain::RunningTasks() const { return runtime::Deref(m_DownloaderRef, "CMain.RunningTasks").RunningTasks(); }

void CMain::RunningTasks(int32_t value) { runtime::Deref(m_DownloaderRef, "CMain.RunningTasks").RunningTasks(value); }

bool CMain::Start() {
  try {
    Note(36, "*CMain.Start Start", "Start");
    const std::string installed = toolbase::GUtility.FixPath(InstalledPath());
    // The empty suffix takes the ordinary files of Temp whatever their names, so nothing of value
    // may be kept there across a start.
    DeleteFiles(runtime::LocalPath(installed + "Temp"), {});
    const fs::path logs = runtime::LocalPath(installed + "Logs");
    if (!fs::is_directory(logs)) fs::create_directories(logs);
    NewQueueTimer();
    Note(40, "*Starting Timer", "Start");
    StartTimer();
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CMain", "Start", "");
    return false;
  }
}

void CMain::NewQueueTimer() {
  m_QTimer = std::make_shared<frmTimer>();
  // The core owns the timer and the timer owns this handler, so a strong reference here would keep
  // both alive forever. The weak one also needs a core already held by a shared_ptr, which rules
  // out a call from the constructor.
  m_QTimer->OnFired([weak = weak_from_this()](int32_t) {
    if (const auto self = weak.lock()) self->OnTimerFired();
  });
}

void CMain::OnTimerFired() {
  // The tick may end the last outside reference to this core.
  const std::shared_ptr<CMain> keep = shared_from_this();
  try {
    // The timer may still fire between the decision to shut down and ShutdownMain; such ticks do
    // nothing.
    if (shutdown_) return;
    RunFromQueue();
    // The next tick comes a full interval after the run, however long it took.
    if (m_QTimer) m_QTimer->Interval(kQueueTick);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CMain", "m_QTimer_Fired", "");
  }
}

// One tick either defers, starts the shutdown, or retries kept statuses and then runs at most one
// task, so three queued tasks need three ticks. An error is reported and does not end the ticking,
// as the timer is started again after the handler.
void CMain::RunFromQueue() {
  // A tick that comes while a task runs (its wait runs the loop, and a client
  // may re-arm the timer meanwhile) waits for the run to end: runs never
  // overlap, and nothing is idle while one is open.
  if (running_) {
    Note(0, "***(RunFromQue deferred - a task is running)", "RunFromQueue");
    return;
  }
  try {
    // The monitor and auto-downloader counts come from the global downloader, the queue and the
    // running count from the core's own reference. A missing one raises here, before anything is
    // changed.
    const CDownloader& process = runtime::Deref(g_Downloader(), "CMain.RunFromQueue");
    CDownloader& owner = runtime::Deref(m_DownloaderRef, "CMain.RunFromQueue");
    const int32_t queued = runtime::Deref(owner.MasterQueue(), "CMain.RunFromQueue").Count();
    const bool idle = process.StatusMonitorsActive() == 0 && process.AutoDownloadersActive() == 0 && queued == 0 &&
                      owner.RunningTasks() == 0 && RequestInHand::Count() == 0;
    // Statuses kept for a server the engine could not reach keep it up a
    // while, trying them at its ticks.
    const bool keeping = idle && JournalKeepsStatuses();
    const runtime::Clock::TimePoint now = runtime::EventLoop::Current().clock().Now();
    if (keeping && !idleKeeping_) {
      // Marks the start of an idle spell with kept statuses. Later ticks measure from this point
      // and leave it alone, so the wait is counted once and its note is logged once.
      idleKeeping_ = now;
      Note(0, "***(RunFromQue is Empty - statuses kept for the data server are tried for " +
                  std::to_string(KeptStatusWait().count()) + " s)",
           "RunFromQueue", msghSeverityInformation);
    }
    // New work, or the last status delivered, ends the spell, so the next one gets the full wait
    // again.
    if (!keeping) idleKeeping_.reset();
    if (idle && (!keeping || now - *idleKeeping_ >= KeptStatusWait())) {
      Note(0, "***(RunFromQue is Empty - Shutdown starts)", "RunFromQueue", msghSeverityInformation);
      // Set before the delay begins, so that ticks during it return early and no second shutdown
      // is scheduled by them.
      shutdown_ = true;
      DelayedShutdown(kIdleShutdownDelay);
    }
    if (!shutdown_) {
      // The timer rests during the run and is started again at the end of the method, unless the
      // core is shutting down or its queue was stopped meanwhile.
      StopTimer();
      // A query of this process still waits for its answer (a client's
      // request is running): a task started now would fail at its first
      // query, so it waits for the next tick in the queue.
      if (!shutdown_ && !toolbase::GUtility.IsConnectionBusy()) RetryFailureStatuses();
      if (!shutdown_ && owner.MasterQueue()->Count() > 0 && !toolbase::GUtility.IsConnectionBusy()) {
        std::shared_ptr<ITaskType> task;
        owner.MasterQueue()->Pop(task);
        if (task) RunTask(task);
      }
    }
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CMain", "RunFromQueue", "");
  }
  if (!shutdown_ && !stopped_) StartTimer();
}

// The task must not be null; RunFromQueue checks that before the call.
void CMain::RunTask(const std::shared_ptr<ITaskType>& task) {
  const std::string key = task->Key();
  Note(0, "***(Task " + key + ") Request for " + RequestWord(task->OutputType()), "RunFromQueue",
      msghSeverityInformation);
  // Clears the flag on every way out, a throw included. If it stayed set, each later tick would be
  // deferred and the queue would stand still.
  struct Open {
    bool& running;
    explicit Open(bool& flag) : running(flag) { running = true; }
    ~Open() { running = false; }
  } open(running_);
  // On record before anyone hears of the run: a death from here on is found.
  // It never throws (a journal it cannot use is told in the log), so the
  // popped task runs whatever the file holds.
  JournalRunStarted(*task);
  const TaskRun* record = Runs().Started(key);
  // What the task raises goes to the client that asked for it.
  RequesterScope asking(record ? record->client : 0, record ? record->requestId : 0);
  if (observer_.TaskStarted) observer_.TaskStarted(key);
  bool result = false;
  // The macro's mail outcome is the task's, whether or not its run ended well.
  struct MailOfTask {
    const std::shared_ptr<ITaskType>& task;
    const std::string& key;
    ~MailOfTask() {
      const MailOutcome& mail = task->Mail();
      if (mail.state != MailOutcome::NotMailed) Runs().Mail(key, mail.state == MailOutcome::Mailed, mail.reason);
    }
  };
  try {
    // Destroyed when the try block is left, normally or by a throw, and so before the handler's
    // body runs. The mail outcome is therefore recorded ahead of Runs().Ended in both cases.
    MailOfTask mailed{task, key};
    result = task->Run();
  } catch (...) {
    const runtime::ComError error = ErrorInHand();
    Note(0,
        "***(Task " + key + ") Request Failed.  " + std::to_string(error.Number()) + " - " + error.Description(),
        "RunFromQueue", msghSeverityInformation);
    // The pointer refers to a local of this handler, so an observer must copy what it wants to
    // keep.
    if (observer_.TaskEnded) observer_.TaskEnded(key, false, &error);
    Runs().Ended(key, false, &error);
    JobRunEnded(task->JobId(), task->IsLastTaskInJob());
    return;
  }
  Note(0, "***(Task " + key + ") Request Succeeded.  ", "RunFromQueue", msghSeverityInformation);
  // A run that returns false without raising is passed on as false with no error, so receivers
  // must allow for a null pointer.
  if (observer_.TaskEnded) observer_.TaskEnded(key, result, nullptr);
  Runs().Ended(key, result, nullptr);
  JobRunEnded(task->JobId(), task->IsLastTaskInJob());
}

// Rebuilds what can be rebuilt, the timer and the queue, and raises for the rest. When it returns,
// the downloader reference and its queue are both set, which lets CreateTaskType use them without
// further checks.
bool CMain::ValidateObjectState(std::string_view TaskId) {
  if (!g_DestinationPaths()) {
    // The reset comes first because the raise leaves the method.
    ResetAndShutdown();
    RaiseLocalError(kReferenceLost, "ValidateObjectState", "g_DestinationPaths", TaskId);
  }
  if (!m_QTimer) {
    Note(40, "*Note: m_DownloaderRef.m_QTimer reference lost. Restored New QTimer.", "ValidateObjectState",
        msghSeverityCritical);
    RefreshTimer();
  }
  if (!m_DownloaderRef) {
    ResetAndShutdown();
    RaiseLocalError(kReferenceLost, "ValidateObjectState", "m_DownloaderRef", TaskId);
  }
  if (!m_DownloaderRef->MasterQueue()) {
    m_DownloaderRef->MasterQueue(std::make_shared<CQueue>());
    Note(40, "*Note: m_DownloaderRef.MasterQueue reference lost.  Restored New CQueue.", "ValidateObjectState",
        msghSeverityCritical);
  }
  return true;
}

// Returns true once the task is queued. On false, refusal_ holds the reason, and
// refusalIsTheTasks_ is set just for an unknown report type, which tells a bad request from
// trouble in the engine.
bool CMain::CreateTaskType(std::string_view TaskId, std::string_view ReportType, EOutputType Output,
                           std::string_view JobId, std::string_view OrigStatusWord, std::string_view OrigStatusMsg,
                           const std::shared_ptr<storekit::CConnection>& Connection, bool IsEnterprise,
                           const std::shared_ptr<CEaGroupItem>& EnterpriseInfo, bool IsFirstEnterprise,
                           bool IsLastEnterprise, bool IsTaskEmailed, bool IsLastTaskInJob,
                           std::string_view ReportKind) {
  constexpr std::string_view kRoutine = "CreateTaskType";
  try {
    Note(40, "*CreateTaskType Start", kRoutine);
    refusal_.clear();
    refusalIsTheTasks_ = false;
    ValidateObjectState(TaskId);
    if (m_DownloaderRef->MasterQueue()->ItemTaskExists(std::string(TaskId))) {
      refusal_ = "it is queued already";
      return false;
    }
    Note(44, "*MasterQueue call success", kRoutine);
    const std::string prefix = WebMode() ? "WEB" : "";
    const std::vector<std::string>& studies = GetQudStudyTypes();
    Note(44, "*colQudTypes success", kRoutine);

    const std::string type = runtime::UCase(ReportType);
    // refusal_ was cleared above, so a text in it after this line can come from the map check
    // alone.
    if (Output == Map) refusal_ = NoMapReason(ReportType, ReportKind);
    if (!refusal_.empty()) {
      Note(0, "CreateTaskType Failed. Task " + std::string(TaskId) + ": " + refusal_, kRoutine, msghSeverityCritical);
      return false;
    }
    std::shared_ptr<runtime::Object> created;
    bool isStudy = false;
    for (const std::string& study : studies) {
      // Both sides are compared in upper case: a study listed as "Abc" matches the report type
      // "abc study".
      if (type != runtime::UCase(study + " Study")) continue;
      isStudy = true;
      Note(44, "*Create CQUD", kRoutine);
      created = runtime::CreateObject(prefix + "FETCHWORK.CQUD");
      Note(44, "*Create CQUD Success", kRoutine);
    }
    Note(44, "*Creating " + std::string(ReportType) + " object thread", kRoutine);
    if (!isStudy) {
      std::string className;
      const auto& traffic = TrafficReportTypes();
      const auto& config = ConfigReportTypes();
      // The traffic list is asked before the configuration list, so a type found in both becomes a
      // CTraffic. The lists must hold upper-case names, since type was raised to upper case.
      if (std::find(traffic.begin(), traffic.end(), type) != traffic.end()) {
        className = "CTraffic";
      } else if (std::find(config.begin(), config.end(), type) != config.end()) {
        className = "CConfig";
      } else if (type == "UDR") {
        className = "CUdr";
      } else {
        refusal_ = "unknown report type \"" + std::string(ReportType) + "\"";
        refusalIsTheTasks_ = true;
        Note(0, "CreateTaskType Failed. Task " + std::string(TaskId) + ": " + refusal_, kRoutine,
             msghSeverityCritical);
        return false;
      }
      Note(44, "*Create " + className, kRoutine);
      created = runtime::CreateObject(prefix + "FETCHWORK." + className);
      Note(44, "*Create " + className + " success", kRoutine);
      Note(44, "*Create " + std::string(ReportType) + " object thread success", kRoutine);
    }

    const auto task = std::dynamic_pointer_cast<ITaskType>(created);
    // An object that is no ITaskType gives a null task and the name "Object", which the next test
    // refuses; past that test the pointer is known to be set.
    const std::string className = task ? task->ClassName() : "Object";
    if (!IsTaskTypeClass(className)) {
      refusal_ = "the engine made no task type of it (" + className + ")";
      Note(0, "CreateTaskType Failed. Invalid Task Type- " + className + " TaskID: " + std::string(TaskId), kRoutine,
           msghSeverityCritical);
      return false;
    }
    // The fields are filled before the push, because a task in the queue may be run by the next
    // tick.
    task->Key(TaskId);
    task->JobId(JobId);
    task->OutputType(Output);
    task->ReportKind(ReportKind);
    task->ReportType(ReportType);
    task->OrigStatusWord(OrigStatusWord);
    task->OrigStatusMsg(OrigStatusMsg);
    task->Main(shared_from_this());
    task->Connection(Connection);
    task->IsEnterprise(IsEnterprise);
    task->EnterpriseInfo(EnterpriseInfo);
    task->IsFirstEnterprise(IsFirstEnterprise);
    task->IsLastEnterprise(IsLastEnterprise);
    task->IsLastTaskInJob(IsLastTaskInJob);
    task->IsJobEmailed(IsTaskEmailed);

    if (!QPush(task)) {
      refusal_ = "the engine's queue did not take it";
      return false;
    }
    // Recorded after the queue has taken the task, so a refused one leaves no queued record
    // behind.
    Runs().Queued(TaskId, JobId);
    Note(44, "*QPush Success", kRoutine);
    // A core that has shut down has no timer; this gives it a new one, without which the task
    // would stay in the queue.
    RefreshTimer();
    Note(44, "*RefreshTimer Success", kRoutine);
    Note(40, "*CreateTaskType End", kRoutine);
    return true;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    // An error 5, for example, reads "error 5: " followed by its description.
    refusal_ = "error " + std::to_string(error.Number()) + ": " + error.Description();
    refusalIsTheTasks_ = false;
    ReportError(error, "CMain", "CreateTaskType", TaskId);
    return false;
  }
}

// Refuses a key that is queued already. A null task or a lost queue raises inside, is reported and
// comes back as false.
bool CMain::QPush(const std::shared_ptr<ITaskType>& Task) {
  try {
    const std::string key = runtime::Deref(Task, "CMain.QPush").Key();
    CQueue& queue = runtime::Deref(runtime::Deref(m_DownloaderRef, "CMain.QPush").MasterQueue(), "CMain.QPush");
    if (queue.ItemTaskExists(key)) return false;
    return queue.Push(Task);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CMain", "QPush", "");
    return false;
  }
}

// A missing timer is reported here and does not reach the caller as an exception.
void CMain::StartTimer() {
  try {
    if (!m_QTimer) RaiseLocalError(kQueueTimerDied, "Fetchwork:CMain:StartTimer", "");
    m_QTimer->Interval(kQueueTick);
    m_QTimer->TimerEnabled(true);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CMain", "StartTimer", "");
  }
}

void CMain::StopTimer() noexcept {
  try {
    if (m_QTimer) m_QTimer->TimerEnabled(false);
  } catch (...) {
    // Stopping is best effort.
  }
}

void CMain::StopQueue() noexcept {
  // The flag outlasts the tick: RunFromQueue and RefreshTimer both check it before they start the
  // timer, so a stop made during a run holds until StartQueue.
  stopped_ = true;
  StopTimer();
}

void CMain::StartQueue() {
  stopped_ = false;
  StartTimer();
}

void CMain::ShutdownMain() {
  if (running_ || RequestInHand::Count() > 0) {
    // Never in the middle of a run or of a request (which may queue tasks
    // once its lookups are answered): the shutdown waits for its end.
    DelayedShutdown(kIdleShutdownDelay);
    return;
  }
  runtime::Deref(m_QTimer, "CMain.ShutdownMain").KillTimer();
  m_QTimer.reset();
  shutdown_ = true;
  // The local keeps the downloader alive while its queue is examined below; the member is emptied
  // to break the circle between the two objects.
  const std::shared_ptr<CDownloader> downloader = std::move(m_DownloaderRef);
  m_DownloaderRef.reset();
  // Tasks queued while the shutdown was pending would wait for another
  // request and be lost with the program, and a queue stopped meanwhile would
  // run at the next request: the core comes back for them, as a download
  // request would bring it back, its queue stopped as it was.
  if (downloader && downloader->MasterQueue() && (stopped_ || downloader->MasterQueue()->Count() > 0)) {
    // The timer is gone at this point, so RefreshTimer makes a new one and clears shutdown_, but
    // starts it only if the queue was not stopped.
    m_DownloaderRef = downloader;
    RefreshTimer();
  }
}

void CMain::RefreshTimer() {
  Note(32, "*RefreshTimer Start", "RefreshTimer");
  // With a timer present nothing changes, not even a pending shutdown: a task queued during the
  // delay waits until ShutdownMain has run and brought the core back.
  if (!m_QTimer) {
    NewQueueTimer();
    m_QTimer->Interval(kQueueTick);
    shutdown_ = false;
    if (!stopped_) StartTimer();
  }
  Note(32, "*RefreshTimer Success", "RefreshTimer");
}

void CMain::ResetAndShutdown() {
  if (m_DownloaderRef) {
    if (const std::shared_ptr<CQueue> queue = m_DownloaderRef->MasterQueue()) {
      // The ids are read before ClearQ empties the queue, so that each waiting task is recorded as
      // dropped.
      for (const std::string& key : queue->TaskIds()) Runs().Dropped(key, "the engine was reset");
      queue->ClearQ();
      m_DownloaderRef->MasterQueue(nullptr);
    }
    m_DownloaderRef.reset();
  }
  shutdown_ = true;
  // The shutdown is scheduled and not run here, so a caller such as ValidateObjectState can still
  // raise its error from a live core.
  DelayedShutdown(kResetShutdownDelay);
}

void CMain::DelayedShutdown(int32_t delay) {
  // The method is named by text and found through Invoke, so a new name has to be changed in both
  // places.
  std::make_shared<CCallBack>()->DelayedCall(shared_from_this(), delay, "ShutdownMain");
}

void CMain::PurgeTempFiles() noexcept {
  // Holding the set by its own pointer keeps it alive during the loop, even if the global one is
  // replaced.
  const std::shared_ptr<DestinationPaths> paths = g_DestinationPaths();
  if (!paths) return;
  for (const std::string& path : *paths) {
    // The try stands inside the loop, so a folder that fails does not keep the later ones from
    // being purged.
    try {
      const std::string folder = toolbase::GUtility.FixPath(path);
      DeleteFiles(runtime::LocalPath(folder), ".tmp");
      Note(32, "*Deleting " + folder + "*.tmp", "PurgeTempFiles");
    } catch (...) {
      // A folder that cannot be read or mapped keeps its files.
    }
  }
}

// Cuts the caller's string at its first NUL and also returns a copy: "ab", NUL, "cd" becomes "ab".
// A string without a NUL stays as it is.
std::string CMain::StripNulls(std::string& OriginalStr) {
  const size_t nul = OriginalStr.find('\0');
  if (nul != std::string::npos) OriginalStr.erase(nul);
  return OriginalStr;
}

// Expects fields parted by tabs: ERROR, 5, a source and a text raise critical error 5 with that
// source and text. Another first word is ignored, fields past the fourth are not used, and too few
// of them or a bad number end in the log.
void CMain::SendEvent(runtime::Variant& vTag) {
  // Declared outside the try so that the handler can log it; it is still empty if the conversion
  // itself failed.
  std::string tag;
  try {
    tag = runtime::CStr(vTag);
    if (tag.empty()) return;
    std::vector<std::string> fields;
    // Empty fields are kept, so two tabs in a row still count as a field between them. At least
    // one field is stored, which makes fields[0] valid below.
    for (size_t start = 0;;) {
      const size_t tab = tag.find('\t', start);
      fields.push_back(tag.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (runtime::UCase(fields[0]) != "ERROR") return;
    if (fields.size() < 4) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "CMain.SendEvent");
    const int32_t number = runtime::CLng(runtime::Variant(fields[1]));
    runtime::Deref(m_DownloaderRef, "CMain.SendEvent").RaiseCriticalError(number, fields[2], fields[3]);
  } catch (...) {
    try {
      noticedesk::GMsgHandler.LogDiagnostic(tag, runtime::Variant("Fetchwork:CMain"));
    } catch (...) {
      // Nothing goes back to the output server.
    }
  }
}

// Lets the delayed shutdown, and other callers that work by name, reach three methods. They have
// no result, so an empty Variant is returned; other names go to the base class.
runtime::Variant CMain::Invoke(std::string_view member, std::vector<runtime::Variant>& args) {
  if (runtime::SameName(member, "ShutdownMain")) {
    ShutdownMain();
    return {};
  }
  if (runtime::SameName(member, "StartTimer")) {
    StartTimer();
    return {};
  }
  if (runtime::SameName(member, "StopTimer")) {
    StopTimer();
    return {};
  }
  return runtime::Object::Invoke(member, args);
}

}  // namespace webfetchwork
