// The macro folder: the macro workbooks and the report template the task
// types open, as real workbook files under the names the engine uses, in
// "SystemMacros/" and "SystemMacros/Apmacro/" of an install folder (the
// desktop and the web build each read one of them).
//
//   BrinPM.XLS       macro workbook without entries (MacroModules empty)
//   BrinMain.XLS     MacroModules "MainModule"
//   UDReport.XLS     MacroModules "Module1"
//   cfgrpt.xls       MacroModules "CfgGeneral;Entity;Scenario;NAScenario;
//                    S2Entity;BrinEntity;GenericEntity"; worksheet
//                    "Arguments" with ArgumentNames() as the names of
//                    B1:B58, each labelled in column A
//   TrafTemplWC.xls  the traffic report template: a first sheet that the
//                    data sheet replaces, cell styles "Highlight 1" to
//                    "Highlight 5"
//
// A file already there is never replaced: a template the user edited stays.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace reportmacros {

// The defined names of cfgrpt.xls's worksheet "Arguments", in the order the
// configuration output writes them.
const std::array<std::string_view, 58>& ArgumentNames();

// Writes the files missing from the two macro folders of `installFolder`
// (creating the folders); returns the files written. Raises ComError when a
// folder or file cannot be written.
std::vector<std::filesystem::path> InstallMacroFolder(const std::filesystem::path& installFolder);

}  // namespace reportmacros
