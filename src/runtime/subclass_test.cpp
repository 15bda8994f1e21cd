/*
 * Checks the order in which messages pass through the objects attached to a window, and the
 * in-memory frames that hold scroll ranges and menus. The tests on Fixture attach Recorder objects
 * to one window and send with DeliverMessage; the shared log shows who was reached and in what
 * order, the returned number how the answer came back. Attachments outlast the local recorders, so
 * those tests detach each one before it goes out of scope. The last two tests use frames of their
 * own and send no messages.
 */
#include "runtime/subclass.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/window_frames.hpp"
#include "runtime/window_system.hpp"

namespace runtime::ui {
namespace {

// Records what it saw into a shared log and passes on, or not.
class Recorder : public ISubclass {
public:
  Recorder(std::string name, std::vector<std::string>& log, int32_t response, bool passOn)
      : name_(std::move(name)), log_(log), response_(response), passOn_(passOn) {}
  int32_t MsgResponse() const override { return response_; }
  void MsgResponse(int32_t) override {}
  int64_t WindowProc(WindowHandle hwnd, uint32_t iMsg, int64_t wParam, int64_t lParam) override {
    log_.push_back(name_);
    // Runs before passing on, so a test can change the chain while the message is under way.
    if (OnMessage) OnMessage();
    // Each recorder that passes on adds 100, so the hundreds in a result count them and the rest
    // is the answer from the end of the chain; 7 marks a recorder that answered by itself.
    if (passOn_) return CallOldWindowProc(hwnd, iMsg, wParam, lParam) + 100;
    return 7;
  }
  std::function<void()> OnMessage;

private:
  std::string name_;
  std::vector<std::string>& log_;
  int32_t response_;
  bool passOn_;
};

struct Fixture : ::testing::Test {
  ScopedWindowFrames<InMemoryWindowFrames> frames;
  ScopedWindowSystem<InMemoryWindowSystem> system;
  const WindowHandle window = 0x1234;
  std::vector<std::string> log;
  // The 4 is the frame's inset: the client area runs from 100 + 4 = 104 up to but not including
  // 300 - 4 = 296 across, and from 204 up to 396 down.
  Fixture() { frames->Place(window, {100, 200, 300, 400}, 4); }
};

using Subclassing = Fixture;

TEST_F(Subclassing, OwnProcedureHitTestsTheClientAreaWithSignedWords) {
  struct Case {
    int32_t x, y;
    int64_t expected;
  } cases[] = {
      {104, 204, HTCLIENT}, {295, 395, HTCLIENT}, {296, 300, HTNOWHERE}, {103, 300, HTNOWHERE},
      {-32768, -32768, HTNOWHERE}, {32767, 32767, HTNOWHERE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, PointParam(c.x, c.y)), c.expected)
        << c.x << "," << c.y;
  }
  // x is packed as 0x8000 and reads back as -32768 only because each word is sign-extended from 16
  // bits.
  EXPECT_EQ(SignedLowWord(PointParam(-32768, 32767)), -32768);
  EXPECT_EQ(SignedHighWord(PointParam(-32768, 32767)), 32767);
  EXPECT_EQ(DeliverMessage(0x999, WM_NCHITTEST, 0, PointParam(1, 1)), HTNOWHERE);

  // A window placed at the far negative end still converts without overflow.
  frames->Place(0x77, {-32768, -32768, -32000, -32000});
  EXPECT_EQ(DeliverMessage(0x77, WM_NCHITTEST, 0, PointParam(-32768, -32768)), HTCLIENT);
}

TEST_F(Subclassing, OwnProcedureFillsTheDefaultMinMaxRecord) {
  MINMAXINFO info;
  EXPECT_EQ(DeliverMessage(window, WM_GETMINMAXINFO, 0, AddressParam(info)), 0);
  EXPECT_EQ(info.ptMaxTrackSize[0], 1024);
  EXPECT_EQ(info.ptMaxTrackSize[1], 768);
  EXPECT_EQ(info.ptMinTrackSize[0], 112);
  EXPECT_EQ(info.ptMinTrackSize[1], 27);
}

TEST_F(Subclassing, ChainRunsTheLastAttachedFirstAndHonoursMsgResponse) {
  Recorder first("first", log, emrConsume, true);
  Recorder second("second", log, emrConsume, true);
  AttachMessage(&first, window, WM_NCHITTEST);
  AttachMessage(&second, window, WM_NCHITTEST);
  AttachMessage(&second, window, WM_NCHITTEST);
  EXPECT_EQ(AttachedCount(window, WM_NCHITTEST), 2);
  // The repeated attach added nothing: 1 from the window's own procedure, plus 100 each from first
  // and second, is 201.
  EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, PointParam(150, 250)), HTCLIENT + 200);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));

  // An object that does not pass on keeps the message from those below.
  log.clear();
  Recorder stopper("stopper", log, emrConsume, false);
  AttachMessage(&stopper, window, WM_NCHITTEST);
  EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"stopper"}));

  // With 1 the window's own handling (and the objects below) runs first.
  log.clear();
  DetachMessage(&stopper, window, WM_NCHITTEST);
  Recorder after("after", log, emrPostProcess, false);
  AttachMessage(&after, window, WM_NCHITTEST);
  // Point 0,0 lies outside the client area, so the chain below gives 0 + 100 + 100 = 200, which is
  // dropped for the 7 from after.
  EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, 0), 7);
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "after"}));

  DetachMessage(&after, window, WM_NCHITTEST);
  DetachMessage(&second, window, WM_NCHITTEST);
  DetachMessage(&first, window, WM_NCHITTEST);
  DetachMessage(&first, window, WM_NCHITTEST);
  EXPECT_EQ(AttachedCount(window, WM_NCHITTEST), 0);
  EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, PointParam(150, 250)), HTCLIENT);
  // Outside a WindowProc there is no object to step down from, so this goes straight to the
  // window's own procedure.
  EXPECT_EQ(CallOldWindowProc(window, WM_NCHITTEST, 0, PointParam(150, 250)), HTCLIENT);
}

TEST_F(Subclassing, AnObjectDetachedWhileAMessageIsOnItsWayIsNotReached) {
  Recorder lower("lower", log, emrConsume, true);
  Recorder upper("upper", log, emrConsume, true);
  AttachMessage(&lower, window, WM_NCHITTEST);
  AttachMessage(&upper, window, WM_NCHITTEST);
  upper.OnMessage = [&] { DetachMessage(&lower, window, WM_NCHITTEST); };
  // lower is gone when upper passes on, so the next in line is the window's own procedure: 1 +
  // 100.
  EXPECT_EQ(DeliverMessage(window, WM_NCHITTEST, 0, PointParam(150, 250)), HTCLIENT + 100);
  EXPECT_EQ(log, (std::vector<std::string>{"upper"}));
  DetachMessage(&upper, window, WM_NCHITTEST);
}

TEST(InMemoryWindowFrames, ScrollInfoIsKeptWithinItsRange) {
  InMemoryWindowFrames frames;
  const WindowHandle w = 0x50;
  frames.Place(w, {0, 0, 100, 100});
  SCROLLINFO set{.fMask = SIF_ALL, .nMin = 0, .nMax = 110, .nPage = 10, .nPos = 500};
  // The highest position still shows a full page: 110 - 10 + 1 = 101, so 500 is cut to that.
  EXPECT_EQ(frames.SetScrollInfo(w, SB_VERT, set, true), 101);
  set = {.fMask = SIF_POS, .nPos = -3};
  EXPECT_EQ(frames.SetScrollInfo(w, SB_VERT, set, false), 0);
  set = {.fMask = SIF_PAGE, .nPage = 1000};
  frames.SetScrollInfo(w, SB_VERT, set, true);
  SCROLLINFO got{.fMask = SIF_ALL};
  ASSERT_TRUE(frames.GetScrollInfo(w, SB_VERT, got));
  // The range 0 to 110 holds 111 units, and a page cannot be larger.
  EXPECT_EQ(got.nPage, 111u);
  EXPECT_EQ(frames.ScrollRedraws(w), 2);

  EXPECT_FALSE(frames.GetScrollInfo(w, 2, got));
  EXPECT_FALSE(frames.GetScrollInfo(0x51, SB_HORZ, got));
  EXPECT_EQ(frames.SetScrollInfo(0x51, SB_HORZ, set, true), 0);
  EXPECT_FALSE(frames.ShowScrollBar(w, -1, true));
}

TEST(InMemoryWindowFrames, MenuStringsByPositionAndByCommand) {
  InMemoryWindowFrames frames;
  const MenuHandle file = frames.CreateMenu({{"&Open\tCtrl+O", 101}, {"", 0}, {"E&xit", 102}});
  const MenuHandle bar = frames.CreateMenu({{"&File", 0, file}, {"&Help", 200}});
  EXPECT_EQ(frames.GetMenuString(bar, 0, MF_BYPOSITION, 1024), "&File");
  // A search by command goes down into submenus: 101 is found in file through bar.
  EXPECT_EQ(frames.GetMenuString(bar, 101, MF_BYCOMMAND, 1024), "&Open\tCtrl+O");
  EXPECT_EQ(frames.GetMenuString(file, 1, MF_BYPOSITION, 1024), "");
  EXPECT_EQ(frames.GetMenuString(bar, 2, MF_BYPOSITION, 1024), "");
  EXPECT_EQ(frames.GetMenuString(bar, 999, MF_BYCOMMAND, 1024), "");
  // The limit counts the ending null, so 3 leaves two characters.
  EXPECT_EQ(frames.GetMenuString(bar, 200, MF_BYCOMMAND, 3), "&H");
  EXPECT_EQ(frames.GetMenuString(0, 0, MF_BYPOSITION, 1024), "");
}

}  // namespace
}  // namespace runtime::ui
