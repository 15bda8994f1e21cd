/*
 * Gives Qt widgets and menus numeric handles in the style of the Windows API and turns their
 * events and signals into window messages. Registering a widget records it in the State, installs
 * a shared event filter and connects its scroll bars, menus and header. Most of these paths first
 * ask whether anyone is attached to the message, and then deliver it synchronously. The two
 * classes near the end answer style, parent, geometry, scroll and menu calls by looking handles up
 * in that same State, so a widget has to be registered before they can act on it.
 */
#include "runtime_qt/qt_window_table.hpp"

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <utility>

#include "runtime/list_view.hpp"
#include "runtime/subclass.hpp"

namespace runtime_qt {

using runtime::ui::MenuHandle;
using runtime::ui::Point;
using runtime::ui::Rect;
using runtime::ui::WindowHandle;

namespace {

// The scroll request codes of WM_HSCROLL and WM_VSCROLL.
enum ScrollRequest : int64_t {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// Right and bottom are exclusive, one past the last pixel: left 10 and width 5 give 15, where
// QRect::right() would give 14.
Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Where a widget's client area is: a scroll area's viewport, a main
// window's central widget, else the widget itself.
QWidget* ClientWidget(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  if (auto* main = qobject_cast<QMainWindow*>(widget); main && main->centralWidget()) return main->centralWidget();
  return widget;
}

// Null when the widget is null, is no scroll area or the bar is neither of the two, so callers
// need just this one check.
QScrollBar* BarOf(QWidget* widget, int32_t bar) {
  auto* area = qobject_cast<QAbstractScrollArea*>(widget);
  if (area == nullptr) return nullptr;
  if (bar == runtime::ui::SB_HORZ) return area->horizontalScrollBar();
  if (bar == runtime::ui::SB_VERT) return area->verticalScrollBar();
  return nullptr;
}

// Asked before a message is built, so a window with no one attached keeps Qt's own behaviour.
bool Attached(WindowHandle window, uint32_t message) { return runtime::ui::AttachedCount(window, message) > 0; }

}  // namespace

// Holds both directions of the handle mapping. Entries in the handle maps stay after their widget
// is gone, while the address maps drop theirs, because an address can be reused but a handle is
// not.
struct QtWindowTable::State {
  struct Entry {
    // Becomes null by itself when the widget is destroyed, after which its handle is treated as
    // unknown.
    QPointer<QWidget> Widget;
    uint32_t Style = 0;
  };
  std::map<WindowHandle, Entry> windows;
  std::map<const QObject*, WindowHandle> byWidget;
  std::map<MenuHandle, QPointer<QWidget>> menus;
  std::map<const QObject*, MenuHandle> byMenu;
  // Raised before use, so the first window handle is 0x1001 and the first menu handle 0x9001. Zero
  // stays free to mean none.
  WindowHandle lastHandle = 0x1000;
  MenuHandle lastMenu = 0x9000;
  // How many menus opened straight from a menu bar are showing; the menu loop messages mark its
  // steps away from and back to zero.
  int openMenus = 0;
  // Also the context object of the connections made in this table. Being declared last it is
  // destroyed first, which ends those connections before the maps their lambdas use are gone.
  std::unique_ptr<QObject> filter;

  QWidget* Find(WindowHandle window) const {
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : it->second.Widget.data();
  }
  // Null for an unknown handle and also for one whose widget has been destroyed.
  Entry* FindEntry(WindowHandle window) {
    const auto it = windows.find(window);
    return it == windows.end() || it->second.Widget.isNull() ? nullptr : &it->second;
  }
};

namespace {

// Turns the listed events of registered widgets into messages.
class SubclassFilter : public QObject {
public:
  explicit SubclassFilter(QtWindowTable& table) : table_(table) {}

  // Returns false to let Qt handle the event as usual; only a header click that was passed to the
  // owner is swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    WindowHandle window = table_.HandleOf(widget);
    // A scroll area's events arrive at its viewport.
    if (window == 0 && widget->parentWidget() != nullptr) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget) {
        window = table_.HandleOf(area);
      }
    }
    if (window == 0) return false;
    switch (event->type()) {
      case QEvent::MouseMove:
        // The answer to the hit test is not used: the message just tells the attached code where
        // the pointer is, in screen coordinates.
        if (Attached(window, runtime::ui::WM_NCHITTEST)) {
          const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
          runtime::ui::DeliverMessage(window, runtime::ui::WM_NCHITTEST, 0, runtime::ui::PointParam(at.x(), at.y()));
        }
        break;
      case QEvent::Resize:
        // A viewport maps to its scroll area's handle, so without the comparison a single resize
        // could ask for the limits twice.
        if (watched == table_.Widget(window) && Attached(window, runtime::ui::WM_GETMINMAXINFO)) ApplyLimits(window);
        break;
      case QEvent::ContextMenu:
        // A right click lands on the header's viewport, which covers it all.
        // A notified click is taken here: passed on, the header would see it
        // again, and so might this filter. Qt calls an object's filters by
        // their place in its list, and one installed while the notice runs a
        // loop (a tooltip tool added while a header menu is open) moves this
        // filter a place down, where the same event would notify again.
        if (auto* header = qobject_cast<QHeaderView*>(widget->parentWidget()); header && header->viewport() == widget) {
          return NotifyHeaderClick(header);
        }
        break;
      default:
        break;
    }
    return false;
  }

private:
  // Lets the attached code fill in the size limits and then applies them to the widget. Negative
  // minimums count as 0, so (-5, 200) becomes (0, 200).
  void ApplyLimits(WindowHandle window) {
    runtime::ui::MINMAXINFO info;
    runtime::ui::DeliverMessage(window, runtime::ui::WM_GETMINMAXINFO, 0, runtime::ui::AddressParam(info));
    // Looked up only after the delivery, since the code that ran may have destroyed the widget.
    QWidget* widget = table_.Widget(window);
    if (widget == nullptr) return;
    widget->setMinimumSize(std::max(info.ptMinTrackSize[0], 0), std::max(info.ptMinTrackSize[1], 0));
    // Both sides must be positive: with (800, 0) the maximum set earlier stays in force.
    if (info.ptMaxTrackSize[0] > 0 && info.ptMaxTrackSize[1] > 0) {
      widget->setMaximumSize(info.ptMaxTrackSize[0], info.ptMaxTrackSize[1]);
    }
  }

  // True when the header's owner was notified.
  bool NotifyHeaderClick(QHeaderView* header) {
    // The header's parent view plays the owner. A view without a handle, or with no one attached
    // to the notice, gives false and the click goes on to Qt.
    QWidget* owner = header->parentWidget();
    const WindowHandle ownerHandle = table_.HandleOf(owner);
    if (ownerHandle == 0 || !Attached(ownerHandle, runtime::ui::WM_NOTIFY)) return false;
    // Register returns the header's existing handle or creates one, so the receiver can tell which
    // control was clicked. The struct lives on the stack and is valid only during the delivery.
    runtime::ui::NMHDR click{table_.Register(header), 0, runtime::ui::NM_RCLICK};
    runtime::ui::DeliverMessage(ownerHandle, runtime::ui::WM_NOTIFY, 0, runtime::ui::AddressParam(click));
    return true;
  }

  QtWindowTable& table_;
};

}  // namespace

QtWindowTable& QtWindowTable::Current() {
  // One table for each thread, built at first use, so the maps need no locking; a handle means
  // nothing in another thread's table.
  thread_local QtWindowTable table;
  return table;
}

QtWindowTable::QtWindowTable() : state_(std::make_unique<State>()) {
  state_->filter = std::make_unique<SubclassFilter>(*this);
}

// Defined here because the unique_ptr can delete State only where that type is complete.
QtWindowTable::~QtWindowTable() = default;

// Null gives 0 and a widget already known gives its old handle. Scroll areas, main windows and
// tree views also bring in their viewport, menus or header.
WindowHandle QtWindowTable::Register(QWidget* widget) {
  if (widget == nullptr) return 0;
  // Returning early also keeps the signals below from being connected twice, which would deliver
  // each message twice.
  if (const WindowHandle known = HandleOf(widget); known != 0) return known;
  const WindowHandle handle = ++state_->lastHandle;
  // The starting style follows from the kind of window: 0 for a top-level window, WS_CHILD for a
  // child, and WS_POPUP in place of either for popups and tooltips.
  uint32_t style = widget->isWindow() ? 0u : uint32_t{runtime::ui::WS_CHILD};
  if (widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip) style = runtime::ui::WS_POPUP;
  state_->windows[handle] = {widget, style};
  state_->byWidget[widget] = handle;
  // The address may come back for another widget once this one is gone.
  QObject::connect(widget, &QObject::destroyed, state_->filter.get(),
                   [state = state_.get()](QObject* gone) { state->byWidget.erase(gone); });

  widget->installEventFilter(state_->filter.get());
  // Without tracking, Qt reports mouse moves only while a button is held, and the hit test
  // messages would be missing the rest of the time.
  widget->setMouseTracking(true);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    area->viewport()->installEventFilter(state_->filter.get());
    area->viewport()->setMouseTracking(true);
    for (const int32_t bar : {runtime::ui::SB_HORZ, runtime::ui::SB_VERT}) {
      QScrollBar* scroll = BarOf(widget, bar);
      const uint32_t message = bar == runtime::ui::SB_HORZ ? runtime::ui::WM_HSCROLL : runtime::ui::WM_VSCROLL;
      // Qt emits this signal after it has moved the slider position but before the value follows,
      // so the action can still be undone here.
      QObject::connect(scroll, &QAbstractSlider::actionTriggered, state_->filter.get(),
                       [scroll, handle, message](int action) {
                         if (!Attached(handle, message)) return;
                         int64_t request = SB_ENDSCROLL;
                         switch (action) {
                           case QAbstractSlider::SliderSingleStepSub: request = SB_LINEUP; break;
                           case QAbstractSlider::SliderSingleStepAdd: request = SB_LINEDOWN; break;
                           case QAbstractSlider::SliderPageStepSub: request = SB_PAGEUP; break;
                           case QAbstractSlider::SliderPageStepAdd: request = SB_PAGEDOWN; break;
                           case QAbstractSlider::SliderToMinimum: request = SB_TOP; break;
                           case QAbstractSlider::SliderToMaximum: request = SB_BOTTOM; break;
                           case QAbstractSlider::SliderMove: request = SB_THUMBTRACK; break;
                           // Other actions send nothing, so the starting value of request is never
                           // delivered from here.
                           default: return;
                         }
                         // Read before the bar is put back, as this is where the action would have
                         // led. With value 10 and a step of 3 it is 13; the slider then returns to
                         // 10 and the message carries (13 << 16) | SB_LINEDOWN. A drag is left
                         // where the user has it.
                         const int track = scroll->sliderPosition();
                         // The platform's bar moves only as its window sets it.
                         if (request != SB_THUMBTRACK) scroll->setSliderPosition(scroll->value());
                         // The position goes in the upper half and the request in the lower, so
                         // only the low 16 bits of the position fit.
                         runtime::ui::DeliverMessage(handle, message,
                                                     (static_cast<int64_t>(track & 0xFFFF) << 16) | request, 0);
                       });
      // Letting go of the slider sends two messages in this order: the final position, then the
      // end of scrolling.
      QObject::connect(scroll, &QAbstractSlider::sliderReleased, state_->filter.get(), [scroll, handle, message] {
        if (!Attached(handle, message)) return;
        const int64_t position = static_cast<int64_t>(scroll->sliderPosition() & 0xFFFF) << 16;
        runtime::ui::DeliverMessage(handle, message, position | SB_THUMBPOSITION, 0);
        runtime::ui::DeliverMessage(handle, message, SB_ENDSCROLL, 0);
      });
    }
  }
  // Its menus report hovering from now on, whether read through GetMenu or not.
  if (auto* main = qobject_cast<QMainWindow*>(widget); main && main->menuWidget() != nullptr) {
    // QMainWindow::menuBar() creates a bar when there is none, so the check above keeps
    // registering from adding one.
    RegisterMenu(main->menuBar());
  }
  // A list or tree view's header is its first child window.
  if (auto* tree = qobject_cast<QTreeView*>(widget)) Register(tree->header());
  return handle;
}

// Registers the tree as a list in report view: no expand marks at the root, and LVS_REPORT added
// to the recorded style.
WindowHandle QtWindowTable::RegisterListView(QTreeWidget* listView) {
  const WindowHandle handle = Register(listView);
  if (handle == 0) return 0;
  listView->setRootIsDecorated(false);
  state_->windows[handle].Style |= runtime::ui::LVS_REPORT;
  return handle;
}

QWidget* QtWindowTable::Widget(WindowHandle window) const { return state_->Find(window); }

// Checks the mapping both ways: the address must be known and its handle must still lead to this
// same widget. That covers a widget in the middle of destruction; null gives 0 too.
WindowHandle QtWindowTable::HandleOf(const QWidget* widget) const {
  const auto it = state_->byWidget.find(widget);
  if (it == state_->byWidget.end() || state_->Find(it->second) != widget) return 0;
  return it->second;
}

// Takes a menu bar or a menu, and goes down into its submenus. A menu already known returns its
// handle at once, without its actions being walked again.
MenuHandle QtWindowTable::RegisterMenu(QWidget* menu) {
  if (menu == nullptr) return 0;
  // The comparison with the stored pointer makes sure the entry is for this menu and not for an
  // earlier one at the same address.
  if (const auto it = state_->byMenu.find(menu); it != state_->byMenu.end() && state_->menus[it->second] == menu) {
    return it->second;
  }
  const MenuHandle handle = ++state_->lastMenu;
  state_->menus[handle] = menu;
  state_->byMenu[menu] = handle;
  QObject::connect(menu, &QObject::destroyed, state_->filter.get(),
                   [state = state_.get()](QObject* gone) { state->byMenu.erase(gone); });

  // The window a menu belongs to: the one whose menu bar holds it.
  const auto ownerOf = [this](QWidget* m) -> WindowHandle {
    for (QWidget* w = m; w != nullptr; w = w->parentWidget()) {
      if (auto* main = qobject_cast<QMainWindow*>(w)) return HandleOf(main);
    }
    return 0;
  };
  if (auto* popup = qobject_cast<QMenu*>(menu)) {
    QObject::connect(popup, &QMenu::hovered, state_->filter.get(), [popup, handle, ownerOf](QAction* action) {
      const WindowHandle owner = ownerOf(popup);
      if (owner == 0 || !Attached(owner, runtime::ui::WM_MENUSELECT)) return;
      int64_t wParam = 0;
      // An entry that opens a submenu is reported by its position with MF_POPUP in the upper half,
      // so the third entry sends 2 there. Another entry is reported by the command number in its
      // data, for example 105, or 0 if the data is no number.
      if (QMenu::menuInAction(action) != nullptr) {
        const auto position = popup->actions().indexOf(action);
        wParam = (int64_t{runtime::ui::MF_POPUP} << 16) | (position & 0xFFFF);
      } else {
        wParam = action->data().toInt() & 0xFFFF;
      }
      runtime::ui::DeliverMessage(owner, runtime::ui::WM_MENUSELECT, wParam, handle);
    });
    // The menu loop: from the first menu of a bar shown to the last hidden.
    if (qobject_cast<QMenuBar*>(popup->parentWidget()) != nullptr) {
      QObject::connect(popup, &QMenu::aboutToShow, state_->filter.get(), [this, popup, ownerOf] {
        // Only the step from 0 to 1 enters the loop. If a second menu of the bar shows before the
        // first hides, the count goes 1, 2, 1 and no further message is sent until it reaches 0.
        if (state_->openMenus++ != 0) return;
        const WindowHandle owner = ownerOf(popup);
        if (owner != 0 && Attached(owner, runtime::ui::WM_ENTERMENULOOP)) {
          runtime::ui::DeliverMessage(owner, runtime::ui::WM_ENTERMENULOOP, 0, 0);
        }
      });
      QObject::connect(popup, &QMenu::aboutToHide, state_->filter.get(), [this, popup, ownerOf] {
        // A menu that was already open when it was registered hides without a counted show, so the
        // count is kept from going below zero.
        if (state_->openMenus == 0 || --state_->openMenus != 0) return;
        const WindowHandle owner = ownerOf(popup);
        if (owner != 0 && Attached(owner, runtime::ui::WM_EXITMENULOOP)) {
          runtime::ui::DeliverMessage(owner, runtime::ui::WM_EXITMENULOOP, 0, 0);
        }
      });
    }
  }
  // Its submenus hover too, and they are found by their handles.
  for (QAction* action : menu->actions()) {
    if (QMenu::menuInAction(action) != nullptr) RegisterMenu(QMenu::menuInAction(action));
  }
  return handle;
}

// Null for an unknown handle and for a menu that has been destroyed.
QWidget* QtWindowTable::Menu(MenuHandle menu) const {
  const auto it = state_->menus.find(menu);
  return it == state_->menus.end() ? nullptr : it->second.data();
}

namespace {

// ---- window handles

class QtWindowHandles : public runtime::ui::WindowHandles {
public:
  explicit QtWindowHandles(QtWindowTable& table, QtWindowTable::State& state) : table_(table), state_(state) {}

  uint32_t GetStyle(WindowHandle window) const override {
    const auto* entry = state_.FindEntry(window);
    return entry ? entry->Style : 0;
  }

  // Records all the bits given, but only a change of ES_NUMBER alters the widget, and only if that
  // is a line edit.
  bool SetStyle(WindowHandle window, uint32_t style) override {
    auto* entry = state_.FindEntry(window);
    if (entry == nullptr) return false;
    const bool wasNumber = (entry->Style & runtime::ui::ES_NUMBER) != 0;
    entry->Style = style;
    const bool isNumber = (style & runtime::ui::ES_NUMBER) != 0;
    if (auto* edit = qobject_cast<QLineEdit*>(entry->Widget.data()); edit && wasNumber != isNumber) {
      // setValidator does not delete the validator it replaces, so the old one is removed first.
      // The new pattern also accepts empty text, which lets the user clear the field.
      delete edit->validator();
      edit->setValidator(isNumber ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit) : nullptr);
    }
    return true;
  }

  // Acts on the topmost and not-topmost requests alone. Other positions and SWP_NOZORDER report
  // success and change nothing.
  bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, uint32_t flags) override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return false;
    if ((flags & runtime::ui::SWP_NOZORDER) != 0) return true;
    if (insertAfter != runtime::ui::HWND_TOPMOST && insertAfter != runtime::ui::HWND_NOTOPMOST) return true;
    // Staying on top is a property of a whole window, so a child's request is applied to the
    // top-level window around it.
    QWidget* top = widget->window();
    const bool wasVisible = top->isVisible();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, insertAfter == runtime::ui::HWND_TOPMOST);
    // Changing a window's flags hides it.
    if (wasVisible) top->show();
    return true;
  }

  // Skips ancestors that have no handle: an edit inside an unregistered panel reports the
  // registered form around the panel. A top-level window gives 0.
  WindowHandle GetParent(WindowHandle window) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr || widget->isWindow()) return 0;
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (const WindowHandle handle = table_.HandleOf(up); handle != 0) return handle;
    }
    return 0;
  }

  bool SetParent(WindowHandle child, WindowHandle parent) override {
    QWidget* widget = state_.Find(child);
    if (widget == nullptr) return false;
    if (parent == 0) {
      // Parent 0 turns the widget into a top-level window.
      widget->setParent(nullptr, Qt::Window);
      return true;
    }
    QWidget* newParent = state_.Find(parent);
    if (newParent == nullptr) return false;
    // Starts at the new parent itself, so making a widget its own parent is refused as well.
    for (QWidget* up = newParent; up != nullptr; up = up->parentWidget()) {
      if (up == widget) return false;  // never its own ancestor
    }
    // QWidget::setParent hides the widget, so its visibility is noted here and restored
    // afterwards.
    const bool wasVisible = widget->isVisible();
    widget->setParent(newParent, Qt::Widget);
    if (wasVisible) widget->show();
    return true;
  }

  // Handles WM_SETREDRAW by switching the widget's painting off or on. Other messages have no
  // effect here and, like this one, return 0.
  int64_t SendMessage(WindowHandle window, uint32_t message, int64_t wParam, int64_t /*lParam*/) override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return 0;
    if (message == runtime::ui::WM_SETREDRAW) {
      widget->setUpdatesEnabled(wParam != 0);
      if (wParam != 0) widget->update();
    }
    return 0;
  }

  std::optional<runtime::ui::ComboBoxParts> GetComboBoxInfo(WindowHandle comboBox) const override {
    auto* combo = qobject_cast<QComboBox*>(state_.Find(comboBox));
    if (combo == nullptr) return std::nullopt;
    // Only an editable combo box has a line edit; otherwise that part is 0. The parts get their
    // handles on this first request.
    return runtime::ui::ComboBoxParts{combo->lineEdit() ? table_.Register(combo->lineEdit()) : 0,
                                      table_.Register(combo->view())};
  }

private:
  QtWindowTable& table_;
  QtWindowTable::State& state_;
};

// ---- window frames

class QtWindowFrames : public runtime::ui::WindowFrames {
public:
  explicit QtWindowFrames(QtWindowTable& table, QtWindowTable::State& state) : table_(table), state_(state) {}

  std::optional<Rect> GetWindowRect(WindowHandle window) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return std::nullopt;
    // A top-level window is measured with its frame and title bar; a child is its own area moved
    // to screen coordinates.
    if (widget->isWindow()) return ToRect(widget->frameGeometry());
    return ToRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
  }

  std::optional<Rect> GetClientRect(WindowHandle window) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return std::nullopt;
    // For a scroll area this is the viewport, so the scroll bars are not counted. The two
    // conversions below use the same widget, which keeps their origin in step with this rectangle.
    const QSize size = ClientWidget(widget)->size();
    return Rect{0, 0, size.width(), size.height()};
  }

  std::optional<Point> ScreenToClient(WindowHandle window, Point screen) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return std::nullopt;
    const QPoint local = ClientWidget(widget)->mapFromGlobal(QPoint(screen.x, screen.y));
    return Point{local.x(), local.y()};
  }

  std::optional<Point> ClientToScreen(WindowHandle window, Point client) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return std::nullopt;
    const QPoint global = ClientWidget(widget)->mapToGlobal(QPoint(client.x, client.y));
    return Point{global.x(), global.y()};
  }

  // Looks at direct children only, in Qt's order, and passes over those without a handle. For a
  // registered tree view this is how its header is found.
  WindowHandle FirstChild(WindowHandle window) const override {
    QWidget* widget = state_.Find(window);
    if (widget == nullptr) return 0;
    for (QObject* child : widget->children()) {
      if (auto* childWidget = qobject_cast<QWidget*>(child)) {
        if (const WindowHandle handle = table_.HandleOf(childWidget); handle != 0) return handle;
      }
    }
    return 0;
  }

  // Fills only the fields the mask asks for. Qt's maximum is the last position, while nMax here is
  // the last unit of the content, so a Qt maximum of 90 with a page of 10 is reported as 90 + 9 =
  // 99.
  bool GetScrollInfo(WindowHandle window, int32_t bar, runtime::ui::SCROLLINFO& info) const override {
    QScrollBar* scroll = BarOf(state_.Find(window), bar);
    if (scroll == nullptr) return false;
    const int page = scroll->pageStep();
    if (info.fMask & runtime::ui::SIF_RANGE) {
      info.nMin = scroll->minimum();
      info.nMax = scroll->maximum() + std::max(page - 1, 0);
    }
    if (info.fMask & runtime::ui::SIF_PAGE) info.nPage = static_cast<uint32_t>(page);
    if (info.fMask & runtime::ui::SIF_POS) info.nPos = scroll->value();
    if (info.fMask & runtime::ui::SIF_TRACKPOS) info.nTrackPos = scroll->sliderPosition();
    return true;
  }

  // The reverse of GetScrollInfo: fields not in the mask keep the bar's present values. It returns
  // the position actually set, or 0 if there is no such bar.
  int32_t SetScrollInfo(WindowHandle window, int32_t bar, const runtime::ui::SCROLLINFO& info,
                        bool redraw) override {
    QScrollBar* scroll = BarOf(state_.Find(window), bar);
    if (scroll == nullptr) return 0;
    // In the platform's terms first, then as Qt's range of positions.
    int32_t nMin = scroll->minimum();
    int32_t nMax = scroll->maximum() + std::max(scroll->pageStep() - 1, 0);
    int64_t page = scroll->pageStep();
    int32_t position = scroll->value();
    if (info.fMask & runtime::ui::SIF_RANGE) {
      nMin = info.nMin;
      nMax = info.nMax;
    }
    if (info.fMask & runtime::ui::SIF_PAGE) page = info.nPage;
    if (info.fMask & runtime::ui::SIF_POS) position = info.nPos;
    // Worked in 64 bits because nMax - nMin + 1 can exceed 32. For 0 to 99 with page 10 the span
    // is 100 and the last position 99 - 9 = 90, so a request for 95 ends at 90. If nMax is below
    // nMin the span is 0 and only nMin is left.
    const int64_t span = std::max<int64_t>(int64_t{nMax} - nMin + 1, 0);
    page = std::clamp<int64_t>(page, 0, span);
    const int64_t last = std::max<int64_t>(nMin, int64_t{nMax} - std::max<int64_t>(page - 1, 0));
    position = static_cast<int32_t>(std::clamp<int64_t>(position, nMin, last));
    const QSignalBlocker quiet(scroll);  // setting the bar is no user action
    // The range has to come before the value, because QScrollBar limits a value to the range in
    // force at that moment.
    scroll->setRange(nMin, static_cast<int>(last));
    scroll->setPageStep(static_cast<int>(page));
    scroll->setValue(position);
    if (redraw) scroll->update();
    return position;
  }

  bool ShowScrollBar(WindowHandle window, int32_t bar, bool show) override {
    auto* area = qobject_cast<QAbstractScrollArea*>(state_.Find(window));
    // Requires one particular bar; a value that names neither gives false.
    if (area == nullptr || BarOf(area, bar) == nullptr) return false;
    const Qt::ScrollBarPolicy policy = show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (bar == runtime::ui::SB_HORZ) area->setHorizontalScrollBarPolicy(policy);
    else area->setVerticalScrollBarPolicy(policy);
    return true;
  }

  bool EnableScrollBar(WindowHandle window, int32_t bar, uint32_t arrows) override {
    QScrollBar* scroll = BarOf(state_.Find(window), bar);
    if (scroll == nullptr) return false;
    // The bar is enabled or disabled as a whole: values other than ESB_DISABLE_BOTH enable it.
    scroll->setEnabled(arrows != runtime::ui::ESB_DISABLE_BOTH);
    return true;
  }

  MenuHandle GetMenu(WindowHandle window) const override {
    auto* main = qobject_cast<QMainWindow*>(state_.Find(window));
    // Tests menuWidget() first because menuBar() would create a bar for a window that has none.
    if (main == nullptr || main->menuWidget() == nullptr) return 0;
    return table_.RegisterMenu(main->menuBar());
  }

  // Returns the text as Qt keeps it, then a tab and the shortcut if there is one. With "Save",
  // Ctrl+S and a buffer of 5 the result is "Save", one place being kept for the terminator. A
  // missing item, a separator or a buffer of 0 gives an empty string.
  std::string GetMenuString(MenuHandle menu, int32_t item, uint32_t flags, int32_t bufferSize) const override {
    const QAction* action = (flags & runtime::ui::MF_BYPOSITION) != 0 ? AtPosition(menu, item) : ByCommand(menu, item, 0);
    if (action == nullptr || action->isSeparator() || bufferSize <= 0) return {};
    QString text = action->text();
    if (!action->shortcut().isEmpty()) text += QLatin1Char('\t') + action->shortcut().toString();
    // At most bufferSize - 1 characters, as the platform's buffer holds.
    return text.left(bufferSize - 1).toStdString();
  }

private:
  const QAction* AtPosition(MenuHandle menu, int32_t position) const {
    QWidget* widget = table_.Menu(menu);
    if (widget == nullptr || position < 0 || position >= widget->actions().size()) return nullptr;
    return widget->actions().at(position);
  }

  // Searches this menu's own items before any submenu, so the nearer item wins when an id occurs
  // twice. An item whose data is no number counts as id 0. The depth limit ends the search should
  // a menu contain itself.
  const QAction* ByCommand(MenuHandle menu, int32_t id, int depth) const {
    QWidget* widget = table_.Menu(menu);
    if (widget == nullptr || depth > 16) return nullptr;
    for (QAction* action : widget->actions()) {
      if (QMenu::menuInAction(action) == nullptr && !action->isSeparator() && action->data().toInt() == id) return action;
    }
    for (QAction* action : widget->actions()) {
      if (QMenu::menuInAction(action) == nullptr) continue;
      // Registering on the way down gives submenus added after their parent was registered a
      // handle too, which the recursion needs.
      if (const QAction* found = ByCommand(table_.RegisterMenu(QMenu::menuInAction(action)), id, depth + 1)) return found;
    }
    return nullptr;
  }

  QtWindowTable& table_;
  QtWindowTable::State& state_;
};

}  // namespace

// The object returned here, like the one below, keeps references to this table and its State and
// must not outlive them.
std::unique_ptr<runtime::ui::WindowHandles> QtWindowTable::NewWindowHandles() {
  return std::make_unique<QtWindowHandles>(*this, *state_);
}

std::unique_ptr<runtime::ui::WindowFrames> QtWindowTable::NewWindowFrames() {
  return std::make_unique<QtWindowFrames>(*this, *state_);
}

}  // namespace runtime_qt
