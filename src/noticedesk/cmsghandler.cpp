#include "noticedesk/cmsghandler.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <typeinfo>
#include <utility>

#include "noteledger/emsgloggertype.hpp"
#include "noticedesk/fyestoalldialog.hpp"
#include "runtime/com_error.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/object.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"

namespace noticedesk {

namespace {

constexpr const char* kSource = "Noticedesk.CMsgHandler";
constexpr int32_t kSystemModal = 4096;
constexpr const char* kTerminating = "CMshgHandler Terminating";
// The connection's errors for a writer program that did not answer in time
// or could not be reached in time.
constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);
constexpr int32_t kServerUnavailable = static_cast<int32_t>(0x800706BA);

// The class name of an object as the platform's TypeName gave it: the C++
// class without namespaces or template arguments.
std::string ClassNameOf(const runtime::Object& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  name = name.substr(0, name.find('<'));
  const auto lastScope = name.rfind("::");
  return lastScope == std::string::npos ? name : name.substr(lastScope + 2);
}

std::string ModuleText(const runtime::Variant& vModule) {
  if (runtime::VarType(vModule) == runtime::vbObject) {
    const auto& object = vModule.AsObject();
    return object ? ClassNameOf(*object) : std::string(runtime::TypeName(vModule));
  }
  return runtime::CStr(vModule);
}

std::string LoggedMessageText(std::string_view sMsg, std::string_view sTitle, std::string_view module) {
  std::string text;
  if (!sTitle.empty()) text.append("Title: ").append(sTitle).append("\r\n");
  if (!module.empty()) text.append(module).append(": ");
  text.append(sMsg);
  return text;
}

// The writer of `msglType` as the writer program names it. A program that
// does not answer in time (stopped, or slow to start) still gets the records,
// kept until it answers, under the name it gives the writer of a known type.
runtime::Variant WriterName(const std::shared_ptr<runtime::ipc::RemoteObject>& msgLogger, int32_t msglType) {
  try {
    return runtime::CallByName(msgLogger, "GetMessageLogger", {runtime::Variant(msglType)});
  } catch (const runtime::ComError& e) {
    const bool silent = e.Number() == kCallFailed || e.Number() == kServerUnavailable;
    if (!silent || msglType < msglMainApp || msglType > msglStatusMonitor) throw;
    return runtime::Variant(noteledger::WriterObjectName(msglType));
  }
}

std::string LostRecordsText(uint64_t count) {
  return count == 1 ? "1 log record was lost while the log writer did not answer"
                    : std::to_string(count) + " log records were lost while the log writer did not answer";
}

// Holds the busy counter up for the time of one box or write.
class BusyScope {
public:
  BusyScope() { MMsgHandler::IncrementBusy(); }
  ~BusyScope() { MMsgHandler::DecrementBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace

CMsgHandler::~CMsgHandler() {
  LogMsg(kTerminating, msghSeverityDiagnostic);
  FlushWrites();
  StopReapplying();
}

void CMsgHandler::Initialize(int32_t msglType) {
  logSeverity_ = msghSeverityCritical;
  applicationName_ = "Unknown";
  writeLogFlag_ = false;
  MMsgHandler::ResetDialogParams();

  const auto msgLogger = MMsgHandler::MsgLoggerInstance();
  const runtime::Variant name = WriterName(msgLogger, msglType);
  if (runtime::VarType(name) != runtime::vbString) {
    runtime::RaisePlatformError(runtime::errObjectRequired, std::string(kSource) + ".Initialize",
                                "Object required: the log writer has no logger type " + std::to_string(msglType));
  }
  FlushWrites();
  StopReapplying();
  if (msglType != loggerType_) {
    lastLogDir_.reset();
    lastLogBaseName_.reset();
    lastMaxLogs_.reset();
  }
  writer_ = std::make_shared<runtime::ipc::RemoteObject>(msgLogger->Connection(), runtime::CStr(name));
  loggerType_ = msglType;
  reapplyHook_ = writer_->Connection()->OnReconnect([this] { ReapplyWriterSettings(); });
}

int32_t CMsgHandler::MsgDisplay(std::string_view sMsg, int32_t msghStyle, std::string_view sTitle,
                                std::string_view sHelpFile, int32_t iHelpID) {
  const BusyScope busy;
  try {
    return Display(sMsg, msghStyle, sTitle, sHelpFile, iHelpID);
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t CMsgHandler::Display(std::string_view sMsg, int32_t style, std::string_view sTitle,
                             std::string_view sHelpFile, int32_t iHelpID) {
  style &= ~kSystemModal;
  const std::string title(sTitle.empty() ? std::string_view(applicationName_) : sTitle);
  const int32_t severity = MMsgHandler::SeverityFromStyle(style);
  if (Logging(severity)) LogMsg(sMsg, severity, title);
  if (sHelpFile.empty()) {
    style &= ~msghMsgBoxHelpButton;
  } else {
    style |= msghMsgBoxHelpButton;
  }
  const int32_t buttons = MMsgHandler::ButtonsFromStyle(style);
  if (buttons >= msghYesYesToAllNoCancel && buttons <= msghYesYesToAllNoNoToAllCancel) {
    runtime::ui::Screen& screen = runtime::ui::CurrentWindowSystem().GetScreen();
    const int32_t savedPointer = screen.MousePointer();
    screen.MousePointer(runtime::ui::vbDefault);
    struct RestorePointer {
      runtime::ui::Screen& screen;
      int32_t pointer;
      ~RestorePointer() { screen.MousePointer(pointer); }
    } restore{screen, savedPointer};
    return ShowYesToAllDialog(sMsg, style, title, sHelpFile, iHelpID);
  }
  return runtime::ui::MsgBox(sMsg, style, title, sHelpFile, iHelpID);
}

int32_t CMsgHandler::ShowYesToAllDialog(std::string_view sMsg, int32_t style, std::string_view sTitle,
                                        std::string_view sHelpFile, int32_t iHelpID) {
  DialogParams& items = MMsgHandler::DialogItems();
  items.Message = sMsg;
  items.Style = style;
  items.Title = sTitle;
  items.HelpFile = sHelpFile;
  items.HelpId = iHelpID;
  struct Reset {
    ~Reset() { MMsgHandler::ResetDialogParams(); }
  } reset;
  MMsgHandler::DialogForm().Show();
  return items.Result;
}

bool CMsgHandler::Logging(int32_t msghSeverity) const { return writeLogFlag_ && logSeverity_ >= msghSeverity; }

void CMsgHandler::LogMsg(std::string_view sMsg, int32_t msghSeverity, std::string_view sTitle,
                         const runtime::Variant& vModule) {
  if (!Logging(msghSeverity)) return;
  try {
    LogMessage(LoggedMessageText(sMsg, sTitle, ModuleText(vModule)));
  } catch (const std::exception&) {
    // A module value without text form (Null, an array) loses the message.
  }
}

void CMsgHandler::LogMessage(std::string_view sMsg, bool SuppressCRLF) {
  if (sMsg.empty() || !writer_) return;
  const BusyScope busy;
  const bool oneLine = SuppressCRLF || suppressLogCRLF_;
  try {
    // Those lost go in their place, once there is room again; until their
    // count has gone, a record after them is lost too, never ahead of it.
    if (lostRecords_ > 0 && KeepRecord(LostRecordsText(lostRecords_), oneLine)) lostRecords_ = 0;
    if (lostRecords_ > 0 || !KeepRecord(sMsg, oneLine)) ++lostRecords_;
  } catch (const std::exception&) {
  }
  // Once the writer has taken it, a reader after this call, or the log of a
  // process killed right after it, has the record.
  FlushWrites();
}

bool CMsgHandler::KeepRecord(std::string_view text, bool oneLine) const {
  // The text and the switch as the writer takes them, without going through
  // Variants.
  runtime::ipc::Json args = runtime::ipc::Json::array();
  args.push_back(text);
  args.push_back(oneLine);
  return writer_->Connection()->Post(writer_->Name(), "WriteToLog", args);
}

void CMsgHandler::LogSentData(std::string_view sMsg) {
  if (!writeLogFlag_ || !enableSentLogging_) return;
  LogMessage("Data Sent: " + std::string(sMsg));
}

void CMsgHandler::LogReceivedData(std::string_view sMsg) {
  if (!writeLogFlag_ || !enableReceivedLogging_) return;
  LogMessage("Data Received: " + std::string(sMsg));
}

void CMsgHandler::LogSeverity(int32_t iNewLogSeverity) noexcept {
  const bool known = iNewLogSeverity >= msghSeverityCritical && iNewLogSeverity <= msghSeverityQuestion;
  logSeverity_ = known ? iNewLogSeverity : msghSeverityQuestion;
}

std::string CMsgHandler::LogBaseName() const { return runtime::CStr(CallWriter("LogBaseName", {})); }

void CMsgHandler::LogBaseName(std::string_view sNewLogBaseName) {
  SetOnWriter("LogBaseName", runtime::Variant(sNewLogBaseName));
  lastLogBaseName_ = sNewLogBaseName;
}

std::string CMsgHandler::LogDir() const { return runtime::CStr(CallWriter("LogDir", {})); }

void CMsgHandler::LogDir(std::string_view sNewLogDir) {
  SetOnWriter("LogDir", runtime::Variant(sNewLogDir));
  lastLogDir_ = sNewLogDir;
}

int16_t CMsgHandler::MaxLogs() const { return runtime::CInt(CallWriter("MaxLogs", {})); }

void CMsgHandler::MaxLogs(int16_t iNewMaxLogs) {
  SetOnWriter("MaxLogs", runtime::Variant(iNewMaxLogs));
  lastMaxLogs_ = iNewMaxLogs;
}

std::string CMsgHandler::LogFileName() const { return runtime::CStr(CallWriter("LogFile", {})); }

runtime::Variant CMsgHandler::CallWriter(std::string_view member, std::vector<runtime::Variant> args) const {
  return runtime::CallByName(writer_, member, args);
}

// A setting goes as a record does: kept in order with the records, and
// waited for as one.
void CMsgHandler::SetOnWriter(std::string_view member, const runtime::Variant& value) {
  runtime::Deref(writer_, member).Post(member, {value});
  FlushWrites();
}

void CMsgHandler::ReapplyWriterSettings() {
  // Posted from here, they go ahead of the records the last program did not write.
  if (lastLogDir_) writer_->Post("LogDir", {runtime::Variant(*lastLogDir_)});
  if (lastLogBaseName_) writer_->Post("LogBaseName", {runtime::Variant(*lastLogBaseName_)});
  if (lastMaxLogs_) writer_->Post("MaxLogs", {runtime::Variant(*lastMaxLogs_)});
}

void CMsgHandler::FlushWrites() noexcept {
  if (!writer_) return;
  try {
    writer_->Connection()->Flush();
  } catch (const std::exception&) {
    // Not in time: the connection keeps the rest for the writer.
  }
}

void CMsgHandler::StopReapplying() noexcept {
  if (reapplyHook_ && writer_) writer_->Connection()->RemoveReconnectHandler(*reapplyHook_);
  reapplyHook_.reset();
}

}  // namespace noticedesk
