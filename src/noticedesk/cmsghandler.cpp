#include "noticedesk/cmsghandler.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <typeinfo>
#include <utility>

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
// The call error of a call that went out and got no answer: its writer
// program went away (twice) or stayed silent, and may have written it.
constexpr int32_t kCallFailed = static_cast<int32_t>(0x800706BE);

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
  const runtime::Variant name = runtime::CallByName(msgLogger, "GetMessageLogger", {runtime::Variant(msglType)});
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
  runtime::ipc::Client& connection = *writer_->Connection();
  // The text and the switch as the writer takes them, without going through
  // Variants.
  runtime::ipc::Json args = runtime::ipc::Json::array();
  args.push_back(sMsg);
  args.push_back(SuppressCRLF || suppressLogCRLF_);
  try {
    // The writer answers once the record is written: a reader after this
    // call, or the log of a process killed right after it, has the record.
    connection.Call(writer_->Name(), "WriteToLog", args);
  } catch (const runtime::ComError& e) {
    if (e.Number() == kCallFailed) return;  // lost, as a write the writer failed
    // No writer program could be reached (none started, say): the connection
    // keeps the record (up to its limit) and sends it, ahead of later ones,
    // to the next writer program it reaches.
    try {
      connection.Post(writer_->Name(), "WriteToLog", args);
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
  }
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
  CallWriter("LogBaseName", {runtime::Variant(sNewLogBaseName)});
  lastLogBaseName_ = sNewLogBaseName;
}

std::string CMsgHandler::LogDir() const { return runtime::CStr(CallWriter("LogDir", {})); }

void CMsgHandler::LogDir(std::string_view sNewLogDir) {
  CallWriter("LogDir", {runtime::Variant(sNewLogDir)});
  lastLogDir_ = sNewLogDir;
}

int16_t CMsgHandler::MaxLogs() const { return runtime::CInt(CallWriter("MaxLogs", {})); }

void CMsgHandler::MaxLogs(int16_t iNewMaxLogs) {
  CallWriter("MaxLogs", {runtime::Variant(iNewMaxLogs)});
  lastMaxLogs_ = iNewMaxLogs;
}

std::string CMsgHandler::LogFileName() const { return runtime::CStr(CallWriter("LogFile", {})); }

runtime::Variant CMsgHandler::CallWriter(std::string_view member, std::vector<runtime::Variant> args) const {
  return runtime::CallByName(writer_, member, args);
}

void CMsgHandler::ReapplyWriterSettings() {
  if (lastLogDir_) CallWriter("LogDir", {runtime::Variant(*lastLogDir_)});
  if (lastLogBaseName_) CallWriter("LogBaseName", {runtime::Variant(*lastLogBaseName_)});
  if (lastMaxLogs_) CallWriter("MaxLogs", {runtime::Variant(*lastMaxLogs_)});
}

void CMsgHandler::FlushWrites() noexcept {
  if (!writer_) return;
  try {
    writer_->Connection()->Flush();
  } catch (const std::exception&) {
    // As for a single write: what the writer program never took is lost.
  }
}

void CMsgHandler::StopReapplying() noexcept {
  if (reapplyHook_ && writer_) writer_->Connection()->RemoveReconnectHandler(*reapplyHook_);
  reapplyHook_.reset();
}

}  // namespace noticedesk
