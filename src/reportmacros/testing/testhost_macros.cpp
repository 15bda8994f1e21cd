// Linked into sheetapp_testhost only: every Run recorded as one JSON line
// (macro name, arguments with their types) in the file that
// NERIMO_SHEETAPP_RUN_LOG names, and two macros of the module "TestHost"
// (listed by a workbook's MacroModules like any other): "Raise" raises the
// error its arguments give (number, source, description), "WaitOneSecond"
// shows "waiting" (the Display event) and waits one second in the event
// loop, as a long macro lets the loop run; "Accept" answers how many
// arguments it got; "PrintOut" prints the used range of the workbook's first
// sheet on the default printer; "SaveThenHoldInASave" saves its workbook in
// the folder it is given as "Whole.xlsx", then leaves a second save, "Cut",
// as a save cut short leaves it (the name taken by an empty file, told as a
// Saving event, and part of the workbook in a temporary beside it), and
// waits a minute in the event loop.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "reportmacros/report_sheet.hpp"
#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/event_loop.hpp"
#include "runtime/server_names.hpp"
#include "runtime/variant.hpp"
#include "spreadsheet/macros.hpp"
#include "spreadsheet/range.hpp"
#include "spreadsheet/sheets.hpp"
#include "spreadsheet/workbook.hpp"
#include "spreadsheet/worksheet.hpp"

namespace {

nlohmann::json Typed(const runtime::Variant& value) {
  nlohmann::json entry{{"type", std::string(runtime::TypeName(value))}};
  switch (runtime::VarType(value)) {
    case runtime::vbEmpty:
    case runtime::vbNull:
    case runtime::vbObject: break;
    case runtime::vbBoolean: entry["value"] = runtime::CBool(value); break;
    case runtime::vbString: entry["value"] = runtime::CStr(value); break;
    default:
      if (runtime::IsNumeric(value)) entry["value"] = runtime::CDbl(value);
  }
  return entry;
}

const bool kRegistered = [] {
  spreadsheet::SetMacroRunObserver([](std::string_view name, const std::vector<runtime::Variant>& args) {
    const char* log = std::getenv("NERIMO_SHEETAPP_RUN_LOG");
    if (log == nullptr || *log == '\0') return;
    nlohmann::json line{{"macro", name}, {"args", nlohmann::json::array()}};
    for (const runtime::Variant& arg : args) line["args"].push_back(Typed(arg));
    std::ofstream(log, std::ios::app) << line.dump() << "\n";
  });
  spreadsheet::RegisterMacro("TestHost", "Raise",
                             [](const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr&,
                                std::vector<runtime::Variant>& args) -> runtime::Variant {
                               throw runtime::ComError(runtime::CLng(args.at(0)), runtime::CStr(args.at(1)),
                                                       runtime::CStr(args.at(2)));
                             });
  spreadsheet::RegisterMacro("TestHost", "WaitOneSecond",
                             [](const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr&,
                                std::vector<runtime::Variant>&) {
                               spreadsheet::Display("waiting");
                               runtime::EventLoop::Current().run_until([] { return false; }, std::chrono::seconds(1));
                               return runtime::Variant(true);
                             });
  spreadsheet::RegisterMacro("TestHost", "Accept",
                             [](const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr&,
                                std::vector<runtime::Variant>& args) {
                               return runtime::Variant(static_cast<int32_t>(args.size()));
                             });
  spreadsheet::RegisterMacro("TestHost", "PrintOut",
                             [](const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr& book,
                                std::vector<runtime::Variant>&) {
                               book->Worksheets()->Item(1)->UsedRange()->PrintOut();
                               return runtime::Variant(true);
                             });
  spreadsheet::RegisterMacro(
      "TestHost", "SaveThenHoldInASave",
      [](const spreadsheet::ApplicationPtr&, const spreadsheet::WorkbookPtr& book,
         std::vector<runtime::Variant>& args) {
        const std::string folder = runtime::CStr(args.at(0));
        reportmacros::SaveAsNewFile(*book, folder, "Whole", ".xlsx", 51);
        runtime::NewFile cut = runtime::CreateNewFile(folder, "Cut", ".xlsx");
        cut.file.Close();
        spreadsheet::Saving(cut.path.string(), false);
        std::string temporary;
        const runtime::Descriptor part(runtime::CreateOutputBeside(cut.path, temporary));
        if (!part || ::write(part.Fd(), "PK", 2) != 2) throw runtime::ComError(1004, "TestHost", "no temporary");
        runtime::EventLoop::Current().run_until([] { return false; }, std::chrono::minutes(1));
        return runtime::Variant(true);
      });
  return true;
}();

}  // namespace
