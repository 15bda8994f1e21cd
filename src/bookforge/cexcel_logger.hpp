// Bookforge's workbook logger: one line in the status monitor log for the
// running spreadsheet application's active workbook, when the user's status
// monitor settings ("Logging", "LogLevel") let the level through. A line
// reads, after the time stamp and a blank:
//
//   (Excel) Workbook: Book1.xlsx.  Summary built (Information)
//
//   bookforge::CExcelLogger().Message(toolbase::elogSeverityInformation, "Summary built");
//
// The settings are read anew on every call. Without a running application
// Message raises 429; every later failure (no workbook, a setting that does
// not convert, no "Logs" folder, no install folder) costs the line silently.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/object.hpp"
#include "spreadsheet/fwd.hpp"
#include "toolbase/cgeneric_logger.hpp"

namespace bookforge {

class CExcelLogger : public runtime::Object {
public:
  void Message(toolbase::ESmLogSeverity eLogLevel, std::string_view sMsg);
};

// What both workbook loggers do once they hold the active workbook (Nothing
// included): the settings decide whether `level` (1 to 3) is written, and
// the line ends in `word`. Never raises.
void AppendWorkbookLine(const spreadsheet::WorkbookPtr& book, int32_t level, std::string_view word,
                        std::string_view sMsg) noexcept;

}  // namespace bookforge
