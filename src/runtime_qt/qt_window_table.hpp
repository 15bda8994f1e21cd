// The window table of a program on Qt Widgets: its widgets known by 32-bit
// handles, so that the helpers that work on windows by handle (window_handles,
// window_frames, subclass) work on real widgets.
//
//   runtime_qt::QtWindowTable& table = runtime_qt::QtWindowTable::Current();
//   const runtime::ui::WindowHandle hwnd = table.Register(&mainWindow);
//   limits.Attach(hwnd);  // a CWindowMinMax now keeps the real window's size
//
// Widgets are held through guarded pointers: the handle of a destroyed widget
// names no window, and every call on it gets the neutral answer of the
// in-memory table (0, nothing or false). A widget registered twice keeps its
// handle. Registering a scroll area covers its viewport; a combo box's edit
// field and list get handles when asked for (GetComboBoxInfo); a main
// window's menu bar and its menus get menu handles when the window is
// registered (menus added later, when read through GetMenu).
//
// What the window handles and frames are on Qt:
//   style word       kept per handle (WS_CHILD for a child widget at first);
//                    ES_NUMBER on a line edit admits digits only;
//   SetWindowPos     HWND_TOPMOST and HWND_NOTOPMOST set the window's
//                    stays-on-top hint; SWP_FRAMECHANGED needs no work;
//   parent           the nearest registered ancestor widget;
//   WM_SETREDRAW     the widget's updates on or off;
//   rectangles       global pixels; the client area of a scroll area is its
//                    viewport, of a main window its central widget;
//   first child      the first registered child widget (a list view's header);
//   scroll bars      a scroll area's own bars, in the platform's terms (nMax
//                    is the last position plus the page less one);
//   menus            a main window's menu bar; a command's id is its action's
//                    data (an int); its text keeps "&" and the shortcut after
//                    a tab.
//
// Subclassing (runtime/subclass.hpp) on Qt: events of registered widgets
// become messages for the objects attached to them. This list is fixed; no
// other message is ever delivered on Qt:
//   mouse move over the widget  WM_NCHITTEST, the screen point packed in
//                               lParam (x low word, y high word);
//   resize of the widget        WM_GETMINMAXINFO; the tracking sizes the
//                               objects write become the widget's limits;
//   menu item hovered           WM_MENUSELECT: wParam's low word the command
//                               id, or the position with MF_POPUP in the high
//                               word for a submenu; lParam the menu handle;
//   menu bar menus shown/hidden WM_ENTERMENULOOP / WM_EXITMENULOOP;
//   scroll bar action           WM_HSCROLL / WM_VSCROLL with the request code
//                               (SB_LINEUP ... SB_ENDSCROLL) in wParam's low
//                               word and the thumb position in its high word;
//                               the bar moves only as the objects set it;
//   header context menu         WM_NOTIFY with NM_RCLICK to the widget the
//                               header belongs to; the request is taken
//                               then, and goes no further.
// Messages are delivered only while an object is attached to them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "runtime/window_frames.hpp"
#include "runtime/window_handles.hpp"

class QTreeWidget;
class QWidget;

namespace runtime_qt {

class QtWindowTable {
public:
  // The calling thread's table (made on first use).
  static QtWindowTable& Current();

  QtWindowTable();
  ~QtWindowTable();
  QtWindowTable(const QtWindowTable&) = delete;
  QtWindowTable& operator=(const QtWindowTable&) = delete;

  // The widget's handle, made on its first registration.
  runtime::ui::WindowHandle Register(QWidget* widget);
  // A tree widget as a list view in report view: the LVS_REPORT style, no
  // root decoration; its header gets its handle too.
  runtime::ui::WindowHandle RegisterListView(QTreeWidget* listView);
  // The widget of a handle; nullptr for none or a destroyed widget.
  QWidget* Widget(runtime::ui::WindowHandle window) const;
  // The handle of a registered widget; 0 when it has none.
  runtime::ui::WindowHandle HandleOf(const QWidget* widget) const;
  // A menu's (or menu bar's) handle, made on first use, and back.
  runtime::ui::MenuHandle RegisterMenu(QWidget* menu);
  QWidget* Menu(runtime::ui::MenuHandle menu) const;

  // The table's two faces, as the thread's window handles and frames.
  std::unique_ptr<runtime::ui::WindowHandles> NewWindowHandles();
  std::unique_ptr<runtime::ui::WindowFrames> NewWindowFrames();

  struct State;

private:
  std::unique_ptr<State> state_;
};

}  // namespace runtime_qt
