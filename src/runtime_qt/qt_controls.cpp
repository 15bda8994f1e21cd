/*
 * Adapts Qt widgets, menu actions and toolbars to the control interfaces of the runtime, which
 * measures positions in twips where Qt uses pixels. Calls from the runtime go straight to the
 * wrapped Qt object, and nothing is cached here, so a getter reports what Qt holds now. Without a
 * Qt object, getters return a neutral value and setters change nothing. In the other direction,
 * event filter objects owned by the label and the text box turn Qt events into runtime events and
 * then let Qt handle them as usual. Bad indexes and lengths are mostly reported by raising a
 * platform error.
 */
#include "runtime_qt/qt_controls.hpp"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include <cmath>

#include "runtime/com_error.hpp"
#include "runtime/window_system.hpp"

namespace runtime_qt {
namespace {

// Asked anew on each call, and used for vertical distances as well as horizontal ones.
float TwipsPerPixel() { return runtime::ui::CurrentWindowSystem().GetScreen().TwipsPerPixelX(); }
float Twips(int pixels) { return static_cast<float>(pixels) * TwipsPerPixel(); }
// Rounds to the nearest pixel, so a position set in twips may read back slightly different. At 15
// twips per pixel, 1510 becomes 101 pixels, which reads back as 1515.
int Pixels(float twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel())); }
// The length is passed explicitly because a string_view need not end in a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

int16_t ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
  }
}

// Unlike ButtonOf, the values add up: left and right held together give 3.
int16_t ButtonsOf(Qt::MouseButtons buttons) {
  int16_t value = 0;
  if (buttons & Qt::LeftButton) value |= 1;
  if (buttons & Qt::RightButton) value |= 2;
  if (buttons & Qt::MiddleButton) value |= 4;
  return value;
}

int16_t ShiftOf(Qt::KeyboardModifiers modifiers) {
  int16_t value = 0;
  if (modifiers & Qt::ShiftModifier) value |= 1;
  if (modifiers & Qt::ControlModifier) value |= 2;
  if (modifiers & Qt::AltModifier) value |= 4;
  return value;
}

// The mouse event as the control's events carry it: the button that changed
// (for a move, the buttons held), shift state and twips.
struct MouseArgs {
  int16_t button;
  int16_t shift;
  float x;
  float y;
};
MouseArgs ArgsOf(const QMouseEvent* event) {
  // Qt reports no single button for a move, so button() would give 0 even during a drag.
  const int16_t button =
      event->type() == QEvent::MouseMove ? ButtonsOf(event->buttons()) : ButtonOf(event->button());
  const QPointF at = event->position();
  return {button, ShiftOf(event->modifiers()), static_cast<float>(at.x()) * TwipsPerPixel(),
          static_cast<float>(at.y()) * TwipsPerPixel()};
}

// Being noreturn, it lets callers use a checked index or iterator right after the test without an
// else branch.
[[noreturn]] void Raise(int32_t number, const char* source) { runtime::RaisePlatformError(number, source); }

}  // namespace

// ---- positioned controls

template <class Base>
float QtPositioned<Base>::Left() const {
  return widget_ ? Twips(widget_->x()) : 0;
}
template <class Base>
void QtPositioned<Base>::Left(float value) {
  // Qt moves both coordinates at once, so the other one is read back to keep it unchanged. The
  // size setters do the same.
  if (widget_) widget_->move(Pixels(value), widget_->y());
}
template <class Base>
float QtPositioned<Base>::Top() const {
  return widget_ ? Twips(widget_->y()) : 0;
}
template <class Base>
void QtPositioned<Base>::Top(float value) {
  if (widget_) widget_->move(widget_->x(), Pixels(value));
}
template <class Base>
float QtPositioned<Base>::Width() const {
  return widget_ ? Twips(widget_->width()) : 0;
}
template <class Base>
void QtPositioned<Base>::Width(float value) {
  if (widget_) widget_->resize(Pixels(value), widget_->height());
}
template <class Base>
float QtPositioned<Base>::Height() const {
  return widget_ ? Twips(widget_->height()) : 0;
}
template <class Base>
void QtPositioned<Base>::Height(float value) {
  if (widget_) widget_->resize(widget_->width(), Pixels(value));
}
template <class Base>
bool QtPositioned<Base>::Visible() const {
  // Tests the widget's own hidden flag. isVisible() would also be false whenever a parent or the
  // window is not shown.
  return widget_ && !widget_->isHidden();
}
template <class Base>
void QtPositioned<Base>::Visible(bool value) {
  if (widget_) widget_->setVisible(value);
}
template <class Base>
void QtPositioned<Base>::ZOrder() {
  if (widget_) widget_->raise();
}
template <class Base>
float QtPositioned<Base>::FormScaleWidth() const {
  // window() is the top-level widget that holds the control, so this measures the form and not the
  // direct parent.
  return widget_ ? Twips(widget_->window()->width()) : 0;
}
template <class Base>
float QtPositioned<Base>::FormScaleHeight() const {
  return widget_ ? Twips(widget_->window()->height()) : 0;
}

// The member templates are defined in this source file, so each base class used elsewhere needs an
// instantiation here or linking fails.
template class QtPositioned<runtime::ui::Label>;
template class QtPositioned<runtime::ui::PictureBox>;

// Event filter that forwards mouse presses, moves and releases to the label as kinds 0, 1 and 2.
// It keeps a reference to the label, so the label must stay at the same address while the filter
// exists.
class QtLabel::Events : public QObject {
public:
  explicit Events(QtLabel& label) : label_(label) {}
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    int kind = -1;
    if (event->type() == QEvent::MouseButtonPress) kind = 0;
    if (event->type() == QEvent::MouseMove) kind = 1;
    if (event->type() == QEvent::MouseButtonRelease) kind = 2;
    if (kind < 0) return false;
    const MouseArgs args = ArgsOf(static_cast<QMouseEvent*>(event));
    label_.Raise(kind, args.button, args.shift, args.x, args.y);
    // Returning false passes the event on to the widget; true would swallow it.
    return false;
  }

private:
  QtLabel& label_;
};

QtLabel::QtLabel(QWidget* widget) : QtPositioned(widget), events_(std::make_unique<Events>(*this)) {
  if (widget == nullptr) return;
  widget->installEventFilter(events_.get());
  // Without tracking, Qt sends move events only while a button is held down.
  widget->setMouseTracking(true);
}

QtLabel::~QtLabel() {
  // Detached while events_ is still alive, because the filter calls back into this label.
  if (widget_) widget_->removeEventFilter(events_.get());
}

// ---- text box

class QtTextBox::Events : public QObject {
public:
  explicit Events(QtTextBox& box) : box_(box) {}
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: box_.RaiseGotFocus(); break;
      case QEvent::MouseButtonPress: {
        const MouseArgs args = ArgsOf(static_cast<QMouseEvent*>(event));
        box_.RaiseMouseDown(args.button, args.shift, args.x, args.y);
        break;
      }
      case QEvent::MouseButtonRelease: {
        const MouseArgs args = ArgsOf(static_cast<QMouseEvent*>(event));
        box_.RaiseMouseUp(args.button, args.shift, args.x, args.y);
        break;
      }
      default: break;
    }
    return false;
  }

private:
  QtTextBox& box_;
};

QtTextBox::QtTextBox(QLineEdit* edit) : edit_(edit), events_(std::make_unique<Events>(*this)) {
  if (edit == nullptr) return;
  edit->installEventFilter(events_.get());
  // The filter object is the connection's context, so destroying it also ends the connection and
  // the lambda cannot run on a destroyed text box.
  QObject::connect(edit, &QLineEdit::textChanged, events_.get(), [this] { RaiseChange(); });
}

QtTextBox::~QtTextBox() {
  if (edit_) edit_->removeEventFilter(events_.get());
}

std::string QtTextBox::Text() const { return edit_ ? edit_->text().toStdString() : std::string(); }

void QtTextBox::Text(std::string_view text) {
  if (!edit_) return;
  edit_->setText(ToQt(text));  // textChanged raises Change when it differs
  // setText leaves the cursor at the end; moving it back shows the beginning of a long text.
  edit_->setCursorPosition(0);
}

int32_t QtTextBox::SelStart() const {
  if (!edit_) return 0;
  // With a selection, the cursor may sit at either end of it, so the selection's own start is
  // used. Positions count UTF-16 units, while Text() returns UTF-8 bytes.
  return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
}

void QtTextBox::SelStart(int32_t start) {
  // Checked before the widget, so a negative value raises even when there is no line edit.
  if (start < 0) Raise(runtime::errInvalidPropertyValue, "TextBox.SelStart");
  if (!edit_) return;
  edit_->deselect();
  // A start past the end is clamped: 10 in a text of 4 characters puts the cursor at 4.
  edit_->setCursorPosition(std::min<int32_t>(start, static_cast<int32_t>(edit_->text().size())));
}

int32_t QtTextBox::SelLength() const { return edit_ ? static_cast<int32_t>(edit_->selectedText().size()) : 0; }

void QtTextBox::SelLength(int32_t length) {
  if (length < 0) Raise(runtime::errInvalidPropertyValue, "TextBox.SelLength");
  if (!edit_) return;
  const int32_t start = SelStart();
  const auto size = static_cast<int32_t>(edit_->text().size());
  // The selection stops at the end of the text. With 5 characters and a start of 3, a length of 10
  // selects 2.
  edit_->setSelection(start, std::min(length, size - start));
}

// ---- combo box

int32_t QtComboBox::ListCount() const { return box_ ? box_->count() : 0; }

std::string QtComboBox::List(int32_t index) const {
  // An index out of range gives an empty string here, whereas ItemData raises an error.
  if (!box_ || index < 0 || index >= box_->count()) return {};
  return box_->itemText(index).toStdString();
}

void QtComboBox::AddItem(std::string_view text, int32_t index) {
  if (!box_) return;
  if (index < -1 || index > box_->count()) Raise(runtime::errInvalidProcedureCall, "ComboBox.AddItem");
  // Both -1 and the current count append. With 3 items, -1 and 3 insert at position 3, and 4 has
  // already raised. The item data starts at 0.
  box_->insertItem(index == -1 ? box_->count() : index, ToQt(text), 0);
}

void QtComboBox::RemoveItem(int32_t index) {
  if (!box_) return;
  if (index < 0 || index >= box_->count()) Raise(runtime::errInvalidProcedureCall, "ComboBox.RemoveItem");
  box_->removeItem(index);
}

void QtComboBox::Clear() {
  if (box_) box_->clear();
}

int32_t QtComboBox::ItemData(int32_t index) const {
  if (!box_) return 0;
  if (index < 0 || index >= box_->count()) Raise(runtime::errInvalidPropertyArrayIndex, "ComboBox.ItemData");
  return box_->itemData(index).toInt();
}

void QtComboBox::ItemData(int32_t index, int32_t data) {
  if (!box_) return;
  if (index < 0 || index >= box_->count()) Raise(runtime::errInvalidPropertyArrayIndex, "ComboBox.ItemData");
  box_->setItemData(index, data);
}

int32_t QtComboBox::ListIndex() const { return box_ ? box_->currentIndex() : -1; }

void QtComboBox::ListIndex(int32_t index) {
  if (!box_) return;
  // -1 is accepted and clears the selection.
  if (index < -1 || index >= box_->count()) Raise(runtime::errInvalidPropertyValue, "ComboBox.ListIndex");
  box_->setCurrentIndex(index);
}

std::string QtComboBox::Text() const { return box_ ? box_->currentText().toStdString() : std::string(); }

void QtComboBox::Text(std::string_view text) {
  if (!box_) return;
  // A box that is not editable ignores the new text, and its selection stays as it was.
  if (box_->isEditable()) box_->setEditText(ToQt(text));
}

int32_t QtComboBox::DroppedWidth() const { return box_ ? box_->property("nerimoDroppedWidth").toInt() : 0; }

void QtComboBox::DroppedWidth(int32_t pixels) {
  if (!box_) return;
  // The value is kept as given, so the getter returns even a negative width, while the view's
  // minimum is held at 0 or more.
  box_->setProperty("nerimoDroppedWidth", pixels);
  // The list is never narrower than the box itself.
  box_->view()->setMinimumWidth(std::max(pixels, 0));
}

// ---- menu arrays

std::string QtMenuItem::Caption() const { return action_ ? action_->text().toStdString() : std::string(); }
void QtMenuItem::Caption(std::string_view caption) {
  if (action_) action_->setText(ToQt(caption));
}
bool QtMenuItem::Checked() const { return action_ && action_->isChecked(); }
void QtMenuItem::Checked(bool checked) {
  if (!action_) return;
  // Qt ignores setChecked on an action that is not checkable, so this must come first. Unchecking
  // a plain action does not make it checkable.
  action_->setCheckable(action_->isCheckable() || checked);
  action_->setChecked(checked);
}
bool QtMenuItem::Enabled() const { return action_ && action_->isEnabled(); }
void QtMenuItem::Enabled(bool enabled) {
  if (action_) action_->setEnabled(enabled);
}
bool QtMenuItem::Visible() const { return action_ && action_->isVisible(); }
void QtMenuItem::Visible(bool visible) {
  if (action_) action_->setVisible(visible);
}
std::string QtMenuItem::Tag() const {
  return action_ ? action_->property("nerimoTag").toString().toStdString() : std::string();
}
void QtMenuItem::Tag(std::string_view tag) {
  // Stored as a property on the action itself, so the tag lives as long as the action does.
  if (action_) action_->setProperty("nerimoTag", ToQt(tag));
}

// Element 0 wraps an existing action. Unload refuses to remove it, so items_ is never empty and
// rbegin() is always valid.
QtMenuArray::QtMenuArray(QMenu* menu, QAction* item0) : menu_(menu) {
  items_[0] = std::make_unique<QtMenuItem>(item0);
}

// The highest loaded index, not a count: with 0, 1 and 5 loaded it returns 5.
int32_t QtMenuArray::UBound() const { return items_.rbegin()->first; }

QtMenuItem& QtMenuArray::Item(int32_t index) {
  const auto it = items_.find(index);
  if (it == items_.end()) Raise(runtime::errControlArrayElementMissing, "MenuArray.Item");
  return *it->second;
}

// Adds a hidden action to the menu, placed by index whatever the order of loading. With 0, 2 and 5
// loaded, index 3 goes just before 5, and index 7 goes right after 5, ahead of any unrelated
// entries that follow.
void QtMenuArray::Load(int32_t index) {
  if (index < 0) Raise(runtime::errControlArrayElementMissing, "MenuArray.Load");
  if (items_.count(index) != 0) Raise(runtime::errObjectAlreadyLoaded, "MenuArray.Load");
  if (!menu_) return;
  // After the loaded item with the next lower index.
  QAction* before = nullptr;
  const auto next = items_.upper_bound(index);
  if (next != items_.end()) {
    before = next->second->Action();
  } else {
    const QList<QAction*> actions = menu_->actions();
    const auto at = actions.indexOf(items_.rbegin()->second->Action());
    // If the last element ends the menu or is not in it, before stays null and insertAction
    // appends.
    if (at >= 0 && at + 1 < actions.size()) before = actions.at(at + 1);
  }
  // The menu is the parent and deletes the action along with itself if it has not been unloaded
  // earlier.
  auto* action = new QAction(menu_);
  action->setVisible(false);
  menu_->insertAction(before, action);
  items_[index] = std::make_unique<QtMenuItem>(action);
}

void QtMenuArray::Unload(int32_t index) {
  if (index == 0) Raise(runtime::errCannotUnloadDesignTimeControl, "MenuArray.Unload");
  const auto it = items_.find(index);
  if (it == items_.end()) Raise(runtime::errControlArrayElementMissing, "MenuArray.Unload");
  // Deleting the action also takes it out of the menu. It comes before the erase because the
  // pointer is read from the wrapper that the erase destroys.
  delete it->second->Action();
  items_.erase(it);
}

// ---- toolbar

std::vector<runtime::ui::ToolbarButton> QtToolbar::Buttons() const {
  // Builds a fresh snapshot, so later toolbar changes do not show up in a returned list.
  std::vector<runtime::ui::ToolbarButton> buttons;
  if (!bar_) return buttons;
  for (QAction* action : bar_->actions()) {
    QWidget* button = bar_->widgetForAction(action);
    // Separators can have a widget of their own, so they need a test besides the null check.
    if (button == nullptr || action->isSeparator()) continue;
    // The geometry is relative to the toolbar, not to the form.
    const QRect place = button->geometry();
    buttons.push_back({action->objectName().toStdString(), action->text().toStdString(),
                       action->toolTip().toStdString(), action->isChecked() ? 1 : 0, Twips(place.x()),
                       Twips(place.y()), Twips(place.width()), Twips(place.height())});
  }
  return buttons;
}

}  // namespace runtime_qt
