// The tests' second opinion on a workbook file: openpyxl, run as a child of
// /usr/bin/python3 with a deadline, reads the file and reports as JSON its
// sheets, cells (values, formulas with cached values, number formats, named
// styles, fills), hidden rows, columns, hyperlinks, page setup, views,
// defined names (scope, hidden, refers to) and custom properties.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace spreadsheet::testing {

// Whether /usr/bin/python3 has openpyxl.
bool OracleAvailable();

// Throws std::runtime_error when openpyxl refuses the file or the deadline
// passes.
nlohmann::json ReadXlsxWithOracle(const std::filesystem::path& path,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(60));

}  // namespace spreadsheet::testing
