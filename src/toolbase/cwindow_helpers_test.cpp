/*
 * Drives three window helpers with messages sent to in-memory windows. The Windows fixture
 * installs the in-memory frames and window system for one test and places a form; DeliverMessage
 * then runs the attached helpers, and the tests look at its answer, the changed record or the
 * logged events. MenuSelect adds menus and an event log to that fixture. The last test releases
 * helpers while they are attached, to see that their hooks go with them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/window_frames.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/cwindow_menu_select.hpp"
#include "toolbase/cwindow_message_handler.hpp"
#include "toolbase/cwindow_min_max.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

constexpr uint32_t WM_SIZE = 5;

struct Windows : ::testing::Test {
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  ScopedWindowSystem<InMemoryWindowSystem> system;
  const WindowHandle form = 0x4000;
  Windows() { frames->Place(form, {0, 0, 400, 300}); }
};

using WindowMessageHandler = Windows;

TEST_F(WindowMessageHandler, RaisesServiceMessageAndKeepsTheMessageFromTheWindow) {
  CWindowMessageHandler handler;
  int raised = 0;
  handler.OnServiceMessage = [&] { ++raised; };
  handler.Attach(form, WM_SIZE);
  handler.Attach(form, WM_NCHITTEST);  // replaces the stored message
  // The point lies inside the form, so without the handler the answer is HTCLIENT, as it is after
  // Detach below.
  EXPECT_EQ(DeliverMessage(form, WM_NCHITTEST, 0, PointParam(10, 10)), 0) << "not HTCLIENT";
  EXPECT_EQ(raised, 1);
  DeliverMessage(form, WM_SIZE, 0, 0);
  EXPECT_EQ(raised, 2);

  handler.Detach(form);  // only the last message
  EXPECT_EQ(DeliverMessage(form, WM_NCHITTEST, 0, PointParam(10, 10)), HTCLIENT);
  DeliverMessage(form, WM_SIZE, 0, 0);
  EXPECT_EQ(raised, 3);
  // The handler no longer remembers WM_SIZE, so its own Detach cannot remove that hook and it is
  // taken off by name.
  DetachMessage(&handler, form, WM_SIZE);
}

using WindowMinMax = Windows;

// Each limit is divided by the twips per pixel of its own axis: 1500 / 15 is 100 and, in the third
// case, 6000 / 12 is 500 while 4500 / 15 is 300. A limit of zero or less leaves its field alone,
// so the values preset in the record must come through.
TEST_F(WindowMinMax, LimitsBecomePixelsRoundedHalfToEven) {
  struct Case {
    float minW, minH, maxW, maxH, twipsX, twipsY;
    int32_t minTrackW, minTrackH, maxTrackW, maxTrackH;
  } cases[] = {
      {1500, 0, 0, 0, 15, 15, 100, 27, 1024, 768},
      {337.5f, 352.5f, 0, 0, 15, 15, 22, 24, 1024, 768},  // 22.5 -> 22, 23.5 -> 24
      {0, 0, 6000, 4500, 12, 15, 112, 27, 500, 300},
      {-10, 0, 0, -1, 15, 15, 112, 27, 1024, 768},  // no limit: the previous procedure answers
  };
  for (const Case& c : cases) {
    system->GetScreen().SetTwipsPerPixel(c.twipsX, c.twipsY);
    CWindowMinMax limits;
    limits.Attach(form);
    limits.SetFormMinimumSize(c.minW, c.minH);
    limits.SetFormMaximumSize(c.maxW, c.maxH);
    // What the system put in the record before the window's procedure runs.
    MINMAXINFO info;
    info.ptMinTrackSize[0] = 112;
    info.ptMinTrackSize[1] = 27;
    info.ptMaxTrackSize[0] = 1024;
    info.ptMaxTrackSize[1] = 768;
    DeliverMessage(form, WM_GETMINMAXINFO, 0, AddressParam(info));
    EXPECT_EQ(info.ptMinTrackSize[0], c.minTrackW) << c.minW;
    EXPECT_EQ(info.ptMinTrackSize[1], c.minTrackH) << c.minH;
    EXPECT_EQ(info.ptMaxTrackSize[0], c.maxTrackW) << c.maxW;
    EXPECT_EQ(info.ptMaxTrackSize[1], c.maxTrackH) << c.maxH;
    limits.Detach(form);
  }
}

TEST_F(WindowMinMax, LimitsChangedWhileAttachedApplyToTheNextMessage) {
  system->GetScreen().SetTwipsPerPixel(15, 15);
  CWindowMinMax limits;
  limits.Attach(form);
  MINMAXINFO info;
  DeliverMessage(form, WM_GETMINMAXINFO, 0, AddressParam(info));
  EXPECT_EQ(info.ptMinTrackSize[0], 112) << "no limit: the window's own defaults";
  limits.MinimumWidth(3000);
  EXPECT_EQ(limits.MinimumWidth(), 3000);
  // Limits are read when the message arrives: 3000 / 15 gives 200 without a new Attach.
  DeliverMessage(form, WM_GETMINMAXINFO, 0, AddressParam(info));
  EXPECT_EQ(info.ptMinTrackSize[0], 200);
  limits.Detach(form);
  EXPECT_EQ(AttachedCount(form, WM_GETMINMAXINFO), 0);
}

// The menu bar holds File, with Open, a separator and Exit, and the command Help. The context menu
// stays outside the bar but shares command 102 with it under another text, which tells a lookup in
// the bar from one in the menu named by lParam.
struct MenuSelect : Windows {
  CWindowMenuSelect menus;
  std::vector<std::string> events;
  MenuHandle file = 0;
  MenuHandle context = 0;
  MenuSelect() {
    file = frames->CreateMenu({{"&Open\tCtrl+O", 101}, {"", 0}, {"E&xit", 102}});
    frames->SetMenu(form, frames->CreateMenu({{"&File", 0, file}, {"&Help", 200}}));
    context = frames->CreateMenu({{"Copy", 300}, {"Other exit", 102}});
    menus.OnMenuSelected = [&](const std::string& c) { events.push_back("selected " + c); };
    menus.OnEnterMenuLoop = [&] { events.push_back("enter"); };
    menus.OnExitMenuLoop = [&] { events.push_back("exit"); };
    menus.Attach(form);
  }
  // Runs before the base class releases the frames, so the window still exists when the hooks come
  // off.
  ~MenuSelect() override { menus.Detach(form); }
  // Packs the wParam of WM_MENUSELECT: the item in the low word, the flags above it. The mask
  // keeps a large or negative item from reaching into the flags.
  static int64_t Select(int32_t item, uint32_t flags) {
    return static_cast<int64_t>((uint64_t{flags} << 16) | (static_cast<uint32_t>(item) & 0xFFFF));
  }
};

TEST_F(MenuSelect, ReportsCaptionsOfTheMenuBarAndTheLoop) {
  const MenuHandle bar = CurrentWindowFrames().GetMenu(form);
  // lParam names the menu the item is in; for a command item it is not used.
  struct Case {
    int32_t item;
    uint32_t flags;
    MenuHandle menu;
    std::vector<std::string> expected;
  } cases[] = {
      {0, MF_POPUP, bar, {"selected &File"}},
      {101, 0, file, {"selected &Open\tCtrl+O"}},
      {300, 0, context, {}},                  // not in the menu bar
      {102, 0, context, {"selected E&xit"}},  // the menu bar's text for the same command
      {1, 0x800, file, {}},                   // a separator has no text
      {40000, 0, file, {}},                   // above 32767: a negative item
      {0xFFFF, 0xFFFF, 0, {}},                // the menu closes
  };
  for (const Case& c : cases) {
    events.clear();
    DeliverMessage(form, WM_MENUSELECT, Select(c.item, c.flags), c.menu);
    EXPECT_EQ(events, c.expected) << c.item;
  }
  events.clear();
  DeliverMessage(form, WM_ENTERMENULOOP, 0, 0);
  // The message of the closing menu falls inside the loop and must add no event between the other
  // two.
  DeliverMessage(form, WM_MENUSELECT, Select(0xFFFF, 0xFFFF), 0);
  DeliverMessage(form, WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(MenuSelect, EventComesBeforeThePreviousProcedure) {
  CWindowMessageHandler below;  // attached first, so it stands for the previous procedure
  // Detached and attached again so that menus sits above the other handler and is called first.
  menus.Detach(form);
  below.OnServiceMessage = [&] { events.push_back("previous"); };
  below.Attach(form, WM_ENTERMENULOOP);
  menus.Attach(form);
  EXPECT_EQ(DeliverMessage(form, WM_ENTERMENULOOP, 0, 0), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "previous"}));
  menus.Detach(form);
  below.Detach(form);
}

// Positions count from 0 and include separators, so Exit is at 2 in the File menu. A command is
// found in submenus too, but 200 belongs to the bar and is not found from File.
TEST_F(MenuSelect, CaptionLookups) {
  const MenuHandle bar = CurrentWindowFrames().GetMenu(form);
  EXPECT_EQ(menus.CaptionFromIndex(bar, -1, true), "");
  EXPECT_EQ(menus.CaptionFromIndex(bar, 1, true), "&Help");
  EXPECT_EQ(menus.CaptionFromIndex(bar, 102), "E&xit");
  EXPECT_EQ(menus.GetMenuCaption(file, 2), "E&xit");
  EXPECT_EQ(menus.GetMenuCaptionByCmdPos(file, 200), "");
  EXPECT_EQ(menus.GetMenuCaption(0x1, 0), "");
}

}  // namespace
}  // namespace toolbase

namespace toolbase {
namespace {

// The inner scope ends without any Detach, so the destructors must remove the hooks, or messages
// would reach dead objects. HTCLIENT at the end is the window's own answer; the handler would have
// given 0.
TEST(WindowHelpersLifetime, AHelperReleasedWhileAttachedNoLongerReceivesMessages) {
  runtime::ui::ScopedWindowFrames<runtime::ui::InMemoryWindowFrames> frames;
  frames->Place(0x4100, {0, 0, 10, 10});
  {
    CWindowMessageHandler handler;
    handler.Attach(0x4100, runtime::ui::WM_NCHITTEST);
    CWindowMenuSelect menus;
    menus.Attach(0x4100);
    CWindowMinMax limits;
    limits.Attach(0x4100);
  }
  EXPECT_EQ(runtime::ui::AttachedCount(0x4100, runtime::ui::WM_NCHITTEST), 0);
  EXPECT_EQ(runtime::ui::AttachedCount(0x4100, runtime::ui::WM_MENUSELECT), 0);
  EXPECT_EQ(runtime::ui::AttachedCount(0x4100, runtime::ui::WM_GETMINMAXINFO), 0);
  EXPECT_EQ(runtime::ui::DeliverMessage(0x4100, runtime::ui::WM_NCHITTEST, 0,
                                        runtime::ui::PointParam(1, 1)),
            runtime::ui::HTCLIENT);
}

}  // namespace
}  // namespace toolbase
