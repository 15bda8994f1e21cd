// GRptUtilities: the one service object a report macro holds while it
// finishes a report workbook. It attaches to the running spreadsheet
// application (it is never started for it), carries the macro's task
// context, and writes the macro's notes into the status monitor log.
//
//   auto rpt = std::make_shared<bookkit::GRptUtilities>();   // 429 without a running application
//   rpt->Host("dataserver");
//   rpt->Port(6444);
//   rpt->LogMessage("Informational", "Report built");
//
// The task context (Host, Port, User, Password, TaskID) is the thread's
// (mbookkit.hpp): every object on a thread reads and writes the same values.
// Members are declared in the order of the object's interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace sheetplan {
class CTrafficPCI;
}

namespace bookkit {

class CExcelLogger;

class GRptUtilities : public runtime::Object {
public:
  // Creates the logger and attaches to the running application: 429 when
  // there is none, and no object.
  GRptUtilities();
  ~GRptUtilities() override;
  GRptUtilities(const GRptUtilities&) = delete;
  GRptUtilities& operator=(const GRptUtilities&) = delete;

  // Two-way links between the active sheet's summary rows and its
  // individual blocks (sheet-level hidden names HyperLSum, HyperLIndiv<n>);
  // links only summary rows that exist. Never fails.
  void MakeHyperLinks() noexcept;
  // Bookforge's Summary sheet in the active workbook; every failure, an
  // unregistered Bookforge included, is ignored.
  void CallCXServerRpt() noexcept;
  // Whether the download folder the server names exists (runtime::ServerPath:
  // a path outside the drives does not); else one log line and False.
  bool DirExists(std::string_view Directory) noexcept;
  // The caller's name made valid in place and returned; "Temporary Name"
  // (logged) when that fails.
  std::string GetValidWkbkName(std::string& sFileName) noexcept;
  std::string GetValidWkshtName(std::string& sFileName) noexcept;
  runtime::Variant get_wkbkname_from_full_name(std::string_view sFullName) const;
  bool CheckFileExtension(std::string_view sFileFullName) const;
  // Sorts elements Low to High by their upper-cased text; the pivot comes
  // from the thread's platform random generator.
  void QuickSort(runtime::VariantArray& SortArray, int16_t Low, int16_t High);
  void swap(std::string& first, std::string& second) const;
  bool IsOpen(std::string_view WkbkName, bool bIncludeActiveWkbk = true, bool bIncludeFileExtension = true);
  bool IsXL32Bit();
  std::string GetFileExt(const runtime::Variant& TypeNum);
  int32_t GetFileType(const runtime::Variant& TypeNum);
  // The name with the extension of the code, unless it ends in it already.
  std::string AddFileExtension(std::string_view sFileFullName, const runtime::Variant& sFileType) noexcept;

  // One line into the status monitor log through the object's logger; never
  // fails (a missing application or any failure of the logger costs the line).
  void LogMessage(std::string_view sLogLevel, std::string_view sMessage) noexcept;

  // The registry value's data; Empty when missing or on any failure.
  runtime::Variant GetRegKey(std::string_view sRootKey, std::string_view sSubKey, std::string_view sItem) noexcept;
  // Names the active sheet's pace control block workbook-wide (ControlStart,
  // hidden ControlEnd, one name per row); raises without two markers.
  void FindControlInfo();
  // Zero width for each column the HideFields row lists, offset by
  // iRptColIDOffset; a value that is no number raises 13.
  void HideFields(int16_t iRptColIDOffset);
  std::string RemovePath(std::string_view FullName) noexcept;
  // Deletes every sheet of the active workbook whose name begins "sheet".
  void DumpSheet();
  bool IsPrinterAttached() noexcept;
  // Hidden names referring into another workbook (".xls!" or ".xlsx!").
  int16_t DeleteHiddenNameLinks(const spreadsheet::WorkbookPtr& Wkbk);
  int16_t DeleteAllNames(const spreadsheet::WorkbookPtr& Wkbk);
  void HidePaceControlInfo(bool HiddenValue) noexcept;
  void MovePaceBlock(int16_t MoveNumRows) noexcept;

  std::string Get_PRODUCT_USER_ROOT_KEY() const;
  std::string Get_PRODUCT_MACHINE_ROOT_KEY() const;
  std::string Get_PRODUCT_NAME() const;

  std::string Host() const;
  void Host(std::string_view value);
  int32_t Port() const;
  void Port(int32_t value);
  std::string User() const;
  void User(std::string_view value);
  std::string Password() const;
  void Password(std::string_view value);
  std::string TaskID() const;
  void TaskID(std::string_view value);

  // The application later members work on, in place of the one found at
  // creation; taken as given. The logger keeps attaching on its own.
  void Init(const spreadsheet::ApplicationPtr& ExcelRef);

  // Whether the task's destination mails its reports, on a server with
  // mail; False on any failure. The socket is closed afterwards.
  bool IsReportToBeEmailed(std::string_view nTaskID) noexcept;
  // Whether the data server answered the last IsReportToBeEmailed: False
  // when its answer never came or the server could not be reached, so its
  // False says nothing about the task.
  bool MailQuestionAnswered() const noexcept { return mailQuestionAnswered_; }
  // The ";"-separated files in groups under "Max Email Size" (KB of 1000
  // bytes), one message per group with the too-large text; a missing file,
  // an unreadable size or an empty list raises before any message. Each
  // message waits for the mail server's answer; when any message failed
  // (each logged "Critical"), the first failure is raised after the last
  // group was tried.
  void MailReport(std::string_view nTaskID, std::string_view sFilenames);
  // The addresses the last MailReport's messages went to, joined by ", ".
  const std::string& MailedTo() const noexcept { return mailedTo_; }
  std::string AttachTooLargeMsg(std::string_view sFilenames);
  runtime::VariantArray GetFileNameStrings(std::string_view sFilenames);

  // The application the object works on.
  const spreadsheet::ApplicationPtr& Application() const noexcept { return app_; }

private:
  // One message of a task, sent and answered by the mail server; the
  // failure (logged "Critical"), or nothing when it went out or the
  // destination mails nothing.
  std::optional<runtime::ComError> SendTaskMail(std::string_view nTaskID, std::string_view sAttachments,
                                                std::string_view sTooLarge) noexcept;
  // Released in this order: the logger, then the application.
  spreadsheet::ApplicationPtr app_;
  std::shared_ptr<CExcelLogger> logger_;
  // The layout object of a run of the hyperlink helper; empty between runs.
  std::shared_ptr<sheetplan::CTrafficPCI> pci_;
  std::string mailedTo_;
  bool mailQuestionAnswered_ = true;
};

}  // namespace bookkit
