// What the front end writes: one line per engine event on standard error,
// rows of the status views as a padded table or as tab-separated values,
// and values escaped so that every row stays one line.
#pragma once

#include <cstdio>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace fetchwork {

// TAB, CR, LF and backslash inside a value as "\t", "\r", "\n" and "\\";
// any other character a terminal would act on (a server's text may hold
// escape sequences) as "\xNN" (C0 controls, DEL, a byte that is no UTF-8)
// or "\u00NN" (C1 controls).
std::string EscapeValue(std::string_view value);

// A text with each of its line ends (CR LF, LF or CR) shown as "\n", TAB as
// "\t" and the other controls as EscapeValue shows them.
std::string OneLine(std::string_view text);

// "<event>: <fields>" for an event of the downloader: CriticalError with its
// number, task id and description, InformationalMsg with its text,
// DisplayFile with the path.
std::string EventLine(const std::string& event, const nlohmann::json& args);

// Splits a row of the engine's query answer (fields joined with "|") whose
// text fields were escaped by EscapedColumn: "\|" is a "|" inside a field.
std::vector<std::string> SplitRow(std::string_view row);
// The SQL that selects `column` so that SplitRow can cut the row apart.
std::string EscapedColumn(std::string_view column);

// Prints the header and rows, tab-separated (`tsv`) or padded to columns;
// every value goes through EscapeValue.
void PrintTable(std::FILE* out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows, bool tsv);

}  // namespace fetchwork
