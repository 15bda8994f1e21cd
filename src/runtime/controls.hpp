// The controls of client forms that helper classes work on: menu control
// arrays, combo boxes and the toolbar, each with an in-memory implementation.
// Failures raise the platform's numbered errors as the forms package does:
// 340 a control array element that does not exist, 360 loading one that is
// loaded, 362 unloading element 0, 380 an invalid property value, 381 an
// invalid list index, 5 an invalid argument; the toolbar's menus raise 35600
// for an index out of bounds, as the common controls do.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::ui {

// One item of a menu control array.
class MenuItem {
public:
  virtual ~MenuItem() = default;
  virtual std::string Caption() const = 0;
  virtual void Caption(std::string_view caption) = 0;
  virtual bool Checked() const = 0;
  virtual void Checked(bool checked) = 0;
  virtual bool Enabled() const = 0;
  virtual void Enabled(bool enabled) = 0;
  virtual bool Visible() const = 0;
  virtual void Visible(bool visible) = 0;
  virtual std::string Tag() const = 0;
  virtual void Tag(std::string_view tag) = 0;
};

// A menu control array: item 0 always exists, items above 0 are loaded and
// unloaded at run time, possibly leaving gaps.
class MenuArray {
public:
  virtual ~MenuArray() = default;
  // The highest loaded index.
  virtual int32_t UBound() const = 0;
  virtual MenuItem& Item(int32_t index) = 0;  // error 340 when not loaded
  virtual void Load(int32_t index) = 0;       // error 360 when loaded, 340 below 0
  virtual void Unload(int32_t index) = 0;     // error 362 for 0, 340 when not loaded
};

class InMemoryMenuItem : public MenuItem {
public:
  std::string Caption() const override { return caption_; }
  void Caption(std::string_view caption) override { caption_ = caption; }
  bool Checked() const override { return checked_; }
  void Checked(bool checked) override { checked_ = checked; }
  bool Enabled() const override { return enabled_; }
  void Enabled(bool enabled) override { enabled_ = enabled; }
  bool Visible() const override { return visible_; }
  void Visible(bool visible) override { visible_ = visible; }
  std::string Tag() const override { return tag_; }
  void Tag(std::string_view tag) override { tag_ = tag; }

private:
  std::string caption_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  std::string tag_;
};

// Item 0 starts visible and enabled with an empty caption; a loaded item
// starts hidden (as the forms package loads control array elements).
class InMemoryMenuArray : public MenuArray {
public:
  InMemoryMenuArray();
  int32_t UBound() const override;
  InMemoryMenuItem& Item(int32_t index) override;
  void Load(int32_t index) override;
  void Unload(int32_t index) override;

  bool IsLoaded(int32_t index) const { return items_.count(index) != 0; }

private:
  std::map<int32_t, std::unique_ptr<InMemoryMenuItem>> items_;
};

// A combo box: its list (0-based) with a number per entry, the selected
// entry and the edit text, and the width of its drop-down list.
class ComboBox {
public:
  virtual ~ComboBox() = default;

  virtual int32_t ListCount() const = 0;
  // The entry's text; empty for an index outside the list.
  virtual std::string List(int32_t index) const = 0;
  // Inserts before `index`, or appends when index is -1; error 5 for an
  // index outside -1 to ListCount.
  virtual void AddItem(std::string_view text, int32_t index = -1) = 0;
  virtual void RemoveItem(int32_t index) = 0;  // error 5 outside the list
  virtual void Clear() = 0;

  virtual int32_t ItemData(int32_t index) const = 0;  // error 381 outside the list
  virtual void ItemData(int32_t index, int32_t data) = 0;

  // The selected entry, -1 for none; error 380 for another value outside the list.
  virtual int32_t ListIndex() const = 0;
  virtual void ListIndex(int32_t index) = 0;
  virtual std::string Text() const = 0;
  virtual void Text(std::string_view text) = 0;

  // Width of the drop-down list in pixels; 0 means as wide as the box.
  virtual int32_t DroppedWidth() const = 0;
  virtual void DroppedWidth(int32_t pixels) = 0;

  // The first index whose text equals `text` exactly (case counts); -1 for none.
  int32_t FindExact(std::string_view text) const;
};

// Selecting an entry puts its text in Text (selecting none empties it);
// adding and removing entries keep the selection on the same entry, or clear
// it when that entry goes.
class InMemoryComboBox : public ComboBox {
public:
  int32_t ListCount() const override { return static_cast<int32_t>(entries_.size()); }
  std::string List(int32_t index) const override;
  void AddItem(std::string_view text, int32_t index = -1) override;
  void RemoveItem(int32_t index) override;
  void Clear() override;
  int32_t ItemData(int32_t index) const override;
  void ItemData(int32_t index, int32_t data) override;
  int32_t ListIndex() const override { return listIndex_; }
  void ListIndex(int32_t index) override;
  std::string Text() const override { return text_; }
  void Text(std::string_view text) override { text_ = text; }
  int32_t DroppedWidth() const override { return droppedWidth_; }
  void DroppedWidth(int32_t pixels) override { droppedWidth_ = pixels; }

private:
  struct Entry {
    std::string Text;
    int32_t Data = 0;
  };
  bool InList(int32_t index) const { return index >= 0 && index < ListCount(); }

  std::vector<Entry> entries_;
  int32_t listIndex_ = -1;
  std::string text_;
  int32_t droppedWidth_ = 0;
};

// One entry of a toolbar button's drop-down menu.
class ButtonMenu {
public:
  virtual ~ButtonMenu() = default;
  virtual std::string Text() const = 0;
  virtual void Text(std::string_view text) = 0;
  virtual std::string Tag() const = 0;
  virtual void Tag(std::string_view tag) = 0;
};

// The drop-down menu of a toolbar button: its entries in order, counted from
// 1 as the toolbar control counts them.
class ButtonMenus {
public:
  virtual ~ButtonMenus() = default;
  virtual int32_t Count() const = 0;
  // Error 35600 ("Index out of bounds") outside 1 to Count.
  virtual ButtonMenu& Item(int32_t index) = 0;
  // Adds an entry at the end and returns it.
  virtual ButtonMenu& Add(std::string_view text) = 0;
  virtual void Clear() = 0;
};

class InMemoryButtonMenu : public ButtonMenu {
public:
  std::string Text() const override { return text_; }
  void Text(std::string_view text) override { text_ = text; }
  std::string Tag() const override { return tag_; }
  void Tag(std::string_view tag) override { tag_ = tag; }

private:
  std::string text_;
  std::string tag_;
};

class InMemoryButtonMenus : public ButtonMenus {
public:
  int32_t Count() const override { return static_cast<int32_t>(entries_.size()); }
  InMemoryButtonMenu& Item(int32_t index) override;
  InMemoryButtonMenu& Add(std::string_view text) override;
  void Clear() override { entries_.clear(); }

private:
  std::vector<std::unique_ptr<InMemoryButtonMenu>> entries_;
};

// One toolbar button; its rectangle is in the toolbar's coordinates.
struct ToolbarButton {
  std::string Key;
  std::string Caption;
  std::string Description;
  int32_t Value = 0;  // 0 up, 1 pressed
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;

  bool operator==(const ToolbarButton&) const = default;
};

// A toolbar: its buttons in collection order.
class Toolbar {
public:
  virtual ~Toolbar() = default;
  virtual std::vector<ToolbarButton> Buttons() const = 0;
};

class InMemoryToolbar : public Toolbar {
public:
  std::vector<ToolbarButton> Buttons() const override { return buttons_; }
  void Add(ToolbarButton button) { buttons_.push_back(std::move(button)); }

private:
  std::vector<ToolbarButton> buttons_;
};

}  // namespace runtime::ui
