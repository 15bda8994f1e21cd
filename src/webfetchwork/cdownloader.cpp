#include "webfetchwork/cdownloader.hpp"

#include "markupworks/gxmlproc.hpp"
#include "markupworks/transport_errors.hpp"
#include "runtime/abandon.hpp"
#include "runtime/com_error.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/registry_api.hpp"
#include "webfetchwork/cmain.hpp"
#include "webfetchwork/cqueue.hpp"
#include "webfetchwork/global_mod.hpp"
#include "webfetchwork/my_error.hpp"
#include "webfetchwork/run_journal.hpp"
#include "webfetchwork/task_runs.hpp"

namespace webfetchwork {

namespace {

using markupworks::GXMLProc;

void Note(int indent, std::string_view text, std::string_view routine, int32_t severity = msghSeverityDiagnostic) {
  WriteLog(std::string(static_cast<size_t>(indent), ' ') + std::string(text), "Fetchwork", "CDownloader", routine,
           severity);
}

std::string& g_InstallType() {
  thread_local std::string installType;
  return installType;
}

// The downloader whose login made the engine core of the process (the
// engine is one thread).
std::weak_ptr<CDownloader>& EngineDownloader() {
  thread_local std::weak_ptr<CDownloader> engine;
  return engine;
}

}  // namespace

CDownloader::~CDownloader() {
  try {
    Note(32, "*Terminating Downloader", "Class_Terminate");
  } catch (...) {
    // Destruction goes on whatever fails.
  }
  m_MasterQueue.reset();
  m_Main.reset();
  try {
    ReleaseLogHandler();
  } catch (...) {
  }
}

void CDownloader::DefaultAutoDownloaderConnection(const std::shared_ptr<storekit::CConnection>& connection) {
  defaultConnection_ = storekit::GDBUtil.CopyConnection(connection);
  std::string name;
  if (connection && connection->Profile()) name = connection->Profile()->Name();
  Note(32, "*DefaultAutoDownloaderConnection Set To " + name, "DefaultAutoDownloaderConnection");
}

void CDownloader::StatusMonitorsActive(int16_t value) {
  statusMonitorsActive_ = value;
  Note(32, "*StatusMonitorsActive Set To " + std::to_string(value), "StatusMonitorsActive");
}

void CDownloader::AutoDownloadersActive(int16_t value) {
  autoDownloadersActive_ = value;
  Note(32, "*AutoDownloadersActive Set To " + std::to_string(value), "AutoDownloadersActive");
}

void CDownloader::RunningTasks(int32_t value) {
  if (engine_) {
    engine_->RunningTasks(value);
    return;
  }
  runningTasks_ = value;
  Note(32, "*RunningTasks Set To " + std::to_string(value), "RunningTasks");
}

bool CDownloader::Init(const std::shared_ptr<storekit::CConnection>& oConn) {
  try {
    const toolbase::CProfile& profile = runtime::Deref(runtime::Deref(oConn, "CDownloader.Init").Profile());
    const std::string host = profile.RemoteHost();
    Note(32, "*CDownloader.Init Start", "Init");
    try {
      toolbase::GUtility.RegisterErrorHandler(GXMLProc.XML_ProcessorErrorHandler(), markupworks::kTransportErrorBase,
                                              markupworks::kTransportErrorSize);
    } catch (...) {
      // Registered by an earlier Init of this process.
    }
    // The transport's login is this one from here; a login again to the
    // server and as the user the requests use keeps their connection.
    const bool sameLogin = ConnectionServes(profile);
    ForgetConnection();
    GXMLProc.ResolveINETAddress(host, runtime::CLng(profile.RemotePort()));
    GXMLProc.ConnectTimeout(runtime::CLng(profile.ConnectionTimeout()));
    GXMLProc.ReceiveTimeout(runtime::CLng(profile.ReceiveTimeout()));
    GXMLProc.SendTimeout(runtime::CLng(profile.SendTimeout()));
    if (!GXMLProc.LoginToDataServer(profile.uId(), toolbase::GUtility.EncryptUserPassword(profile.PWD()))) {
      return false;
    }
    if (sameLogin) RememberConnection(profile);
    {
      // What an engine that ended mid-run, or a server that was down, left
      // unwritten for this server and user: written whoever waits.
      const runtime::MustComplete writes;
      RecoverOpenRuns(oConn);
    }
    // One core per process: a downloader whose first login comes while the
    // core of another lives works through that core and its queue; a second
    // core would empty the Temp folder under the first one's work and run its
    // tasks inside the first one's runs.
    if (const auto engine = EngineDownloader().lock(); !m_Main && engine && engine.get() != this && engine->m_Main) {
      engine_ = engine;
      m_Main = engine->m_Main;
    }
    if (!m_Main) {
      EngineDownloader() = weak_from_this();
      Note(36, "*Setting m_MasterQueue", "Init");
      m_MasterQueue = std::make_shared<CQueue>();
      Note(36, "*Setting m_Main", "Init");
      m_Main = std::make_shared<CMain>();
      m_Main->DownloaderRef(shared_from_this());
      m_Main->Start();
      Note(32, "*Fetchwork Started...", "Init");
    }
    Note(32, "*CDownloader.Init End", "Init");
    return true;
  } catch (const runtime::AbandonedRequest&) {
    throw;  // nobody waits to be told
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "Init", "");
    return false;
  }
}

std::shared_ptr<storekit::CConnection> CDownloader::WebInit(
    std::string_view Name, std::string_view UID, std::string_view PWD, std::string_view RemoteHost,
    std::string_view RemotePort, std::string_view /*ConnectionTimeout*/, std::string_view /*ReceiveTimeout*/,
    std::string_view SendTimeout, std::string_view IsCurrent, std::string_view MachineName) {
  WebMode(true);
  std::shared_ptr<storekit::CConnection> connection;
  try {
    auto profile = std::make_shared<toolbase::CProfile>();
    profile->Name(Name);
    profile->uId(UID);
    profile->PWD(PWD);
    profile->RemoteHost(RemoteHost);
    profile->RemotePort(RemotePort);
    // The transport's own connect time-out, not the argument's.
    profile->ConnectionTimeout(std::to_string(GXMLProc.ConnectTimeout()));
    profile->SendTimeout(SendTimeout);
    profile->IsCurrent(runtime::CBool(runtime::Variant(IsCurrent)));
    const std::string destPath = runtime::LocalPath(kWebInstallFolder).string();
    connection = storekit::GDBUtil.CreateSMConnection(profile, destPath, MachineName);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "CDownloader", "WebInit", "");
    return nullptr;
  }
  if (Init(connection)) return connection;
  runtime::ui::MsgBox("Unable to login to dataserver " + std::string(RemoteHost) + ":" + std::string(RemotePort),
                      runtime::ui::vbExclamation | runtime::ui::vbOKOnly, "Web Downloader");
  return nullptr;
}

int32_t CDownloader::QueueCount() const { return runtime::Deref(MasterQueue(), "CDownloader.QueueCount").Count(); }

runtime::KeyedCollection<std::string> CDownloader::TaskIds() const {
  return runtime::Deref(MasterQueue(), "CDownloader.TaskIds").TaskIds();
}

void CDownloader::ClearQueue() {
  CQueue& queue = runtime::Deref(MasterQueue(), "CDownloader.ClearQueue");
  for (const std::string& key : queue.TaskIds()) Runs().Dropped(key, "the queue was cleared");
  queue.ClearQ();
}

// A core that shut down while idle comes back for a switch of its queue, as
// it does for a request: a start would find no timer to start, and a stop
// would not hold for the next request's new timer.
void CDownloader::WakeMain() {
  if (!m_Main->DownloaderRef()) m_Main->DownloaderRef(shared_from_this());
  if (!m_Main->QTimer()) m_Main->RefreshTimer();
}

void CDownloader::StopDownloader() {
  if (!m_Main) return;
  WakeMain();
  m_Main->StopQueue();
}

void CDownloader::StartDownloader() {
  if (!m_Main) return;
  WakeMain();
  m_Main->StartQueue();
}

void CDownloader::DisplayFile(std::string_view sFileName) {
  lastDisplayed_ = sFileName;
  const std::vector<TextSink> sinks = displayFile_;
  for (const TextSink& sink : sinks) {
    std::string copy(sFileName);
    if (sink) sink(copy);
  }
}

std::string CDownloader::CurrentInstallType() {
  std::string& installType = g_InstallType();
  if (!installType.empty()) return installType;
  installType = runtime::CStr(toolbase::RegistryAPI::GetRegValue(
      toolbase::RegistryAPI::HKEY_LOCAL_MACHINE, "SOFTWARE\\Viz 2.1 Odivuro Zazivoz\\Setup", "CurrentInstallType",
      toolbase::RegistryAPI::REG_SZ, std::string()));
  if (installType.empty()) installType = "CAB";
  return installType;
}

std::string CDownloader::FileVersion() const {
  return std::to_string(NERIMO_VERSION_MAJOR) + "." + std::to_string(NERIMO_VERSION_MINOR) + ".0." +
         std::to_string(NERIMO_VERSION_PATCH);
}

void CDownloader::RaiseCriticalError(int32_t ErrNumber, std::string_view Description, std::string_view TaskId) {
  Runs().CriticalRaised(ErrNumber, Description);
  const std::vector<CriticalErrorSink> sinks = criticalError_;
  const std::string description(Description);
  const std::string taskId(TaskId);
  for (const CriticalErrorSink& sink : sinks) {
    if (sink) sink(ErrNumber, description, taskId);
  }
}

void CDownloader::RaiseInformationalMsg(std::string_view Msg) {
  const std::vector<TextSink> sinks = informationalMsg_;
  for (const TextSink& sink : sinks) {
    std::string text(Msg);
    if (sink) sink(text);
  }
}

}  // namespace webfetchwork
