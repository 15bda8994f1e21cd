/*
 * Checks the table of Qt widgets from both sides, with real widgets on an installed Qt platform.
 * Calls made by handle must read or change the widget behind it, and a handle with no fitting
 * widget must give the neutral answer. In the other direction, Qt events that the tests send or
 * provoke must arrive as messages at a Recorder attached to the handle. The Recorder notes each
 * message, lets the window's own handling run and then calls a test's hook, which may read or fill
 * the record behind lParam. Widgets are registered before anything is attached, since attaching
 * goes by handle.
 */
#include "runtime_qt/qt_window_table.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/subclass.hpp"
#include "runtime/tree_view.hpp"
#include "runtime_qt/qt_platform.hpp"
#include "runtime_qt/qt_test_support.hpp"

namespace runtime_qt {
namespace {

using namespace runtime::ui;

// Records the messages it sees and passes them on.
class Recorder : public ISubclass {
public:
  // Attachments refer to this object by pointer, so they must end before it does. The tests
  // declare a Recorder after its widget, so it is destroyed first and detaches while the widget
  // still exists.
  ~Recorder() override { DetachAll(this); }
  int32_t MsgResponse() const override { return emrConsume; }
  void MsgResponse(int32_t) override {}
  // The message is noted before the old procedure runs and its answer after, so seen[i] and
  // answers[i] belong together as long as no message arrives while another is being handled.
  int64_t WindowProc(WindowHandle hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override {
    seen.push_back({iMsg, wParam, lParam});
    const int64_t answer = CallOldWindowProc(hwnd, iMsg, wParam, lParam);
    // Running last lets the hook have the final word: tracking sizes it writes into a MINMAXINFO
    // cannot be overwritten by the window's own handling.
    if (onMessage) onMessage(iMsg, lParam);  // after the window's own handling
    answers.push_back(answer);
    return answer;
  }
  // Only the numbers are kept. Where lParam is the address of a record, the record has to be read
  // in onMessage, while the message is still being handled.
  struct Seen {
    uint32_t message;
    int64_t wParam;
    int64_t lParam;
  };
  std::vector<Seen> seen;
  std::vector<int64_t> answers;
  std::function<void(uint32_t, int64_t)> onMessage;
};

class QtWindowTableTest : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared, so the platform must stay first: the
  // references below are bound once, to whatever tables are current at that moment.
  std::unique_ptr<QtPlatform> platform = InstallQtPlatform();
  QtWindowTable& table = QtWindowTable::Current();
  WindowHandles& handles = CurrentWindowHandles();
  WindowFrames& frames = CurrentWindowFrames();
};

TEST_F(QtWindowTableTest, HandlesNameRegisteredWidgetsUntilTheyAreDestroyed) {
  auto form = std::make_unique<QWidget>();
  auto* edit = new QLineEdit(form.get());
  const WindowHandle hForm = table.Register(form.get());
  const WindowHandle hEdit = table.Register(edit);
  EXPECT_EQ(table.Register(edit), hEdit) << "one handle a widget";
  EXPECT_NE(hForm, hEdit);
  EXPECT_EQ(handles.GetParent(hEdit), hForm);
  EXPECT_EQ(handles.GetParent(hForm), 0);
  EXPECT_EQ(handles.GetStyle(hEdit), uint32_t{WS_CHILD});

  // The digits-only rule acts on typed keys one by one: of a, 1, b and 2 the two letters are
  // refused, which leaves "12".
  EXPECT_TRUE(handles.SetStyle(hEdit, WS_CHILD | ES_NUMBER));
  edit->setFocus();
  QTest::keyClicks(edit, "a1b2");
  EXPECT_EQ(edit->text(), "12") << "numbers only";

  EXPECT_TRUE(handles.SendMessage(hForm, WM_SETREDRAW, 0, 0) == 0);
  EXPECT_FALSE(form->updatesEnabled());
  handles.SendMessage(hForm, WM_SETREDRAW, 1, 0);
  EXPECT_TRUE(form->updatesEnabled());

  // The edit field is a child of the form at this point, so making it the form's parent would
  // close a circle; the call must refuse and leave both as they were.
  EXPECT_FALSE(handles.SetParent(hForm, hEdit)) << "never its own ancestor";
  // Parent 0 turns the edit field into a top-level window that the form no longer owns. It has to
  // go back under the form before the reset below, or it would outlive the form and hEdit would
  // still name a widget.
  EXPECT_TRUE(handles.SetParent(hEdit, 0));
  EXPECT_TRUE(edit->isWindow());
  EXPECT_TRUE(handles.SetParent(hEdit, hForm));
  EXPECT_EQ(edit->parentWidget(), form.get());

  // Deleting the form deletes its child too, so one reset leaves two stale handles. The loop adds
  // 0 and a number the table never gave to this test, and expects the same answers for all four.
  form.reset();
  // A destroyed widget's handle names no window: the neutral answers.
  for (const WindowHandle gone : {hForm, hEdit, WindowHandle{0}, WindowHandle{0x7777}}) {
    EXPECT_EQ(table.Widget(gone), nullptr);
    EXPECT_EQ(handles.GetStyle(gone), 0u);
    EXPECT_FALSE(handles.SetStyle(gone, WS_CHILD));
    EXPECT_FALSE(handles.SetWindowPos(gone, HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(handles.GetParent(gone), 0);
    EXPECT_EQ(handles.SendMessage(gone, WM_SETREDRAW, 0, 0), 0);
    EXPECT_EQ(handles.GetComboBoxInfo(gone), std::nullopt);
    EXPECT_EQ(frames.GetWindowRect(gone), std::nullopt);
    EXPECT_EQ(frames.FirstChild(gone), 0);
    SCROLLINFO info{.fMask = SIF_ALL};
    EXPECT_FALSE(frames.GetScrollInfo(gone, SB_VERT, info));
    EXPECT_EQ(frames.GetMenu(gone), 0);
  }
}

// A live handle of the wrong class must be told apart by the widget's type, not by whether the
// handle is known. The header's item count answers -1 here, so that it differs from a header with
// 0 items.
TEST_F(QtWindowTableTest, AWidgetOfAnotherClassGetsTheNeutralAnswers) {
  QLineEdit edit;
  const WindowHandle hEdit = table.Register(&edit);
  int32_t subItem = 7;
  uint32_t flags = 0;
  EXPECT_EQ(CurrentListViews().GetHeader(hEdit), 0);
  EXPECT_EQ(CurrentListViews().GetColumnWidth(hEdit, 0), 0);
  EXPECT_EQ(CurrentListViews().GetItemText(hEdit, 0, 0, 260), std::nullopt);
  EXPECT_EQ(CurrentListViews().SubItemHitTest(hEdit, {1, 1}, subItem), 0);
  EXPECT_EQ(CurrentListViews().HeaderItemCount(hEdit), -1);
  EXPECT_EQ(CurrentTreeViews().GetNextItem(hEdit, 0, TVGN_ROOT), 0);
  EXPECT_EQ(CurrentTreeViews().HitTest(hEdit, {1, 1}, flags), 0);
  EXPECT_EQ(handles.GetComboBoxInfo(hEdit), std::nullopt);
  SCROLLINFO info{.fMask = SIF_ALL};
  EXPECT_FALSE(frames.GetScrollInfo(hEdit, SB_VERT, info));
  EXPECT_EQ(frames.GetMenu(hEdit), 0);
}

TEST_F(QtWindowTableTest, AnObjectReleasedWhileAttachedGetsNoMoreMessages) {
  QWidget form;
  form.resize(200, 150);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const WindowHandle hForm = table.Register(&form);
  // Held by pointer so that the test can destroy it while both attachments are still in place.
  auto tips = std::make_unique<Recorder>();
  AttachMessage(tips.get(), hForm, WM_NCHITTEST);
  AttachMessage(tips.get(), hForm, WM_GETMINMAXINFO);
  QTest::mouseMove(&form, QPoint(10, 10));
  EXPECT_EQ(tips->seen.size(), 1u);
  tips.reset();  // detaches itself on the way out
  EXPECT_EQ(AttachedCount(hForm, WM_NCHITTEST), 0);
  QTest::mouseMove(&form, QPoint(20, 20));
  // The new size is below the old 200 x 150 in both directions, so a minimum still applied for the
  // released object could show in the final size.
  form.resize(120, 100);
  EXPECT_EQ(form.size(), QSize(120, 100)) << "no limits from a released object";
}

TEST_F(QtWindowTableTest, TopmostAndComboBoxParts) {
  QWidget form;
  auto* editable = new QComboBox(&form);
  editable->setEditable(true);
  auto* dropDown = new QComboBox(&form);
  const WindowHandle hForm = table.Register(&form);
  // The two flags leave position and size out of the call, so only the stacking order is asked for
  // and the missing coordinates don't matter.
  EXPECT_TRUE(handles.SetWindowPos(hForm, HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(handles.SetWindowPos(hForm, HWND_NOTOPMOST, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // The parts were never registered by the test: asking for the info makes their handles, and
  // Widget must lead from these back to the combo box's own edit field and list.
  const auto parts = handles.GetComboBoxInfo(table.Register(editable));
  ASSERT_TRUE(parts);
  EXPECT_EQ(table.Widget(parts->Edit), editable->lineEdit());
  EXPECT_EQ(table.Widget(parts->List), editable->view());
  const auto listOnly = handles.GetComboBoxInfo(table.Register(dropDown));
  ASSERT_TRUE(listOnly);
  EXPECT_EQ(listOnly->Edit, 0) << "a drop-down list has no edit field";
  EXPECT_EQ(handles.GetComboBoxInfo(hForm), std::nullopt) << "no combo box";
}

TEST_F(QtWindowTableTest, RectanglesAreGlobalPixelsAndAScrollAreasClientIsItsViewport) {
  QTreeWidget list;
  list.setColumnCount(2);
  list.setGeometry(100, 80, 300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const WindowHandle hList = table.Register(&list);
  // Registering the list alone was enough to give its header a handle, without RegisterListView.
  EXPECT_EQ(table.Widget(frames.FirstChild(hList)), list.header()) << "the header is the first child";
  const auto client = frames.GetClientRect(hList);
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, (Rect{0, 0, list.viewport()->width(), list.viewport()->height()}));
  // The header lies above the viewport, so the client origin is not the widget's own top left
  // corner. Client point (5, 6) must land 5 right of and 6 below the viewport's corner, and the
  // way back must undo exactly that.
  const QPoint origin = list.viewport()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(frames.ClientToScreen(hList, {5, 6}), (Point{origin.x() + 5, origin.y() + 6}));
  EXPECT_EQ(frames.ScreenToClient(hList, {origin.x() + 5, origin.y() + 6}), (Point{5, 6}));
}

// SetScrollInfo keeps page and position within the range the platform's way;
// both tables answer the same.
TEST_F(QtWindowTableTest, ScrollInfoMatchesTheInMemoryTable) {
  struct Case {
    const char* name;
    // In order: size in bytes, mask, nMin, nMax, nPage, nPos, nTrackPos. Values that the mask does
    // not name are ignored, and the bar keeps its earlier ones.
    SCROLLINFO set;
    int32_t position;  // what SetScrollInfo answers
    // What GetScrollInfo must read back after the call.
    int32_t nMax, nPage, nPos;
  };
  // The cases build on each other, so their order matters. The last position is nMax - nPage + 1:
  // with 0 to 99 and a page of 10 it is 90, so 95 becomes 90. A page of 500 is cut to the whole
  // range, 100, which leaves 0 as the only position and turns 30 into 0. The last case names no
  // position and keeps that 0.
  const Case cases[] = {
      {"range, page and position", {28, SIF_ALL, 0, 99, 10, 50, 0}, 50, 99, 10, 50},
      {"position past the last page", {28, SIF_POS, 0, 0, 0, 95, 0}, 90, 99, 10, 90},
      {"position below the range", {28, SIF_POS, 0, 0, 0, -4, 0}, 0, 99, 10, 0},
      {"page larger than the range", {28, SIF_PAGE | SIF_POS, 0, 0, 500, 30, 0}, 0, 99, 100, 0},
      {"a new range keeps the position in it", {28, SIF_RANGE | SIF_PAGE, 0, 20, 5, 0, 0}, 0, 20, 5, 0},
  };
  QScrollArea area;
  area.resize(200, 200);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const WindowHandle hQt = table.Register(&area);
  InMemoryWindowFrames memory;
  const WindowHandle hMemory = 0x100;
  memory.Place(hMemory, {0, 0, 200, 200});
  for (const Case& c : cases) {
    // Both tables take each case before the next one starts, so they go through the same states
    // and a difference shows at the case that causes it.
    for (WindowFrames* which : {static_cast<WindowFrames*>(&memory), &frames}) {
      const WindowHandle h = which == &frames ? hQt : hMemory;
      const char* side = which == &frames ? "Qt" : "in memory";
      EXPECT_EQ(which->SetScrollInfo(h, SB_VERT, c.set, true), c.position) << c.name << ", " << side;
      SCROLLINFO got{.fMask = SIF_ALL};
      ASSERT_TRUE(which->GetScrollInfo(h, SB_VERT, got));
      EXPECT_EQ(got.nMax, c.nMax) << c.name << ", " << side;
      EXPECT_EQ(got.nPage, static_cast<uint32_t>(c.nPage)) << c.name << ", " << side;
      EXPECT_EQ(got.nPos, c.nPos) << c.name << ", " << side;
    }
  }
  EXPECT_TRUE(frames.ShowScrollBar(hQt, SB_HORZ, false));
  EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(frames.EnableScrollBar(hQt, SB_VERT, ESB_DISABLE_BOTH));
  EXPECT_FALSE(area.verticalScrollBar()->isEnabled());
  SCROLLINFO bad{.fMask = SIF_ALL};
  // Bar 2 is neither SB_HORZ (0) nor SB_VERT (1), so even a scroll area has nothing to report for
  // it.
  EXPECT_FALSE(frames.GetScrollInfo(hQt, 2, bad)) << "no such bar";
}

// A main window with File (Open, a separator, Recent > One) and Help (About).
struct MenuForm {
  // Only the commands carry data, which serves as their id; the separator and the submenus have
  // none and are reached by position. The separator counts as a position, so in File, Open is 0
  // and Recent is 2.
  MenuForm() {
    QMenu* file = window.menuBar()->addMenu("&File");
    open = file->addAction("&Open");
    open->setData(101);
    open->setShortcut(QKeySequence("Ctrl+O"));
    file->addSeparator();
    recent = file->addMenu("&Recent");
    recent->addAction("One")->setData(201);
    QMenu* help = window.menuBar()->addMenu("&Help");
    help->addAction("&About")->setData(301);
    // The local variable hides the member of the same name, hence the explicit this.
    this->file = file;
  }
  QMainWindow window;
  QMenu* file = nullptr;
  QMenu* recent = nullptr;
  QAction* open = nullptr;
};

TEST_F(QtWindowTableTest, MenuBarsAreReadByPositionAndByCommand) {
  MenuForm form;
  // Registering the main window is what gives its menu bar a handle; GetMenu then returns it.
  const MenuHandle bar = frames.GetMenu(table.Register(&form.window));
  ASSERT_NE(bar, 0);
  const MenuHandle file = table.RegisterMenu(form.file);
  struct Case {
    MenuHandle menu;
    int32_t item;
    uint32_t flags;
    int32_t buffer;
    std::string text;
  };
  // A position past the end, a separator and an unknown command all give an empty text. The buffer
  // size counts the closing null, as on the platform, so 4 leaves room for three characters:
  // "&Open" with its shortcut is cut to "&Op".
  const Case cases[] = {
      {bar, 0, MF_BYPOSITION, 260, "&File"},
      {bar, 1, MF_BYPOSITION, 260, "&Help"},
      {bar, 2, MF_BYPOSITION, 260, ""},
      {file, 0, MF_BYPOSITION, 260, "&Open\tCtrl+O"},
      {file, 1, MF_BYPOSITION, 260, ""},  // the separator
      {file, 2, MF_BYPOSITION, 260, "&Recent"},
      {bar, 201, MF_BYCOMMAND, 260, "One"},  // found in a submenu's submenu
      {bar, 301, MF_BYCOMMAND, 260, "&About"},
      {bar, 999, MF_BYCOMMAND, 260, ""},
      {file, 101, MF_BYCOMMAND, 4, "&Op"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frames.GetMenuString(c.menu, c.item, c.flags, c.buffer), c.text) << c.item;
  }
  // MenuForm sets no central widget, so the File menu is what gets registered here: a widget that
  // is no main window and therefore has no menu bar to return.
  EXPECT_EQ(frames.GetMenu(table.Register(form.window.centralWidget() ? form.window.centralWidget() : form.file)), 0);
}

TEST_F(QtWindowTableTest, MouseMovesBecomeHitTestsAnsweredHTCLIENTOverTheClientArea) {
  QWidget form;
  form.resize(200, 150);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const WindowHandle hForm = table.Register(&form);
  Recorder tips;
  QTest::mouseMove(&form, QPoint(20, 30));
  EXPECT_TRUE(tips.seen.empty()) << "nothing delivered before an object is attached";
  AttachMessage(&tips, hForm, WM_NCHITTEST);
  QTest::mouseMove(&form, QPoint(40, 50));
  ASSERT_EQ(tips.seen.size(), 1u);
  const QPoint global = form.mapToGlobal(QPoint(40, 50));
  EXPECT_EQ(tips.seen[0].message, uint32_t{WM_NCHITTEST});
  // The message carries the screen point, not the point (40, 50) within the form, so the expected
  // value is mapped to global pixels first.
  EXPECT_EQ(tips.seen[0].lParam, PointParam(global.x(), global.y()));
  EXPECT_EQ(tips.answers[0], HTCLIENT);
  // Outside the client area the window's own procedure answers HTNOWHERE.
  EXPECT_EQ(DeliverMessage(hForm, WM_NCHITTEST, 0, PointParam(global.x() + 500, global.y())), HTNOWHERE);

  DetachMessage(&tips, hForm, WM_NCHITTEST);
  QTest::mouseMove(&form, QPoint(60, 70));
  // DeliverMessage passed through the attached Recorder as well and made the second entry; the
  // move after detaching must not add a third.
  EXPECT_EQ(tips.seen.size(), 2u) << "the direct delivery above only";
}

TEST_F(QtWindowTableTest, ResizesAskForTheTrackingSizesAndApplyThem) {
  QWidget form;
  form.resize(400, 300);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const WindowHandle hForm = table.Register(&form);
  Recorder limits;
  // Index 0 is the width and 1 the height. The hook fills only the minimum, and the table must
  // carry it over to the widget.
  limits.onMessage = [](uint32_t message, int64_t lParam) {
    if (message != WM_GETMINMAXINFO) return;
    auto* info = RecordAt<MINMAXINFO>(lParam);
    info->ptMinTrackSize[0] = 250;
    info->ptMinTrackSize[1] = 180;
  };
  AttachMessage(&limits, hForm, WM_GETMINMAXINFO);
  // Asking for 100 x 100 triggers the message; the minimum of 250 x 180 that comes back is larger,
  // so Qt enlarges the form to it at once.
  form.resize(100, 100);
  EXPECT_EQ(form.minimumSize(), QSize(250, 180));
  EXPECT_EQ(form.size(), QSize(250, 180)) << "held at the minimum";
}

TEST_F(QtWindowTableTest, ScrollActionsBecomeScrollMessagesAndTheBarWaitsForTheWindow) {
  QScrollArea area;
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const WindowHandle hArea = table.Register(&area);
  SCROLLINFO range{28, SIF_ALL, 0, 99, 10, 20, 0};
  frames.SetScrollInfo(hArea, SB_VERT, range, true);
  Recorder bars;
  // Attached only after range and position are set, so the count below covers the three actions
  // alone.
  AttachMessage(&bars, hArea, WM_VSCROLL);
  QScrollBar* bar = area.verticalScrollBar();
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_EQ(bars.seen.size(), 3u);
  // The high word holds the thumb position, so the request code has to be masked out before
  // comparing.
  EXPECT_EQ(bars.seen[0].wParam & 0xFFFF, 1) << "SB_LINEDOWN";
  EXPECT_EQ(bars.seen[1].wParam & 0xFFFF, 2) << "SB_PAGEUP";
  EXPECT_EQ(bars.seen[2].wParam & 0xFFFF, 7) << "SB_BOTTOM";
  // The Recorder never calls SetScrollInfo, so the position stays at the 20 set above although
  // three actions asked for a move.
  EXPECT_EQ(bar->value(), 20) << "the bar moves only as the window sets it";
}

TEST_F(QtWindowTableTest, AHeadersContextMenuNotifiesItsListViewWithNmRclick) {
  QTreeWidget list;
  list.setHeaderLabels({"Name", "Size"});
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const WindowHandle hList = table.Register(&list);
  WindowHandle from = 0;
  int32_t code = 0;
  int notices = 0;
  Recorder notes;
  notes.onMessage = [&](uint32_t message, int64_t lParam) {
    if (message != WM_NOTIFY) return;
    from = RecordAt<NMHDR>(lParam)->hwndFrom;
    code = RecordAt<NMHDR>(lParam)->code;
    ++notices;
  };
  AttachMessage(&notes, hList, WM_NOTIFY);
  // The request goes to the header's viewport, because that is the widget which receives mouse and
  // context menu events in a scroll area, yet the notice must name the header itself as its
  // sender.
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), list.header()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(list.header()->viewport(), &request);
  EXPECT_EQ(code, NM_RCLICK);
  EXPECT_EQ(from, table.HandleOf(list.header()));
  EXPECT_EQ(notices, 1) << "the click is taken, and notifies once";

  // A filter installed on the viewport while the notice is handled (as a
  // tooltip tool added from a header menu's loop) moves the table's filter
  // down the viewport's list, where Qt would call it again for this event.
  QObject lateFilter;
  notes.onMessage = [&](uint32_t message, int64_t) {
    if (message != WM_NOTIFY) return;
    ++notices;
    list.header()->viewport()->installEventFilter(&lateFilter);
  };
  // The first half left the count at 1, so it starts again before the second request.
  notices = 0;
  QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(5, 5), list.header()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(list.header()->viewport(), &again);
  EXPECT_EQ(notices, 1) << "one right click, one notice";
}

}  // namespace
}  // namespace runtime_qt
