/*
 * Keeps menu arrays, combo boxes and toolbar drop-down menus in memory. Methods that take an index
 * check it before they change anything, so a refused call leaves the control as it was; they raise
 * a numbered error, except for reading a combo box entry's text, which gives an empty string. The
 * combo box holds its selection as an index that has to follow every insertion and removal, and
 * its edit text as a separate copy.
 */
#include "runtime/controls.hpp"

#include <string>

#include "runtime/com_error.hpp"
#include "runtime/com_error.hpp"

namespace runtime::ui {

namespace {

// Names the index in place of the table's general text for this error.
[[noreturn]] void RaiseMissingElement(int32_t index, std::string_view source) {
  RaisePlatformError(errControlArrayElementMissing, std::string(source),
                 "Control array element '" + std::to_string(index) + "' doesn't exist");
}

}  // namespace

// Item 0 is made here and Unload refuses to remove it, so the map is never empty and UBound can
// read its last key.
InMemoryMenuArray::InMemoryMenuArray() { items_.emplace(0, std::make_unique<InMemoryMenuItem>()); }

int32_t InMemoryMenuArray::UBound() const { return items_.rbegin()->first; }

InMemoryMenuItem& InMemoryMenuArray::Item(int32_t index) {
  const auto it = items_.find(index);
  if (it == items_.end()) RaiseMissingElement(index, "Menu.Item");
  return *it->second;
}

void InMemoryMenuArray::Load(int32_t index) {
  if (index < 0) RaiseMissingElement(index, "Menu.Load");
  if (IsLoaded(index)) RaisePlatformError(errObjectAlreadyLoaded, "Menu.Load");
  auto item = std::make_unique<InMemoryMenuItem>();
  item->Visible(false);
  items_.emplace(index, std::move(item));
}

void InMemoryMenuArray::Unload(int32_t index) {
  if (index == 0) RaisePlatformError(errCannotUnloadDesignTimeControl, "Menu.Unload");
  if (items_.erase(index) == 0) RaiseMissingElement(index, "Menu.Unload");
}

// Uses only the virtual ListCount and List, so it serves every kind of combo box.
int32_t ComboBox::FindExact(std::string_view text) const {
  const int32_t count = ListCount();
  for (int32_t i = 0; i < count; ++i) {
    if (List(i) == text) return i;
  }
  return -1;
}

std::string InMemoryComboBox::List(int32_t index) const {
  if (!InList(index)) return {};
  return entries_[static_cast<std::size_t>(index)].Text;
}

void InMemoryComboBox::AddItem(std::string_view text, int32_t index) {
  // Resolved before the range check, which allows ListCount itself as the position after the last
  // entry.
  if (index == -1) index = ListCount();
  if (index < 0 || index > ListCount()) {
    RaisePlatformError(errInvalidProcedureCall, "ComboBox.AddItem");
  }
  entries_.insert(entries_.begin() + index, Entry{std::string(text), 0});
  // With entry 2 selected, an insertion at 2 or before makes it entry 3. With none selected, -1 is
  // below every valid index and stays.
  if (listIndex_ >= index) ++listIndex_;
}

void InMemoryComboBox::RemoveItem(int32_t index) {
  if (!InList(index)) RaisePlatformError(errInvalidProcedureCall, "ComboBox.RemoveItem");
  entries_.erase(entries_.begin() + index);
  // Only the index is adjusted; text_ keeps what it held, while Clear empties it.
  if (listIndex_ == index) {
    listIndex_ = -1;
  } else if (listIndex_ > index) {
    --listIndex_;
  }
}

void InMemoryComboBox::Clear() {
  entries_.clear();
  listIndex_ = -1;
  text_.clear();
}

int32_t InMemoryComboBox::ItemData(int32_t index) const {
  if (!InList(index)) RaisePlatformError(errInvalidPropertyArrayIndex, "ComboBox.ItemData");
  return entries_[static_cast<std::size_t>(index)].Data;
}

void InMemoryComboBox::ItemData(int32_t index, int32_t data) {
  if (!InList(index)) RaisePlatformError(errInvalidPropertyArrayIndex, "ComboBox.ItemData");
  entries_[static_cast<std::size_t>(index)].Data = data;
}

void InMemoryComboBox::ListIndex(int32_t index) {
  if (index != -1 && !InList(index)) RaisePlatformError(errInvalidPropertyValue, "ComboBox.ListIndex");
  listIndex_ = index;
  text_ = index == -1 ? std::string() : entries_[static_cast<std::size_t>(index)].Text;
}

InMemoryButtonMenu& InMemoryButtonMenus::Item(int32_t index) {
  if (index < 1 || index > Count()) RaisePlatformError(35600, "ButtonMenus.Item", "Index out of bounds");
  return *entries_[static_cast<std::size_t>(index) - 1];
}

// Entries are held by pointer, so references returned earlier stay valid when the vector grows,
// until Clear destroys the entries.
InMemoryButtonMenu& InMemoryButtonMenus::Add(std::string_view text) {
  auto entry = std::make_unique<InMemoryButtonMenu>();
  entry->Text(text);
  entries_.push_back(std::move(entry));
  return *entries_.back();
}

}  // namespace runtime::ui
