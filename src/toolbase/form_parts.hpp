// The controls of the library's form models (the splash form and the about
// box): plain state that a GUI adapter draws and a test reads. Positions and
// sizes are in twips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen.hpp"

namespace toolbase {

// The product's rights notice, as both forms show it.
inline constexpr std::string_view kRightsNotice = "Copyright \u00a9 2001-2024 Velquor. All rights reserved.";

struct FormLabel {
  std::string Caption;
};

struct FormImage {
  std::shared_ptr<const runtime::ui::Picture> Picture;  // nothing: no picture
  float Width = 0;
  float Height = 0;
};

struct FormButton {
  std::string Caption;
  bool Visible = true;
  bool Enabled = true;
  bool Value = false;  // an option button: chosen
};

// A list view in report view: columns, rows (each the item's text followed by
// its sub-items) and how the rows are sorted for display.
struct FormListView {
  struct Column {
    std::string Caption;
    float Width = 0;
    int32_t Alignment = 0;  // 0 left
  };
  enum SortOrderValue : int32_t { lvwAscending = 0, lvwDescending = 1 };

  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  bool Visible = true;
  std::vector<Column> Columns;
  std::vector<std::vector<std::string>> Rows;
  bool Sorted = false;
  int32_t SortKey = 0;  // 0-based column
  int32_t SortOrder = lvwAscending;

  // The rows in display order: as added, or, when Sorted, ordered by the
  // SortKey column's text without regard to case (rows that compare equal
  // keep their order).
  std::vector<std::vector<std::string>> ShownRows() const;
};

// Loads a GIF picture, its size taken from the file in the screen's pixels.
// Raises 53 for a missing file, 75 for one that cannot be read, 481 for one
// that is not a GIF picture.
FormImage LoadGifPicture(const std::filesystem::path& path);

}  // namespace toolbase
