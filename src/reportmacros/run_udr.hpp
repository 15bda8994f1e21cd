// "UDReport.xls!Module1.RunUDR", the user-defined report's macro: it finds
// the report sheet the engine just opened, hides the pace control
// information block, names the sheet after the report, saves the workbook
// where the block's user-defined rows say (as ".xlsx", or as text when
// "ifileformat" asks for it), prints or shows it when asked, writes the
// task's status, mails the job's reports at its last task and closes it.
// doc/report-macros.md says what each of the 11 arguments means.
//
//   spreadsheet::RegisterMacro("Module1", "RunUDR", reportmacros::RunUDR);
#pragma once

#include <vector>

#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace reportmacros {

// `book` is the macro workbook the macro was found in. Fewer than 11
// arguments raise 449; no report workbook open raises 1004.
runtime::Variant RunUDR(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& book,
                        std::vector<runtime::Variant>& args);

}  // namespace reportmacros
