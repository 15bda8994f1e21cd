// CUdr: the user-defined report task type (report type "UDR"). In four steps
// it reads its task record, saves the report's spool file as a ".tmp" in the
// connection's destination folder, turns it into output (raw data, a view of
// the file, or a workbook built by the macro workbook "UDReport.XLS" in the
// engine's shared spreadsheet instance) and marks the task done. It keeps no
// enterprise information and does not count itself in the running tasks.
//
//   auto task = std::dynamic_pointer_cast<ITaskType>(runtime::CreateObject("FETCHWORK.CUdr"));
//   ... the factory sets its properties and queues it; a queue tick calls Run.
#pragma once

#include <memory>
#include <string>

#include "webfetchwork/task_type_base.hpp"

namespace webfetchwork {

class CUdr : public TaskTypeBase {
public:
  static constexpr const char* kMacroWorkbook = "UDReport.XLS";
  static constexpr const char* kFullyVisible = "UDReport.xls!Module1.FullyVisible";
  static constexpr const char* kRunUDR = "UDReport.xls!Module1.RunUDR";

  std::string ClassName() const override { return "CUdr"; }
  bool Run() override;

  // The report's temporary file, once Download has named it.
  const std::string& TempFileName() const noexcept { return m_TempFileName; }

private:
  bool Download();
  bool Output();
  bool Cleanup();
  bool OutputToExcel();

  std::string m_TempFileName;
  bool m_RawDataDone = false;
  bool m_ViewRawData = false;
};

}  // namespace webfetchwork
