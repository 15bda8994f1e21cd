// The post-pass over a written workbook file for what the writer library
// cannot write: named cell styles (cellStyleXfs, cellStyles and the xfId of
// the formats made from them) and row and column headings hidden in a
// sheet's window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/fwd.hpp"

namespace spreadsheet::internal {

// A format of the file (its index among cellXfs) made from a named style.
struct StyledFormat {
  int32_t xf;
  std::string style;
};

// `own` gives each style's own format, `styled` every format made from a
// style.
void AddStylesAndViews(Workbook& book, const std::filesystem::path& file, const std::vector<StyledFormat>& own,
                       const std::vector<StyledFormat>& styled, std::string_view source);

}  // namespace spreadsheet::internal
