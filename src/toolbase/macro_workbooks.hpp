// The workbooks of the macro folder, under the names the engine opens them
// by: setup installs them, and fetchwork tells one that is missing as macros
// not installed. Both read this one list.
#pragma once

#include <array>
#include <string_view>

namespace toolbase {

inline constexpr std::array<std::string_view, 5> kMacroWorkbookNames = {"BrinPM.XLS", "BrinMain.XLS", "UDReport.XLS",
                                                                        "cfgrpt.xls", "TrafTemplWC.xls"};

}  // namespace toolbase
