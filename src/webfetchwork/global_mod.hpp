// GlobalMod: the engine's shared module. The diagnostic log (the status
// monitor log written through the thread's message handler of logger type
// 2), the connection settings (SetConnection and its cache, the destination
// folders used, the web mode, the install folder) and small helpers.
//
//   WriteLog(std::string(32, ' ') + "*Starting Timer", "Fetchwork", "CMain", "Start", msghSeverityDiagnostic);
//   if (!SetConnection(connection)) return false;
//   auto rows = OpenRecordset(sql);
//
// Module data belongs to the calling thread, like the engine itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "noticedesk/cmsghandler.hpp"
#include "noticedesk/mmsghandler.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace askwire {
class CXML_Query;
}
namespace storekit {
class CConnection;
}
namespace toolbase {
class CProfile;
}

namespace webfetchwork {

using noticedesk::msghSeverityCritical;
using noticedesk::msghSeverityDiagnostic;
using noticedesk::msghSeverityInformation;

inline constexpr std::string_view kWebInstallFolder = "C:\\Program Files\\Viz 2.1 Odivuro Zazivoz";
inline constexpr std::string_view kProductKey = "SOFTWARE\\Velquor\\Nerimo";

// --- diagnostic log ---------------------------------------------------------

// "(Fetchwrk)" message "(Source: " module "." routine ")(" word ")", the
// word "Critical", "Information", "Diagnostic" for 1, 3, 4 and empty else.
std::string DownloaderLogLine(std::string_view sMsg, std::string_view sModule, std::string_view sRoutine,
                              int32_t lSeverity);
// Writes one entry; the application name has no effect.
void WriteLog(std::string_view sMsg, std::string_view sAppName, std::string_view sModule, std::string_view sRoutine,
              int32_t lSeverity);
void WriteLogEntry(std::string_view sMsg, std::string_view sTag, std::string_view sAppName, std::string_view sModule,
                   std::string_view sRoutine, int32_t lSeverity);
std::shared_ptr<noticedesk::CMsgHandler> GetLogHandler();
// Takes the thread's handler of logger type 2 and sets it up for the status
// monitor log; nothing when the module holds one already. Without a log
// writer program the handler is kept all the same and writes nothing.
void InitLogHandler();
void ReleaseLogHandler();

// --- connection settings and install folder ----------------------------------

// Points the process's data-server connection at the connection's host,
// port and user, logging in again only when one of them changed; reports a
// failure (CriticalError, Critical log line) and answers false. A request
// given up meanwhile (runtime::AbandonedRequest) passes unreported, the
// login forgotten.
bool SetConnection(const std::shared_ptr<storekit::CConnection>& oConnection);
// Whether the login SetConnection made is to the profile's host and port as
// its user.
bool ConnectionServes(const toolbase::CProfile& profile);
// Another login on the transport (CDownloader::Init): the next SetConnection
// logs in again, so no one's work goes on under another's login...
void ForgetConnection();
// ...unless that login is to the same server as the same user and succeeded:
// then it is again the login SetConnection made.
void RememberConnection(const toolbase::CProfile& profile);
bool WebMode();
void WebMode(bool value);
// The install folder as the system names it (a Windows path in the web
// build, the registry's text otherwise); runtime::LocalPath makes it local.
// In web mode the folder is created, with the folders above it, when missing.
std::string InstalledPath();
// A new query holding the answer of `sSql` on the process's own connection.
std::shared_ptr<askwire::CXML_Query> OpenRecordset(std::string_view sSql);

// The destination folders connections have used; nothing until the first
// engine core makes it.
using DestinationPaths = runtime::KeyedCollection<std::string>;
std::shared_ptr<DestinationPaths>& g_DestinationPaths();

// --- helpers ----------------------------------------------------------------

// True unless reading the item for `key` fails because the key is missing;
// a missing collection and a position key also answer true, as the
// original's error test did.
template <class T>
bool KeyExists(const runtime::KeyedCollection<T>* collection, const runtime::Variant& key) {
  if (collection == nullptr) return true;
  if (key.Type() != runtime::vbString) return true;
  return collection->Exists(runtime::CStr(key));
}

// The study names whose report types ("hom Study", ...) are study tasks.
const std::vector<std::string>& GetQudStudyTypes();
// The study task's tables, in their order. Folder names and extension
// folders are keyed with regard to letter case; extension types without.
using QudTable = std::vector<std::pair<std::string, std::string>>;
// Study folder -> study name; the keys are the folders of a study key's tree.
const QudTable& GetQudFolderNames();
// Extension prefix -> the study folder its data files go to.
const QudTable& GetQudExtensionFolders();
// Extension prefix -> the extension written.
const runtime::KeyedCollection<std::string>& GetQudExtensionTypes();

// Ids are pasted into SQL: whether `sId` is a whole decimal number (blanks
// around it and leading zeros allowed).
bool IsWholeNumberId(std::string_view sId);
// Raises 13 naming `sId` unless it is one.
void RequireWholeNumberId(std::string_view sId);
// The same test, answering the id as the server reads it: no blanks, no
// leading zeros (" 012" gives "12").
std::string WholeNumberId(std::string_view sId);

// For tests: forgets the connection cache.
void ResetConnectionCache();

}  // namespace webfetchwork
