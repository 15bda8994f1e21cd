// The tests' second opinion on a workbook file: openpyxl, run as a child of
// /usr/bin/python3 with a deadline, reads the file and reports as JSON its
// sheets, cells (values, formulas with cached values, number formats, named
// styles, fills), hidden rows, columns, hyperlinks, page setup, views,
// defined names (scope, hidden, refers to) and custom properties. And the
// other writer a template may come from: LibreOffice, when installed, and
// poppler's tools that read what LibreOffice printed.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace spreadsheet::testing {

// Whether /usr/bin/python3 has openpyxl.
bool OracleAvailable();

// Throws std::runtime_error when openpyxl refuses the file or the deadline
// passes.
nlohmann::json ReadXlsxWithOracle(const std::filesystem::path& path,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(60));

// Whether LibreOffice's soffice is on the PATH.
bool LibreOfficeAvailable();

// Has LibreOffice open `path` and save it as .xlsx into `folder` (which must
// not be the file's own); nothing when LibreOffice is not installed.
std::optional<std::filesystem::path> SaveWithLibreOffice(const std::filesystem::path& path,
                                                         const std::filesystem::path& folder);
// The same with another target format ("pdf"): LibreOffice's headless
// conversion with a profile of its own and a deadline.
std::optional<std::filesystem::path> ConvertWithLibreOffice(const std::filesystem::path& path,
                                                            const std::filesystem::path& folder,
                                                            const std::string& format);

// Whether poppler's pdftotext and pdftoppm are on the PATH.
bool PdfToolsAvailable();
// The PDF's text laid out as on its pages (pdftotext -layout).
std::string PdfLayoutText(const std::filesystem::path& pdf);
// The PDF's first page as `stem` + ".png" (pdftoppm), for a person to look at.
std::filesystem::path PdfFirstPageToPng(const std::filesystem::path& pdf, const std::filesystem::path& stem);

}  // namespace spreadsheet::testing
