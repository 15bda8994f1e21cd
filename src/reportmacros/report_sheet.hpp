// What the report macros share about the report they finish: the report
// workbook the engine opened beside the macro workbooks, the pace control
// information block at the end of its sheet, the sheet's name and the file
// it is saved as.
//
//   WorkbookPtr book = ReportWorkbook(*app, *macroBook, "Module1.RunUDR");
//   if (auto block = BlockRows(*sheet)) sheet->Rows(...)->Hidden(true);
//   sheet->Name(FreeSheetName(reportName, *sheet, *book));
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/fwd.hpp"

namespace reportmacros {

// The active workbook unless it is a macro workbook, else the most recently
// activated one that is not; 1004 from `source` when none is open.
spreadsheet::WorkbookPtr ReportWorkbook(spreadsheet::Application& app, const spreadsheet::Workbook& macroBook,
                                        std::string_view source);

// The block's opening and closing rows: the second-last and the last marker
// of column A; nothing without two.
std::optional<std::pair<int32_t, int32_t>> BlockRows(spreadsheet::Worksheet& sheet);

// Hides the block's rows and reads the rows named in `names` (lower case;
// column A compared ignoring case) between its markers: the text of column B
// by lower-case name. Nothing is read or hidden without a block.
std::map<std::string, std::string> HideBlockAndRead(spreadsheet::Worksheet& sheet,
                                                    const std::vector<std::string_view>& names);

// Trimmed, with the 13 characters a file name cannot hold as "_".
std::string CleanFileName(std::string_view text);
// Saves `book` as `name` + `extension` in `folder` (a system path) under a
// name no other file has (CreateNewFile's "-1", "-2", ...), in `format`; the
// path it took. A failed save leaves no empty file holding the name; the
// name is told as a Saving event before the save and again once it is whole.
std::string SaveAsNewFile(spreadsheet::Workbook& book, const std::string& folder, std::string_view name,
                          std::string_view extension, int32_t format);
// The name without its last extension.
std::string WithoutExtension(std::string_view name);

// A sheet name the workbook takes: characters a sheet name cannot hold as
// "_", no quote at either end, at most 31 characters; " (2)", " (3)", ...
// when another sheet has it.
std::string FreeSheetName(std::string_view wanted, const spreadsheet::Worksheet& self, spreadsheet::Workbook& book);

// The folder a block names, when it maps to one that exists on the drives
// (runtime::ServerPath); a refused path counts as none, so nothing lands
// beside the program's working folder or outside the drives.
std::optional<std::filesystem::path> ExistingFolder(const std::string& directory);

}  // namespace reportmacros
