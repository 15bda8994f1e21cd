#include "reportmacros/report_macros.hpp"

#include "reportmacros/cfgrpt_macros.hpp"
#include "reportmacros/main_proc.hpp"
#include "reportmacros/run_udr.hpp"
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

}  // namespace

void RegisterReportMacros() {
  for (const char* module : {"MainModule", "Module1", "CfgGeneral"}) {
    spreadsheet::RegisterMacro(module, "FullyVisible", FullyVisible);
  }
  RegisterCfgrptMacros();
  spreadsheet::RegisterMacro("MainModule", "MainProc", MainProc);
  spreadsheet::RegisterMacro("Module1", "RunUDR", RunUDR);
}

}  // namespace reportmacros
