// The report macros as native routines, registered with the spreadsheet's
// macro registry under the modules of the macro workbooks (macro_folder.hpp):
//
//   MainModule.FullyVisible   (BrinMain.XLS)
//   MainModule.MainProc       (BrinMain.XLS, main_proc.hpp)
//   Module1.FullyVisible      (UDReport.XLS)
//   Module1.RunUDR            (UDReport.XLS, run_udr.hpp)
//   CfgGeneral.FullyVisible   (cfgrpt.xls)
//
// Each FullyVisible shows the application: Visible True, WindowState normal.
#pragma once

namespace reportmacros {

// Registers every report macro for the process; registering again is harmless.
void RegisterReportMacros();

}  // namespace reportmacros
