/*
 * Forwards message box, logging and settings calls to the calling thread's handler. Most members
 * fetch it through Handler, which asks for the main application type, and pass their arguments on;
 * the busy test and the release go straight to MMsgHandler. The error, warning and diagnostic
 * calls differ only in the severity they give to LogMsg. No state is kept here, which is why even
 * the setters are const.
 */
#include "noticedesk/gmsghandler.hpp"

namespace noticedesk {

namespace {

// Held for the call: a message box may let the thread drop its handler meanwhile.
std::shared_ptr<CMsgHandler> Handler() { return MMsgHandler::GetHandlerInstance(msglMainApp); }

// Details "main" turn "Initialize" into "Initialize (main)"; empty details leave the word without
// brackets.
std::string WithDetails(std::string_view what, std::string_view sDetails) {
  std::string text(what);
  if (!sDetails.empty()) text.append(" (").append(sDetails).append(")");
  return text;
}

}  // namespace

bool GMsgHandlerClass::IsMsgHandlerBusy() const { return MMsgHandler::IsBusy(); }

// Passes on the caller's type, unlike Handler, which asks for msglMainApp.
std::shared_ptr<CMsgHandler> GMsgHandlerClass::GetMsgHandler(int32_t msglType) const {
  return MMsgHandler::GetHandlerInstance(msglType);
}

void GMsgHandlerClass::KillMsgHandler() const { MMsgHandler::ReleaseHandlerInstance(); }

std::string GMsgHandlerClass::ApplicationName() const { return Handler()->ApplicationName(); }
void GMsgHandlerClass::ApplicationName(std::string_view name) const { Handler()->ApplicationName(name); }
std::string GMsgHandlerClass::ApplicationVersion() const { return Handler()->ApplicationVersion(); }
void GMsgHandlerClass::ApplicationVersion(std::string_view version) const { Handler()->ApplicationVersion(version); }
bool GMsgHandlerClass::SuppressLogCRLF() const { return Handler()->SuppressLogCRLF(); }
void GMsgHandlerClass::SuppressLogCRLF(bool suppress) const { Handler()->SuppressLogCRLF(suppress); }

// The handler is held by the temporary pointer until MsgDisplay returns, so a release during the
// box does not destroy it under the call.
int32_t GMsgHandlerClass::ShowMsgBox(std::string_view sMsg, int32_t msghStyle, std::string_view sTitle,
                                     std::string_view sHelpFile, int32_t iHelpID) const {
  return Handler()->MsgDisplay(sMsg, msghStyle, sTitle, sHelpFile, iHelpID);
}

void GMsgHandlerClass::LogError(std::string_view sMsg, const runtime::Variant& vModule) const {
  Handler()->LogMsg(sMsg, msghSeverityCritical, {}, vModule);
}

void GMsgHandlerClass::LogWarning(std::string_view sMsg, const runtime::Variant& vModule) const {
  Handler()->LogMsg(sMsg, msghSeverityWarning, {}, vModule);
}

void GMsgHandlerClass::LogInitialize(const runtime::Variant& vModule, std::string_view sDetails) const {
  // Goes through LogDiagnostic, so start and end records carry the diagnostic severity.
  LogDiagnostic(WithDetails("Initialize", sDetails), vModule);
}

void GMsgHandlerClass::LogTerminate(const runtime::Variant& vModule, std::string_view sDetails) const {
  LogDiagnostic(WithDetails("Terminate", sDetails), vModule);
}

void GMsgHandlerClass::LogDiagnostic(std::string_view sMsg, const runtime::Variant& vModule) const {
  Handler()->LogMsg(sMsg, msghSeverityDiagnostic, {}, vModule);
}

// Lets a caller skip building a costly text when diagnostics are not logged.
bool GMsgHandlerClass::IsLoggingDiagnostic() const { return Handler()->Logging(msghSeverityDiagnostic); }

void GMsgHandlerClass::LogMessage(std::string_view sMsg, bool SuppressCRLF) const {
  // Calls the handler's LogMessage and not LogMsg, so no severity or module goes with the text.
  Handler()->LogMessage(sMsg, SuppressCRLF);
}

void GMsgHandlerClass::LogSentData(std::string_view sMsg) const { Handler()->LogSentData(sMsg); }
void GMsgHandlerClass::LogReceivedData(std::string_view sMsg) const { Handler()->LogReceivedData(sMsg); }
bool GMsgHandlerClass::EnableSentLogging() const { return Handler()->EnableSentLogging(); }
void GMsgHandlerClass::EnableSentLogging(bool enable) const { Handler()->EnableSentLogging(enable); }
bool GMsgHandlerClass::EnableReceivedLogging() const { return Handler()->EnableReceivedLogging(); }
void GMsgHandlerClass::EnableReceivedLogging(bool enable) const { Handler()->EnableReceivedLogging(enable); }

}  // namespace noticedesk
