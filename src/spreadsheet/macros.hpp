// Macros: native routines registered under a module and procedure name, run
// by name as "Book.xls!Module.Procedure" through Application::Run.
//
//   spreadsheet::RegisterMacro("MainModule", "FullyVisible",
//       [](const ApplicationPtr& app, const WorkbookPtr&, std::vector<runtime::Variant>&) {
//         app->Visible(true);
//         return runtime::Variant();
//       });
//   app->Run("BrinMain.xls!MainModule.FullyVisible");
//
// Run finds the open workbook by its file name (case ignored) and runs the
// routine only when the workbook's custom property "MacroModules" lists the
// module (";"-separated, case ignored): so a macro runs "inside" its macro
// workbook. Everything else raises 1004: a name without "!" or without
// "Module.Procedure", no such open workbook, a module the workbook does not
// list, no such routine. More than 30 arguments raise 450. A macro's own
// error reaches the caller unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/variant.hpp"
#include "spreadsheet/fwd.hpp"

namespace spreadsheet {

inline constexpr size_t kMaxMacroArguments = 30;

using Macro = std::function<runtime::Variant(const ApplicationPtr& app, const WorkbookPtr& book,
                                             std::vector<runtime::Variant>& args)>;

// Registers (or replaces) the routine for the process; names compare ignoring
// case. An empty `fn` removes the routine.
void RegisterMacro(std::string_view module, std::string_view procedure, Macro fn);

// Sees every Run before the routine is called (a test host's run log).
using MacroRunObserver = std::function<void(std::string_view name, const std::vector<runtime::Variant>& args)>;
void SetMacroRunObserver(MacroRunObserver observer);

// Where a macro shows a file to the user (the application's Display event):
// the program hosting the application sets the sink; without one, nothing.
void SetDisplaySink(std::function<void(const std::string& path)> sink);
void Display(const std::string& path);

// Where a macro tells of a file it saves under a name it made new (the
// application's Saving event): named (`whole` false), then saved whole
// (true). The caller, which may end the macro at its deadline, then removes
// what a save left unfinished. Without a sink, nothing.
void SetSavingSink(std::function<void(const std::string& path, bool whole)> sink);
void Saving(const std::string& path, bool whole);

}  // namespace spreadsheet
