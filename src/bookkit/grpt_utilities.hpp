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
#include <string>
#include <string_view>

#include "runtime/object.hpp"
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

  // The workbook and worksheet helpers, MakeHyperLinks to AddFileExtension,
  // come before LogMessage.

  // One line into the status monitor log through the object's logger; never
  // fails (a missing application or any failure of the logger costs the line).
  void LogMessage(std::string_view sLogLevel, std::string_view sMessage) noexcept;

  // GetRegKey to MovePaceBlock, the remaining workbook helpers, come here.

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

  // The report mailing members, IsReportToBeEmailed to GetFileNameStrings,
  // come here.

  // The application the object works on.
  const spreadsheet::ApplicationPtr& Application() const noexcept { return app_; }

private:
  // Released in this order: the logger, then the application.
  spreadsheet::ApplicationPtr app_;
  std::shared_ptr<CExcelLogger> logger_;
  // The layout object of a run of the hyperlink helper; empty between runs.
  std::shared_ptr<sheetplan::CTrafficPCI> pci_;
};

}  // namespace bookkit
