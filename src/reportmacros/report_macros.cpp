#include "reportmacros/report_macros.hpp"

#include "reportmacros/cfgrpt_macros.hpp"
#include "reportmacros/main_proc.hpp"
#include "reportmacros/report_task.hpp"
#include "reportmacros/run_udr.hpp"
#include "runtime/text.hpp"
#include "spreadsheet/application.hpp"
#include "spreadsheet/constants.hpp"
#include "spreadsheet/macros.hpp"

namespace reportmacros {

namespace {

runtime::Variant FullyVisible(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr&,
                              std::vector<runtime::Variant>&) {
  app->Visible(true);
  app->WindowState(spreadsheet::xlNormal);
  return runtime::Variant();
}

// The engine's call for a mailed job whose last task saved no workbook:
// host, port, user, password, job, task and the job's reports (";"-joined);
// answers as a report macro does, with no report saved.
runtime::Variant MailReports(const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr&,
                             std::vector<runtime::Variant>& args) {
  const auto text = [&](size_t index) {
    return index < args.size() && !args[index].IsEmpty() ? runtime::CStr(args[index]) : std::string();
  };
  ReportTask task("MailReports", {text(0), text(1), text(2), text(3), text(4), text(5)});
  task.Run([&] { task.MailReports(text(6)); });
  return task.Answer();
}

}  // namespace

void RegisterReportMacros() {
  for (const char* module : {"MainModule", "Module1", "CfgGeneral"}) {
    spreadsheet::RegisterMacro(module, "FullyVisible", FullyVisible);
    spreadsheet::RegisterMacro(module, "MailReports", MailReports);
  }
  RegisterCfgrptMacros();
  spreadsheet::RegisterMacro("MainModule", "MainProc", MainProc);
  spreadsheet::RegisterMacro("Module1", "RunUDR", RunUDR);
}

}  // namespace reportmacros
