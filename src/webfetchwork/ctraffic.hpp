// CTraffic: the traffic report task type. One queued task fetches its spool
// file into the connection's destination folder, prepares the text for the
// report workbooks, hands it to the spreadsheet program (or to the output
// server, or to raw-data output) and marks the task, and where due its job,
// done on the server:
//
//   auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject("FETCHWORK.CTraffic"));
//   ... the factory sets the sixteen properties (Main counts it running) ...
//   task->Run();   // Init, Download, Output, Cleanup; true when all four were
//
// Every CTraffic counts itself in CMain::RunningTasks from the moment its
// Main is set to its end; the engine core stays alive while one lives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webfetchwork/task_type_base.hpp"

namespace spreadsheet::remote {
class Workbook;
}

namespace webfetchwork {

class CTraffic : public TaskTypeBase {
public:
  CTraffic() = default;
  // Counts the task out of the running tasks, ignoring every failure.
  ~CTraffic() override;
  CTraffic(const CTraffic&) = delete;
  CTraffic& operator=(const CTraffic&) = delete;

  std::string ClassName() const override { return "CTraffic"; }
  // Counts the task in the core's running tasks: once, in the core set last
  // (setting Main again never counts it twice, which would keep the engine
  // alive for good).
  void Main(std::shared_ptr<CMain> value) override;
  using ITaskType::Main;

  bool Run() override;

  // The steps, public for the tests that take them one at a time.
  bool Download();
  bool Output();
  bool Cleanup();

  // The local copy of the report; set by Download.
  const std::string& TempFileName() const noexcept { return m_TempFileName; }

private:
  void CombineWkbks(std::shared_ptr<spreadsheet::remote::Workbook>& groupBook,
                    std::shared_ptr<spreadsheet::remote::Workbook>& taskBook);
  bool CompleteJob() override;
  // Whether the report is built from the template: the registry's "Order".
  bool UseTemplateOrder() const;

  std::string m_TempFileName;
  bool m_RawDataDone = false;
  bool m_ViewRawData = false;
  std::shared_ptr<CMain> countedIn_;
};

// What the registry text of "Order" reads as: "True"/"False" in any letter
// case, or a number (non-zero true); nothing for any other text.
std::optional<bool> ReadOrderText(std::string_view text);

}  // namespace webfetchwork
