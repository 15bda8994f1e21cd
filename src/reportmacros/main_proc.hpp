// "BrinMain.xls!MainModule.MainProc", the traffic report's main macro in its
// first form: it finds the report sheet the engine just opened, hides the
// pace control information block, names the sheet, saves the workbook as
// ".xlsx" where the block says, prints or shows it when asked, and closes it
// unless an enterprise group still adds sheets to it. doc/report-macros.md
// says what each of the 20 arguments means.
//
//   spreadsheet::RegisterMacro("MainModule", "MainProc", reportmacros::MainProc);
#pragma once

#include <vector>

#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace reportmacros {

// `book` is the macro workbook the macro was found in. Fewer than 20
// arguments raise 449; no report workbook open raises 1004.
runtime::Variant MainProc(const spreadsheet::ApplicationPtr& app, const spreadsheet::WorkbookPtr& book,
                          std::vector<runtime::Variant>& args);

}  // namespace reportmacros
