// The workbook file reader: an .xlsx archive into a new workbook's sheets,
// names, styles and properties, through libzip and pugixml directly (the
// runtime's DOM facade drops white-space text such as a cell of one blank).
// Nothing in the archive is trusted: inflated sizes are capped, and a missing
// part, a broken relationship, malformed XML or a cell outside the sheet
// raise 1004 naming the part.
#pragma once

#include <filesystem>
#include <string_view>

#include "spreadsheet/fwd.hpp"
#include "spreadsheet/internal/zip_archive.hpp"

namespace spreadsheet::internal {

// Fills `book`, which has no sheet yet and is not among the open workbooks.
void ReadXlsx(const WorkbookPtr& book, ZipArchive& archive, std::string_view source);

}  // namespace spreadsheet::internal
