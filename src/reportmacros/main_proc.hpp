// "BrinMain.xls!MainModule.MainProc", the traffic report's main macro: it
// finds the report sheet the engine just opened, names and hides its pace
// control information block, hides fields, links, sorts and highlights the
// blocks, sets up the page, names the sheet, saves the workbook where the
// block says, prints or shows it when asked, builds an enterprise group's
// summary at its last task, writes the task's status, mails the job's
// reports at its last task, and closes the workbook unless an enterprise
// group still adds sheets to it. doc/report-macros.md says what each of the
// 20 arguments means and each step does.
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
