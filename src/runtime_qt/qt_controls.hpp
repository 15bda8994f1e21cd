// The controls of client forms on Qt Widgets, for the helpers that work on
// the runtime's control interfaces (positioned_controls.hpp, text_box.hpp,
// controls.hpp): a label and a picture box on any widget, a text box on a line
// edit, a combo box, a menu control array on a menu's actions, and a toolbar
// on a tool bar. Each holds its widget through a guarded pointer: once the
// widget is gone, queries answer 0 or empty and changes do nothing.
//
// Positions and sizes are in twips of the thread's screen (a form's default
// scale); mouse coordinates are twips relative to the control. A menu array's
// items sit together in their menu, in index order, from where item 0 is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "runtime/controls.hpp"
#include "runtime/positioned_controls.hpp"
#include "runtime/text_box.hpp"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QToolBar;
class QWidget;

namespace runtime_qt {

// The geometry and visibility of a control on a widget.
template <class Base>
class QtPositioned : public Base {
public:
  explicit QtPositioned(QWidget* widget) : widget_(widget) {}

  float Left() const override;
  void Left(float value) override;
  float Top() const override;
  void Top(float value) override;
  float Width() const override;
  void Width(float value) override;
  float Height() const override;
  void Height(float value) override;
  bool Visible() const override;
  void Visible(bool value) override;
  void ZOrder() override;
  float FormScaleWidth() const override;
  float FormScaleHeight() const override;

  QWidget* Widget() const { return widget_.data(); }

protected:
  QPointer<QWidget> widget_;
};

// Raises MouseDown, MouseMove and MouseUp from the widget's mouse events.
class QtLabel : public QtPositioned<runtime::ui::Label> {
public:
  explicit QtLabel(QWidget* widget);
  ~QtLabel() override;

private:
  class Events;
  std::unique_ptr<Events> events_;
};

class QtPictureBox : public QtPositioned<runtime::ui::PictureBox> {
public:
  using QtPositioned::QtPositioned;
};

// Raises Change on every change of the text (typed or set), GotFocus, and the
// mouse button events.
class QtTextBox : public runtime::ui::TextBox {
public:
  explicit QtTextBox(QLineEdit* edit);
  ~QtTextBox() override;

  std::string Text() const override;
  void Text(std::string_view text) override;
  int32_t SelStart() const override;
  void SelStart(int32_t start) override;
  int32_t SelLength() const override;
  void SelLength(int32_t length) override;

private:
  class Events;
  QPointer<QLineEdit> edit_;
  std::unique_ptr<Events> events_;
};

// The list's numbers are the items' data; the edit text is the box's text
// (the current entry's for a box that is not editable).
class QtComboBox : public runtime::ui::ComboBox {
public:
  explicit QtComboBox(QComboBox* box) : box_(box) {}

  int32_t ListCount() const override;
  std::string List(int32_t index) const override;
  void AddItem(std::string_view text, int32_t index = -1) override;
  void RemoveItem(int32_t index) override;
  void Clear() override;
  int32_t ItemData(int32_t index) const override;
  void ItemData(int32_t index, int32_t data) override;
  int32_t ListIndex() const override;
  void ListIndex(int32_t index) override;
  std::string Text() const override;
  void Text(std::string_view text) override;
  int32_t DroppedWidth() const override;
  void DroppedWidth(int32_t pixels) override;

private:
  QPointer<QComboBox> box_;
};

class QtMenuItem : public runtime::ui::MenuItem {
public:
  explicit QtMenuItem(QAction* action) : action_(action) {}
  std::string Caption() const override;
  void Caption(std::string_view caption) override;
  bool Checked() const override;
  void Checked(bool checked) override;
  bool Enabled() const override;
  void Enabled(bool enabled) override;
  bool Visible() const override;
  void Visible(bool visible) override;
  std::string Tag() const override;
  void Tag(std::string_view tag) override;
  QAction* Action() const { return action_.data(); }

private:
  QPointer<QAction> action_;
};

// Item 0 is the action given; loaded items start hidden, as the forms
// package loads control array elements. Errors as InMemoryMenuArray's.
class QtMenuArray : public runtime::ui::MenuArray {
public:
  QtMenuArray(QMenu* menu, QAction* item0);
  int32_t UBound() const override;
  QtMenuItem& Item(int32_t index) override;
  void Load(int32_t index) override;
  void Unload(int32_t index) override;

private:
  QPointer<QMenu> menu_;
  std::map<int32_t, std::unique_ptr<QtMenuItem>> items_;
};

// Its buttons are the tool bar's actions with a button: Key the action's
// object name, Caption its text, Description its tooltip, Value 1 while
// checked; the rectangle the button's, in twips.
class QtToolbar : public runtime::ui::Toolbar {
public:
  explicit QtToolbar(QToolBar* bar) : bar_(bar) {}
  std::vector<runtime::ui::ToolbarButton> Buttons() const override;

private:
  QPointer<QToolBar> bar_;
};

}  // namespace runtime_qt
