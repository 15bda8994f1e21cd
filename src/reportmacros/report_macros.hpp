// The report macros as native routines, registered with the spreadsheet's
// macro registry under the modules of the macro workbooks (macro_folder.hpp):
//
//   MainModule.FullyVisible   (BrinMain.XLS)
//   MainModule.MainProc       (BrinMain.XLS, main_proc.hpp)
//   Module1.FullyVisible      (UDReport.XLS)
//   Module1.RunUDR            (UDReport.XLS, run_udr.hpp)
//   CfgGeneral.FullyVisible   (cfgrpt.xls)
//   MainModule.MailReports, Module1.MailReports, CfgGeneral.MailReports
//
// Each FullyVisible shows the application: Visible True, WindowState normal.
// Each MailReports mails a job's reports for a last task that saved no
// workbook (host, port, user, password, job, task, the reports joined by
// ";") and answers as the report macros do.
#pragma once

namespace reportmacros {

// Registers every report macro for the process; registering again is harmless.
void RegisterReportMacros();

}  // namespace reportmacros
