/*
 * Implements the list view control's columns, items, sub items and sorting on top of the ListViews
 * operations, addressed by the control's window handle. Callers count columns and items from 1,
 * while the rows and columns passed down count from 0, so those indexes drop by one on the way.
 * Sub item numbers pass through unchanged, because text 0 is the item's own. Bad indexes end in a
 * raised platform error.
 */
#include "runtime/list_view_control.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

constexpr int32_t kIndexOutOfBounds = 35600;
constexpr int32_t kTextBuffer = 1 << 20;

[[noreturn]] void OutOfBounds() {
  RaisePlatformError(kIndexOutOfBounds, "ListView", "Index out of bounds");
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Sorts once, when set to true; later text changes made here do not reorder the rows. Keys compare
// as lowercased text, so "10" comes before "9".
void ListViewControl::Sorted(bool value) {
  sorted_ = value;
  if (!value) return;
  const int32_t count = ListItemsCount();
  std::vector<std::string> keys;
  for (int32_t i = 0; i < count; ++i) {
    keys.push_back(Lower(views_.GetItemText(hwnd_, i, sortKey_, kTextBuffer).value_or("")));
  }
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  const bool descending = sortOrder_ == lvwDescending;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const auto& ka = keys[static_cast<size_t>(a)];
    const auto& kb = keys[static_cast<size_t>(b)];
    // Swapping the operands, rather than negating the result, keeps this a strict ordering, so
    // equal keys hold their relative order in both directions.
    return descending ? kb < ka : ka < kb;
  });
  views_.Reorder(hwnd_, order);
}

void ListViewControl::ColumnHeadersAdd(const std::string& text, float width) {
  const float perPixel = CurrentWindowSystem().GetScreen().TwipsPerPixelX();
  // Converts twips to whole pixels: 1440 at 15 twips per pixel gives 96.
  views_.AddColumn(hwnd_, text, static_cast<int32_t>(std::lround(width / perPixel)));
}

int32_t ListViewControl::ColumnHeadersCount() const { return views_.ColumnCount(hwnd_); }

void ListViewControl::ColumnHeadersRemove(int32_t index) {
  if (!views_.RemoveColumn(hwnd_, index - 1)) OutOfBounds();
}

int32_t ListViewControl::ListItemsCount() const { return views_.ItemCount(hwnd_); }

std::string ListViewControl::ItemText(int32_t index) const {
  CheckItem(index);
  return views_.GetItemText(hwnd_, index - 1, 0, kTextBuffer).value_or("");
}

int32_t ListViewControl::SubItemsCount(int32_t index) const {
  CheckItem(index);
  return views_.TextCount(hwnd_, index - 1) - 1;
}

std::string ListViewControl::SubItemText(int32_t index, int32_t subIndex) const {
  CheckSubItem(index, subIndex);
  return views_.GetItemText(hwnd_, index - 1, subIndex, kTextBuffer).value_or("");
}

void ListViewControl::SubItemText(int32_t index, int32_t subIndex, const std::string& text) {
  CheckSubItem(index, subIndex);
  views_.SetItemText(hwnd_, index - 1, subIndex, text);
}

void ListViewControl::SubItemsAdd(int32_t index, const std::string& text) {
  CheckItem(index);
  // The count includes the item's own text, so it equals the next free sub item number: with two
  // sub items it is 3.
  views_.SetItemText(hwnd_, index - 1, views_.TextCount(hwnd_, index - 1), text);
}

void ListViewControl::SubItemsRemove(int32_t index, int32_t subIndex) {
  CheckSubItem(index, subIndex);
  views_.RemoveSubItem(hwnd_, index - 1, subIndex);
}

void ListViewControl::CheckItem(int32_t index) const {
  if (index < 1 || index > ListItemsCount()) OutOfBounds();
}

void ListViewControl::CheckSubItem(int32_t index, int32_t subIndex) const {
  // Must come first, so that the text count below is read from an existing row.
  CheckItem(index);
  if (subIndex < 1 || subIndex >= views_.TextCount(hwnd_, index - 1)) OutOfBounds();
}

}  // namespace runtime::ui
