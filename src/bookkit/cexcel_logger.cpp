/*
 * Turns the level word into its toolbase severity and hands it, with the active workbook, the word
 * and the text, to Bookforge, which writes the line.
 */
#include "bookkit/cexcel_logger.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "bookforge/cexcel_logger.hpp"
#include "spreadsheet/application.hpp"

namespace bookkit {

namespace {

// 0 for a text that is no level word.
int32_t LevelOfWord(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, int32_t>, 3> kWords = {{
      {"Critical", toolbase::elogSeverityCritical},
      {"Informational", toolbase::elogSeverityInformation},
      {"Diagnostic", toolbase::elogSeverityDiagnostic},
  }};
  for (const auto& [name, level] : kWords) {
    if (word == name) return level;
  }
  // Can mean "no level" only as long as no severity in the table is 0.
  return 0;
}

}  // namespace

void CExcelLogger::Message(std::string_view sLogLevel, std::string_view sMsg) {
  // Fetched before the word is checked, so without an application an unknown word raises too.
  const spreadsheet::WorkbookPtr book = spreadsheet::RunningApplication()->ActiveWorkbook();
  const int32_t level = LevelOfWord(sLogLevel);
  if (level == 0) return;
  bookforge::AppendWorkbookLine(book, level, sLogLevel, sMsg);
}

}  // namespace bookkit
