// The workbook file reader: an .xlsx archive into a new workbook's sheets,
// names, styles and properties, through libzip and pugixml directly (the
// runtime's DOM facade drops white-space text such as a cell of one blank).
// Nothing in the archive is trusted: inflated sizes and the memory a file
// takes are capped, elements nest at most 100 deep, and a missing
// part, a broken relationship, malformed XML or a cell outside the sheet
// raise 1004 naming the part.
#pragma once

#include <filesystem>
#include <string_view>

#include "spreadsheet/fwd.hpp"
#include "spreadsheet/internal/sheet_data.hpp"
#include "spreadsheet/internal/zip_archive.hpp"

namespace spreadsheet::internal {

// A file that needs more than kDefaultMemoryBudget (sheet_data.hpp) for the
// model it makes and the part being parsed is refused, naming the part.
// How deep elements may nest in a part.
inline constexpr size_t kMaxXmlDepth = 100;

// Fills `book`, which has no sheet yet and is not among the open workbooks;
// the caller drops `book` when this raises.
void ReadXlsx(const WorkbookPtr& book, ZipArchive& archive, std::string_view source,
              size_t budget = kDefaultMemoryBudget);

}  // namespace spreadsheet::internal
