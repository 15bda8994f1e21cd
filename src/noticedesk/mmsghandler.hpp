// MMsgHandler: the message library's thread data (the thread's handler, its
// busy counter, the inputs and answer of the Yes to All dialog, its instance
// of the log writer program's GMsgLogger) and the pure functions of a message
// box style word. Threads share nothing here; they meet only in the writer
// program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "noteledger/emsgloggertype.hpp"

namespace runtime::ipc {
class RemoteObject;
}

namespace noticedesk {

using noteledger::EMsgLoggerType;
using noteledger::msglDSMonitor;
using noteledger::msglMainApp;
using noteledger::msglStatusMonitor;

// A style is one button set (style And 15), one icon (And 112), one default
// button (And 1792) and flags. 6 to 8 and the icon 80 exist only here.
enum EMsgHandlerStyle : int32_t {
  msghOKOnly = 0,
  msghOKCancel = 1,
  msghAbortRetryIgnore = 2,
  msghYesNoCancel = 3,
  msghYesNo = 4,
  msghRetryCancel = 5,
  msghYesYesToAllNoCancel = 6,
  msghYesYesToAllCancel = 7,
  msghYesYesToAllNoNoToAllCancel = 8,
  msghCritical = 16,
  msghQuestion = 32,
  msghExclamation = 48,
  msghInformation = 64,
  msghDiagnostic = 80,
  msghDefaultButton1 = 0,
  msghDefaultButton2 = 256,
  msghDefaultButton3 = 512,
  msghDefaultButton4 = 768,
  msghDefaultButton5 = 1024,
  msghApplicationModal = 0,
  msghMsgBoxHelpButton = 16384,
  msghMsgBoxSetForeground = 65536,
  msghMsgBoxRight = 524288,
  msghMsgBoxRtlReading = 1048576,
};

// A higher value is a less severe, more talkative message.
enum EMsgHandlerSeverity : int32_t {
  msghSeverityCritical = 1,
  msghSeverityWarning = 2,
  msghSeverityInformation = 3,
  msghSeverityDiagnostic = 4,
  msghSeverityQuestion = 5,
};

// 1 to 7 are the platform box's answers; 8 and 9 come only from the Yes to
// All dialog.
enum EMsgHandlerResult : int32_t {
  msghOK = 1,
  msghCancel = 2,
  msghAbort = 3,
  msghRetry = 4,
  msghIgnore = 5,
  msghYes = 6,
  msghNo = 7,
  msghYesToAll = 8,
  msghNoToAll = 9,
};

class CMsgHandler;
class FYesToAllDialog;

// The Yes to All dialog's inputs, filled for the time of one dialog, and its
// answer, preset to Cancel so a dialog closed without a button answers that.
struct DialogParams {
  std::string Message;
  int32_t Style = 0;
  std::string Title;
  std::string HelpFile;
  int32_t HelpId = 0;  // 0: the help file's contents
  int32_t Result = msghCancel;
};

namespace MMsgHandler {

// The thread's handler. The first call makes it, keeps it and then
// initialises it with `msglType` (so a failed initialisation leaves a handler
// without a writer); later calls return it and ignore `msglType`.
std::shared_ptr<CMsgHandler> GetHandlerInstance(int32_t msglType);
// Drops the thread's reference; the next request makes a new handler.
void ReleaseHandlerInstance();

// Message boxes and log writes in progress on the thread.
void IncrementBusy();
void DecrementBusy();  // never below 0
bool IsBusy();

int32_t ButtonsFromStyle(int32_t style);
int32_t DefaultButtonFromStyle(int32_t style);
// 16 Critical, 48 Warning, 64 Information, 80 Diagnostic, any other icon Question.
int32_t SeverityFromStyle(int32_t style);
// 16, 32 and 48 themselves, any other icon 64 (information).
int32_t IconFromStyle(int32_t style);

DialogParams& DialogItems();
void ResetDialogParams();
// The thread's dialog form, made on first use.
FYesToAllDialog& DialogForm();

// The thread's instance of the writer program's GMsgLogger, made on first use
// (which starts the program when it is not running).
std::shared_ptr<runtime::ipc::RemoteObject> MsgLoggerInstance();

}  // namespace MMsgHandler

}  // namespace noticedesk
