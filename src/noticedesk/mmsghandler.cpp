/*
 * Keeps one ThreadData for each thread and hands out its parts, making the handler, the dialog
 * form and the writer connection when first asked for. As the data is thread-local, nothing here
 * takes a lock. The style functions use no state: they mask a style word and map its icon to a
 * severity or to an icon to show.
 */
#include "noticedesk/mmsghandler.hpp"

#include <chrono>

#include "noticedesk/cmsghandler.hpp"
#include "noticedesk/fyestoalldialog.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"

namespace noticedesk::MMsgHandler {

namespace {

// The masks do not overlap, so parts can be added: 308 splits into buttons 4, icon 48 and default
// button 256.
constexpr int32_t kButtonSetMask = 15;
constexpr int32_t kIconMask = 112;
constexpr int32_t kDefaultButtonMask = 1792;

struct ThreadData {
  std::shared_ptr<runtime::ipc::RemoteObject> msgLogger;
  int32_t busy = 0;
  DialogParams dialog;
  std::unique_ptr<FYesToAllDialog> form;
  std::shared_ptr<CMsgHandler> handler;

  // The handler goes first: its last record needs the connection and the
  // busy counter.
  ~ThreadData() { handler.reset(); }
};

ThreadData& Data() {
  // Built at the thread's first call and destroyed at its end, so references into it must not
  // outlive the thread.
  thread_local ThreadData data;
  return data;
}

}  // namespace

std::shared_ptr<CMsgHandler> GetHandlerInstance(int32_t msglType) {
  ThreadData& data = Data();
  if (data.handler) return data.handler;
  // Stored before Initialize runs, so a nested request finds this handler instead of making a
  // second one.
  data.handler = std::shared_ptr<CMsgHandler>(new CMsgHandler());
  const std::shared_ptr<CMsgHandler> handler = data.handler;
  handler->Initialize(msglType);
  return handler;
}

// The handler itself lives on while a caller still holds a reference.
void ReleaseHandlerInstance() {
  // Moved out first: the handler's last record may use the thread data.
  std::shared_ptr<CMsgHandler> released = std::move(Data().handler);
}

void IncrementBusy() { ++Data().busy; }

void DecrementBusy() {
  ThreadData& data = Data();
  // A surplus call is dropped, so it cannot cancel a later increment.
  if (data.busy >= 1) --data.busy;
}

bool IsBusy() { return Data().busy >= 1; }

int32_t ButtonsFromStyle(int32_t style) { return style & kButtonSetMask; }

int32_t DefaultButtonFromStyle(int32_t style) { return style & kDefaultButtonMask; }

int32_t SeverityFromStyle(int32_t style) {
  switch (style & kIconMask) {
    case msghCritical: return msghSeverityCritical;
    case msghExclamation: return msghSeverityWarning;
    case msghInformation: return msghSeverityInformation;
    case msghDiagnostic: return msghSeverityDiagnostic;
    default: return msghSeverityQuestion;
  }
}

int32_t IconFromStyle(int32_t style) {
  const int32_t icon = style & kIconMask;
  // A diagnostic style such as 84 has icon 80 and is shown as 64.
  if (icon == msghCritical || icon == msghQuestion || icon == msghExclamation) return icon;
  return msghInformation;
}

DialogParams& DialogItems() { return Data().dialog; }

// Assigns in place, so references from DialogItems stay valid and see the defaults.
void ResetDialogParams() { Data().dialog = DialogParams{}; }

FYesToAllDialog& DialogForm() {
  ThreadData& data = Data();
  if (!data.form) data.form = std::make_unique<FYesToAllDialog>();
  return *data.form;
}

std::shared_ptr<runtime::ipc::RemoteObject> MsgLoggerInstance() {
  ThreadData& data = Data();
  if (data.msgLogger) return data.msgLogger;
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  // The most a log write waits for the writer program; a program started
  // on a loaded machine may take longer to listen.
  options.waitLimit = std::chrono::seconds(1);
  options.startDeadline = std::chrono::seconds(3);
  // Stored only once built, so after an exception the next call tries again.
  data.msgLogger = std::make_shared<runtime::ipc::RemoteObject>(
      std::make_shared<runtime::ipc::Client>(std::move(options)), "GMsgLogger");
  return data.msgLogger;
}

}  // namespace noticedesk::MMsgHandler
