/*
 * Keeps the engine's state for each thread (log handler, last login, destination folders, web
 * mode) in one thread-local record, which the functions reach through Data. A log entry is
 * formatted and handed to the thread's handler, which is set up on first use and again after a
 * release. SetConnection compares a profile with the remembered login and goes to the server only
 * when they differ; a failed attempt clears the memory, so the next call starts afresh. The study
 * tables and the id checks at the end use none of this state.
 */
#include "webfetchwork/global_mod.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "askwire/cxml_query.hpp"
#include "markupworks/gxmlproc.hpp"
#include "noticedesk/gmsghandler.hpp"
#include "runtime/abandon.hpp"
#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/path_mapper.hpp"
#include "runtime/server_names.hpp"
#include "storekit/cconnection.hpp"
#include "storekit/gdbutil.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/registry_api.hpp"
#include "webfetchwork/local_errors.hpp"
#include "webfetchwork/my_error.hpp"

namespace webfetchwork {

namespace {

using markupworks::GXMLProc;
using noticedesk::GMsgHandler;

constexpr std::string_view kTag = "Fetchwrk";
constexpr int32_t kConnectionErrorIndex = 12;

// An empty host means that no login is remembered. The password is not kept, so a changed password
// alone does not cause a new login.
struct ConnectionCache {
  std::string host;
  std::string port;
  std::string user;
};

struct ModuleData {
  std::shared_ptr<noticedesk::CMsgHandler> logHandler;
  ConnectionCache cache;
  std::shared_ptr<DestinationPaths> destinationPaths;
  bool webMode = false;
};

ModuleData& Data() {
  // Each thread gets its own record on first use, so no lock is needed, but a login remembered on
  // one thread is unknown to the others.
  thread_local ModuleData data;
  return data;
}

// A name from the server cut to fit a file name, in the log of the thread
// that made the file.
void LogNameCut(std::string_view given, std::string_view made) {
  try {
    WriteLog(std::string(32, ' ') + "*Name cut to fit a file name: \"" + std::string(given) + "\" is now \"" +
                 std::string(made) + "\"",
             "Fetchwork", "Global", "PlainName", msghSeverityInformation);
  } catch (...) {
    // A note that cannot be logged never stops the file.
  }
}

std::string_view SeverityWord(int32_t lSeverity) {
  switch (lSeverity) {
    case msghSeverityCritical:
      return "Critical";
    case msghSeverityInformation:
      return "Information";
    case msghSeverityDiagnostic:
      return "Diagnostic";
    default:
      // Severities without a word, such as 2, leave the last brackets empty: "()".
      return {};
  }
}

// A writer setting of a handler that has no writer program fails with 91;
// such a handler logs nothing, so the setting does not matter.
template <class F>
void WriterSetting(F&& apply) {
  try {
    apply();
  } catch (const runtime::ComError& error) {
    // Only the missing writer is forgiven; other errors go on to the caller of InitLogHandler.
    if (error.Number() != runtime::errObjectNotSet) throw;
  }
}

}  // namespace

std::string DownloaderLogLine(std::string_view sMsg, std::string_view sModule, std::string_view sRoutine,
                              int32_t lSeverity) {
  std::string line;
  // The 40 covers the fixed text: 10 for "(Fetchwrk)", 9 for "(Source: ", 1 for the dot, 3 for the
  // remaining brackets and 11 for "Information", 34 in all. The appends therefore fit the space
  // reserved.
  line.reserve(sMsg.size() + sModule.size() + sRoutine.size() + 40);
  line.append("(").append(kTag).append(")");
  line.append(sMsg);
  line.append("(Source: ").append(sModule).append(".").append(sRoutine).append(")");
  line.append("(").append(SeverityWord(lSeverity)).append(")");
  return line;
}

void WriteLog(std::string_view sMsg, std::string_view sAppName, std::string_view sModule, std::string_view sRoutine,
              int32_t lSeverity) {
  WriteLogEntry(sMsg, kTag, sAppName, sModule, sRoutine, lSeverity);
}

void WriteLogEntry(std::string_view sMsg, std::string_view /*sTag*/, std::string_view /*sAppName*/,
                   std::string_view sModule, std::string_view sRoutine, int32_t lSeverity) {
  const std::string entry = DownloaderLogLine(sMsg, sModule, sRoutine, lSeverity);
  // The severity reaches the handler only as a word within the text, not as a value of its own.
  GetLogHandler()->LogMessage(entry);
}

std::shared_ptr<noticedesk::CMsgHandler> GetLogHandler() {
  if (!Data().logHandler) InitLogHandler();
  return Data().logHandler;
}

void InitLogHandler() {
  ModuleData& data = Data();
  // The settings are applied once per hold. ReleaseLogHandler empties the slot, and the next entry
  // then runs the whole setup again.
  if (data.logHandler) return;
  runtime::SetNameCutLog(LogNameCut);
  std::shared_ptr<noticedesk::CMsgHandler> handler;
  try {
    handler = GMsgHandler.GetMsgHandler(noticedesk::msglStatusMonitor);
  } catch (const runtime::ComError&) {
    // No writer program could be started; the thread keeps its handler
    // without one, and that handler writes nothing.
    handler = GMsgHandler.GetMsgHandler(noticedesk::msglStatusMonitor);
  }
  // Stored before InstalledPath is called, because a failure there is reported and the report
  // writes a log entry. That entry finds the handler here; with the slot still empty it would
  // start this setup again from within itself.
  data.logHandler = handler;
  const std::string logDir = runtime::LocalPath(InstalledPath() + "\\Logs").string();
  // The writer loses a record whose folder is missing, and the core makes
  // the folder only once it starts: the first records come before that.
  std::error_code ignored;
  // With an error code the call does not throw when the folder cannot be made, so setup carries
  // on.
  std::filesystem::create_directories(logDir, ignored);
  WriterSetting([&] { handler->LogBaseName("StatusMonitor"); });
  WriterSetting([&] { handler->LogDir(logDir); });
  handler->ApplicationName("Nerimo");
  handler->ApplicationVersion("");
  handler->WriteLogFlag(true);
  WriterSetting([&] { handler->MaxLogs(5); });
  handler->LogSeverity(msghSeverityInformation);
  // Line breaks inside a message would split one entry over several lines of the log; with this
  // set, "two\r\nlines" is written as "two lines".
  handler->SuppressLogCRLF(true);
}

void ReleaseLogHandler() { Data().logHandler.reset(); }

bool SetConnection(const std::shared_ptr<storekit::CConnection>& oConnection) {
  try {
    const auto& profile = runtime::Deref(runtime::Deref(oConnection, "SetConnection").Profile(), "SetConnection");
    // The early return also skips the recording of the folder below, so a connection that differs
    // only in its destination folder adds nothing to the collection.
    if (ConnectionServes(profile)) return true;
    // Remembered before the login has been made. From here on, each way out by exception has to
    // pass ForgetConnection, or later calls would take a failed login for a working one.
    RememberConnection(profile);

    WriteLog(std::string(32, ' ') + "*Setting Downloader Connection: " + profile.Name() + "\t", "Fetchwork",
             "Global", "SetConnection", msghSeverityDiagnostic);
    GXMLProc.InitializeSocket();
    // The profile holds its numbers as text. A port such as "x" fails in the conversion with error
    // 13, before any login is sent, and is reported like a refused login.
    GXMLProc.ResolveINETAddress(profile.RemoteHost(), runtime::CLng(profile.RemotePort()));
    GXMLProc.ConnectTimeout(runtime::CLng(profile.ConnectionTimeout()));
    GXMLProc.ReceiveTimeout(runtime::CLng(profile.ReceiveTimeout()));
    GXMLProc.SendTimeout(runtime::CLng(profile.SendTimeout()));
    if (!GXMLProc.LoginToDataServer(profile.uId(), toolbase::GUtility.EncryptUserPassword(profile.PWD()))) {
      // A refusal is turned into an error naming the host, so it takes the same path through the
      // handler below as a failed conversion.
      RaiseLocalError(kConnectionErrorIndex, "SetConnection", profile.RemoteHost());
    }
    storekit::GDBUtil.ResetExistingTables();
  } catch (const runtime::AbandonedRequest&) {
    // Nobody waits to be told; the next call logs in again.
    ForgetConnection();
    // Passed on rather than answered with false, so the caller can tell a request given up from a
    // login that failed.
    throw;
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ForgetConnection();  // the next call tries again
    ReportError(error, "Global", "SetConnection", "");
    return false;
  }
  try {
    auto& paths = g_DestinationPaths();
    const std::string& destPath = oConnection->DestPath();
    // The folder serves as both key and item, and the test before it keeps a folder used twice
    // from being added twice. The collection may not exist yet, in which case nothing is recorded.
    if (paths && !paths->Exists(destPath)) paths->Add(destPath, destPath);
  } catch (...) {
    // Recording the folder is best effort: at worst its temporary files stay.
  }
  return true;
}

bool ConnectionServes(const toolbase::CProfile& profile) {
  const ConnectionCache& cache = Data().cache;
  // The comparison is exact, so "LocalHost" does not match a remembered "localhost" and leads to a
  // new login. The test for an empty host comes first, so port and user left over from a forgotten
  // login cannot match.
  return !cache.host.empty() && profile.RemoteHost() == cache.host && profile.RemotePort() == cache.port &&
         profile.uId() == cache.user;
}

// Clearing the host is enough, since ConnectionServes answers false without one.
void ForgetConnection() { Data().cache.host.clear(); }

void RememberConnection(const toolbase::CProfile& profile) {
  Data().cache = {profile.RemoteHost(), profile.RemotePort(), profile.uId()};
}

bool WebMode() { return Data().webMode; }

void WebMode(bool value) { Data().webMode = value; }

std::string InstalledPath() {
  try {
    if (WebMode()) {
      // A fresh prefix has no "Program Files" either: the folders above are
      // made too.
      std::filesystem::create_directories(runtime::LocalPath(kWebInstallFolder));
      return std::string(kWebInstallFolder);
    }
    const runtime::Variant folder =
        toolbase::RegistryAPI::GetRegValue(toolbase::RegistryAPI::HKEY_LOCAL_MACHINE,
                                           std::string(kProductKey) + "\\Setup", "AppRootFolder",
                                           toolbase::RegistryAPI::REG_SZ, std::string());
    // A missing value comes back as the empty default passed above, so the answer is then empty
    // without an error being reported.
    return runtime::CStr(folder);
  } catch (...) {
    runtime::ComError error = ErrorInHand();
    ReportError(error, "Global", "InstalledPath", "");
    // Callers get an empty path after a failure too, so they cannot tell it from a missing
    // registry value; only the report differs.
    return {};
  }
}

std::shared_ptr<askwire::CXML_Query> OpenRecordset(std::string_view sSql) {
  auto query = std::make_shared<askwire::CXML_Query>();
  query->Query(sSql, "", 0, "", "", 60);
  return query;
}

std::shared_ptr<DestinationPaths>& g_DestinationPaths() { return Data().destinationPaths; }

const std::vector<std::string>& GetQudStudyTypes() {
  static const std::vector<std::string> names = {"hom", "plm", "rf call trace", "vcsa"};
  return names;
}

const QudTable& GetQudFolderNames() {
  static const QudTable folders = {{"hom", "hom"}, {"plm", "plm"}, {"rfcall", "rf call trace"}, {"vcsa", "vcsa"}};
  return folders;
}

const QudTable& GetQudExtensionFolders() {
  // The folder found here is a key of GetQudFolderNames: "rfc" gives "rfcall", which in turn gives
  // "rf call trace". The prefix "err" has no folder of its own and shares "hom".
  static const QudTable folders = {{"hom", "hom"}, {"plm", "plm"}, {"rfc", "rfcall"}, {"vcs", "vcsa"}, {"err", "hom"}};
  return folders;
}

const runtime::KeyedCollection<std::string>& GetQudExtensionTypes() {
  // Built once per thread on first use, while the plain tables above are shared by all threads and
  // never change.
  thread_local const runtime::KeyedCollection<std::string> types = [] {
    runtime::KeyedCollection<std::string> made;
    for (const auto& [prefix, written] : QudTable{{"hom", "hom"}, {"plm", "plm"}, {"rfc", "rft"}, {"vcs", "vcs"},
                                                  {"err", "err"}}) {
      // The item comes first and the key second, so "rfc" finds "rft".
      made.Add(written, prefix);
    }
    return made;
  }();
  return types;
}

bool IsWholeNumberId(std::string_view sId) {
  std::string_view digits = sId;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  // Only blanks were trimmed, so a tab or a sign makes the id fail. An id of nothing but blanks is
  // empty by now and fails as well.
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

void RequireWholeNumberId(std::string_view sId) {
  if (!IsWholeNumberId(sId)) {
    throw runtime::ComError(runtime::errTypeMismatch, "RequireWholeNumberId",
                            std::string(runtime::PlatformErrorText(runtime::errTypeMismatch)) + ": id '" +
                                std::string(sId) + "' is not a whole number");
  }
}

std::string WholeNumberId(std::string_view sId) {
  // Has to come first: it guarantees a digit, so neither search below can come back empty-handed.
  RequireWholeNumberId(sId);
  const size_t first = sId.find_first_not_of(' ');
  const size_t last = sId.find_last_not_of(' ');
  std::string_view digits = sId.substr(first, last - first + 1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // The loop stops at one digit, so "000" gives "0" and not an empty text. The id stays text
  // throughout, so its length is not bound by an integer type.
  return std::string(digits);
}

// Empties port and user as well, unlike ForgetConnection, which clears the host alone.
void ResetConnectionCache() { Data().cache = {}; }

}  // namespace webfetchwork
