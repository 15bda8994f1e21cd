// GMsgHandler, the message library's global object: message boxes, logging
// calls and the calling thread's handler, reached without creating anything:
//
//   if (GMsgHandler.IsLoggingDiagnostic()) GMsgHandler.LogDiagnostic("sent " + text, "Askwire.CXML_Query");
//   GMsgHandler.ShowMsgBox("Overwrite?", msghYesYesToAllNoCancel + msghQuestion);
//
// It holds nothing itself: each member forwards to the thread's handler, made
// on the thread's first call with logger type 0. A component that wants
// another logger type calls GetMsgHandler(type) before anything else on its
// thread. Errors of the first call (the writer program cannot be started)
// reach the caller; the thread keeps its handler all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "noticedesk/cmsghandler.hpp"
#include "noticedesk/mmsghandler.hpp"
#include "runtime/variant.hpp"

namespace noticedesk {

class GMsgHandlerClass {
public:
  // A message box or log write is in progress on the thread; makes no handler.
  bool IsMsgHandlerBusy() const;
  std::shared_ptr<CMsgHandler> GetMsgHandler(int32_t msglType = msglMainApp) const;
  // The thread lets its handler go; holders of it may go on using it.
  void KillMsgHandler() const;

  std::string ApplicationName() const;
  void ApplicationName(std::string_view name) const;
  std::string ApplicationVersion() const;
  void ApplicationVersion(std::string_view version) const;
  bool SuppressLogCRLF() const;
  void SuppressLogCRLF(bool suppress) const;

  int32_t ShowMsgBox(std::string_view sMsg, int32_t msghStyle = msghOKOnly, std::string_view sTitle = {},
                     std::string_view sHelpFile = {}, int32_t iHelpID = 0) const;

  void LogError(std::string_view sMsg, const runtime::Variant& vModule = {}) const;
  void LogWarning(std::string_view sMsg, const runtime::Variant& vModule = {}) const;
  // "Initialize" or "Initialize (" & sDetails & ")", as a diagnostic.
  void LogInitialize(const runtime::Variant& vModule, std::string_view sDetails = {}) const;
  void LogTerminate(const runtime::Variant& vModule, std::string_view sDetails = {}) const;
  void LogDiagnostic(std::string_view sMsg, const runtime::Variant& vModule = {}) const;
  bool IsLoggingDiagnostic() const;
  // Written unchanged without a severity test; SuppressCRLF asks for a
  // one-line record (as the handler's SuppressLogCRLF does for every write).
  void LogMessage(std::string_view sMsg, bool SuppressCRLF = false) const;
  void LogSentData(std::string_view sMsg) const;
  void LogReceivedData(std::string_view sMsg) const;
  bool EnableSentLogging() const;
  void EnableSentLogging(bool enable) const;
  bool EnableReceivedLogging() const;
  void EnableReceivedLogging(bool enable) const;
};

inline thread_local GMsgHandlerClass GMsgHandler;

}  // namespace noticedesk
