/*
 * Works out the display order of a list view's rows and turns a GIF file into a form image.
 * Sorting runs on a copy, so the stored rows keep the order in which they were added. Loading
 * checks the path, then the first ten bytes, and each failure is raised as a platform error before
 * an image is built.
 */
#include "toolbase/form_parts.hpp"

#include <algorithm>
#include <array>
#include <fstream>

#include "runtime/com_error.hpp"
#include "runtime/text.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

constexpr int32_t errInvalidPicture = 481;
constexpr std::string_view kLoadPicture = "LoadPicture";

// A GIF begins with its signature and its logical screen's width and height
// in pixels, 16 bits each, low byte first.
constexpr size_t kGifHeaderSize = 10;

// A row shorter than the sort column, or a key outside the row, counts as empty text instead of
// failing.
std::string CellOf(const std::vector<std::string>& row, int32_t column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size()) return {};
  return row[static_cast<size_t>(column)];
}

}  // namespace

std::vector<std::vector<std::string>> FormListView::ShownRows() const {
  auto rows = Rows;
  if (!Sorted) return rows;
  const int32_t key = SortKey;
  // Negating the comparison, not reversing the result, keeps equal rows in their added order when
  // descending too.
  const int32_t direction = SortOrder == lvwDescending ? -1 : 1;
  std::stable_sort(rows.begin(), rows.end(), [key, direction](const auto& a, const auto& b) {
    return direction * runtime::StrComp(CellOf(a, key), CellOf(b, key), runtime::vbTextCompare) < 0;
  });
  return rows;
}

FormImage LoadGifPicture(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    if (std::filesystem::exists(path, error)) {
      runtime::RaisePlatformError(runtime::errPathFileAccess, std::string(kLoadPicture));
    }
    runtime::RaisePlatformError(runtime::errFileNotFound, std::string(kLoadPicture),
                                "File not found: " + path.string());
  }
  std::ifstream file(path, std::ios::binary);
  std::array<unsigned char, kGifHeaderSize> header{};
  if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) {
    // Reaching the end means fewer than ten bytes, so error 481; other failures, such as a file
    // that won't open, give 75.
    if (!file.eof()) runtime::RaisePlatformError(runtime::errPathFileAccess, std::string(kLoadPicture));
    runtime::RaisePlatformError(errInvalidPicture, std::string(kLoadPicture), "Invalid picture");
  }
  const std::string_view signature(reinterpret_cast<const char*>(header.data()), 6);
  if (signature != "GIF87a" && signature != "GIF89a") {
    runtime::RaisePlatformError(errInvalidPicture, std::string(kLoadPicture), "Invalid picture");
  }
  const auto& screen = runtime::ui::CurrentWindowSystem().GetScreen();
  // Bytes 2C 01 hex give 44 + 256 = 300 pixels, which is 4500 twips at 15 a pixel.
  const int32_t widthPixels = header[6] | (header[7] << 8);
  const int32_t heightPixels = header[8] | (header[9] << 8);
  FormImage image;
  image.Picture = std::make_shared<const runtime::ui::Picture>(runtime::ui::Picture{path.string()});
  image.Width = static_cast<float>(widthPixels) * screen.TwipsPerPixelX();
  image.Height = static_cast<float>(heightPixels) * screen.TwipsPerPixelY();
  return image;
}

}  // namespace toolbase
