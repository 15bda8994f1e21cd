// The workbook file writer: a whole workbook to .xlsx through libxlsxwriter
// in constant-memory mode, into a temporary file of the target's folder that
// is renamed over the target only once complete.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "spreadsheet/fwd.hpp"

namespace spreadsheet::internal {

void WriteXlsx(Workbook& book, const std::filesystem::path& target, std::string_view source);

// A text as a cell of the file carries it: characters XML cannot hold
// (controls other than TAB, LF, CR) become _xHHHH_, and a text that already
// reads as such an escape has its "_" escaped, so a reader undoing escapes
// gets the text back.
std::string EscapeControls(std::string_view text);
void EscapeControlsInto(std::string_view text, std::string& out);
// Undoes EscapeControls (and any other _xHHHH_ escape a file holds).
std::string UnescapeControls(std::string_view text);

// Day serials as the model counts them (from 30 December 1899) and as the
// file does (the day after 31 December 1899 being 1, with a 29 February
// 1900 that never was): they differ before 1 March 1900.
double SerialToFile(double serial);
double SerialFromFile(double serial);

// Tests only: saving finds the zip library's entry as if the usual lookup
// found nothing (hidden) or as usual; the entry is looked up again.
void HideNextZipEntryForTesting(bool hidden);

}  // namespace spreadsheet::internal
