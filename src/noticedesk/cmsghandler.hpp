// CMsgHandler: the message library's working object, one per thread (clients
// get it from GMsgHandler.GetMsgHandler). It shows message boxes through the
// thread's presenter, decides by severity what is logged, composes the log
// text and hands it to the shared writer of its logger type in the log writer
// program, called by name.
//
// Logged text: "Title: " & title & CR LF & module & ": " & message, the title
// line and the module prefix each left out when empty; "Data Sent: " and
// "Data Received: " in front of sent and received data. Logging never raises.
//
// The writer properties (LogBaseName, LogDir, MaxLogs, LogFileName) live in
// the writer, shared by every client of the logger type; the handler keeps
// what it last set, and sets it again when a writer program that died is
// replaced by a new one, so its records keep going to the same file.
//
// A log write, and a writer setting, waits for the writer program at most
// the connection's wait limit (MMsgHandler): once the program has written the
// record, the call returns, so the records of every client are in the file in
// the order their calls returned. A program that does not answer in time
// (stopped, slow on its disk, not reachable, still starting) holds nobody up:
// the connection keeps the records in order and sends them as the program
// takes them, to the next program when it died, and waits again only a few
// seconds later. Records beyond the connection's limit are lost, and their
// number is logged in their place once there is room again. A handler that
// ends, or is bound to another writer, first waits for such records, as a
// write does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noticedesk/mmsghandler.hpp"
#include "runtime/ipc.hpp"
#include "runtime/variant.hpp"

namespace noticedesk {

class CMsgHandler {
public:
  ~CMsgHandler();
  CMsgHandler(const CMsgHandler&) = delete;
  CMsgHandler& operator=(const CMsgHandler&) = delete;

  // Shows the message (the Yes to All dialog for styles 6 to 8, else the
  // platform's box) and logs it as "Title: " & title & CR LF & message when
  // its severity passes. An empty title is ApplicationName. The system-modal
  // bit is dropped; the Help button shows exactly when there is a help file.
  // Answers 0, and raises nothing, when the box cannot be shown.
  int32_t MsgDisplay(std::string_view sMsg, int32_t msghStyle = msghOKOnly, std::string_view sTitle = {},
                     std::string_view sHelpFile = {}, int32_t iHelpID = 0);

  // Resets LogSeverity (1), ApplicationName ("Unknown") and WriteLogFlag
  // (off) and binds the handler to the writer of `msglType`, also when the
  // writer program does not answer in time. Raises when the writer program
  // cannot be started, and 424 for a type outside 0 to 2; the handler then
  // keeps the writer it had.
  void Initialize(int32_t msglType);

  // WriteLogFlag is on and LogSeverity is at least `msghSeverity`.
  bool Logging(int32_t msghSeverity) const;

  // Composes the logged text when Logging passes. The module text is the
  // class name of an object, else the text of the value ("" when missing).
  void LogMsg(std::string_view sMsg, int32_t msghSeverity, std::string_view sTitle = {},
              const runtime::Variant& vModule = {});

  // Writes the text unchanged, with no severity test and even with logging
  // off; an empty text writes nothing. The record is one line when
  // SuppressLogCRLF is on or `SuppressCRLF` asks for it.
  void LogMessage(std::string_view sMsg, bool SuppressCRLF = false);

  // The writer's; raise 91 when the handler has no writer.
  std::string LogBaseName() const;
  void LogBaseName(std::string_view sNewLogBaseName);
  std::string LogDir() const;
  void LogDir(std::string_view sNewLogDir);
  int16_t MaxLogs() const;
  void MaxLogs(int16_t iNewMaxLogs);
  std::string LogFileName() const;

  bool WriteLogFlag() const noexcept { return writeLogFlag_; }
  void WriteLogFlag(bool fNewLogFlag) noexcept { writeLogFlag_ = fNewLogFlag; }
  int32_t LogSeverity() const noexcept { return logSeverity_; }
  // A value outside 1 to 5 stores 5.
  void LogSeverity(int32_t iNewLogSeverity) noexcept;
  bool SuppressLogCRLF() const noexcept { return suppressLogCRLF_; }
  void SuppressLogCRLF(bool suppress) noexcept { suppressLogCRLF_ = suppress; }
  const std::string& ApplicationName() const noexcept { return applicationName_; }
  void ApplicationName(std::string_view name) { applicationName_ = name; }
  const std::string& ApplicationVersion() const noexcept { return applicationVersion_; }
  void ApplicationVersion(std::string_view version) { applicationVersion_ = version; }
  bool EnableSentLogging() const noexcept { return enableSentLogging_; }
  void EnableSentLogging(bool enable) noexcept { enableSentLogging_ = enable; }
  bool EnableReceivedLogging() const noexcept { return enableReceivedLogging_; }
  void EnableReceivedLogging(bool enable) noexcept { enableReceivedLogging_ = enable; }

  // "Data Sent: " / "Data Received: " & sMsg, when WriteLogFlag and the
  // switch are both on; no severity applies.
  void LogSentData(std::string_view sMsg);
  void LogReceivedData(std::string_view sMsg);

private:
  friend std::shared_ptr<CMsgHandler> MMsgHandler::GetHandlerInstance(int32_t);
  CMsgHandler() = default;

  int32_t Display(std::string_view sMsg, int32_t style, std::string_view sTitle, std::string_view sHelpFile,
                  int32_t iHelpID);
  int32_t ShowYesToAllDialog(std::string_view sMsg, int32_t style, std::string_view sTitle,
                             std::string_view sHelpFile, int32_t iHelpID);
  runtime::Variant CallWriter(std::string_view member, std::vector<runtime::Variant> args) const;
  void SetOnWriter(std::string_view member, const runtime::Variant& value);
  // False when the connection had no room to keep it.
  bool KeepRecord(std::string_view text, bool oneLine) const;
  void ReapplyWriterSettings();
  // Waits, within the connection's limit, until the writer has every record
  // kept for it, while the writer program that replaces one that died still
  // gets this handler's settings.
  void FlushWrites() noexcept;
  void StopReapplying() noexcept;

  int32_t logSeverity_ = msghSeverityCritical;
  std::shared_ptr<runtime::ipc::RemoteObject> writer_;
  std::string applicationName_ = "Unknown";
  std::string applicationVersion_;
  bool writeLogFlag_ = false;
  bool suppressLogCRLF_ = false;
  bool enableSentLogging_ = false;
  bool enableReceivedLogging_ = false;
  // Records the connection had no room for since the last it kept.
  uint64_t lostRecords_ = 0;

  int32_t loggerType_ = -1;
  std::optional<runtime::ipc::Client::HandlerId> reapplyHook_;
  // What this handler last set on its writer.
  std::optional<std::string> lastLogDir_;
  std::optional<std::string> lastLogBaseName_;
  std::optional<int16_t> lastMaxLogs_;
};

}  // namespace noticedesk
