/*
 * Compares what a tooltip object reports with what its window received, using in-memory tooltip
 * windows and an in-memory screen. The fixture keeps both installed for the length of a test, so a
 * tooltip object local to the test is destroyed while they are still in place. Tests look the
 * window up by handle and read its style, sizes, tools and font.
 */
#include "toolbase/ctool_tips.hpp"

#include <gtest/gtest.h>

#include "runtime/tooltip_window.hpp"
#include "runtime/window_system.hpp"

namespace toolbase {
namespace {

using namespace runtime::ui;

struct ToolTips : ::testing::Test {
  ScopedTooltipWindows<InMemoryTooltipWindows> tooltips;
  ScopedWindowSystem<InMemoryWindowSystem> system;
  const InMemoryTooltipWindows::Window& Window(const CToolTips& tips) {
    const auto* window = tooltips->Find(tips.hwnd());
    EXPECT_NE(window, nullptr);
    // EXPECT_NE does not stop the test, so a missing window yields this empty one instead of a
    // null dereference; being static, it outlives the call.
    static const InMemoryTooltipWindows::Window none;
    return window ? *window : none;
  }
};

TEST_F(ToolTips, ANewObjectIsStandardPaleYellowAndBlack) {
  CToolTips tips;
  const auto& window = Window(tips);
  EXPECT_EQ(window.ExStyle, WS_EX_TOPMOST);
  EXPECT_EQ(window.Style, TTS_ALWAYSTIP | TTS_NOPREFIX);
  EXPECT_EQ(window.BkColor, 0xEEFFFF);
  EXPECT_EQ(window.TextColor, 0);
  // At 15 twips per pixel the default 9000 and 64 twips become 600 and 4 pixels, the remainder of
  // 64 / 15 being dropped.
  EXPECT_EQ(window.MaxTipWidth, 600);
  EXPECT_EQ(window.Margin, (Rect{4, 4, 4, 4}));
  EXPECT_EQ(window.DelayTimes.at(TTDT_INITIAL), -1);
  EXPECT_EQ(window.DelayTimes.at(TTDT_AUTOPOP), 32000);
  EXPECT_EQ(tips.style(), ttStyleStandard);
  EXPECT_EQ(tips.Width(), 9000);
  EXPECT_EQ(tips.Margin(), 64);

  const int32_t hwnd = tips.hwnd();
  { CToolTips other; EXPECT_NE(other.hwnd(), hwnd); }
  // The end of the second object must not take the first one's window with it.
  EXPECT_NE(tooltips->Find(hwnd), nullptr);
}

TEST_F(ToolTips, TheWindowEndsWithTheObject) {
  int32_t hwnd = 0;
  { CToolTips tips; hwnd = tips.hwnd(); }
  EXPECT_EQ(tooltips->Find(hwnd), nullptr);
}

TEST_F(ToolTips, BalloonBitFollowsTheStyle) {
  CToolTips tips;
  // The steps share one object, so each starts from the bit the last one left: 7 comes after
  // balloon and finds it set.
  struct Step {
    int32_t style;
    bool balloon;
  } steps[] = {{ttStyleBalloon, true}, {ttStyleStandard, false}, {ttStyleStandard, false},
               {ttStyleBalloon, true}, {7, true}};
  for (const Step& s : steps) {
    tips.style(s.style);
    EXPECT_EQ((Window(tips).Style & TTS_BALLOON) != 0, s.balloon) << s.style;
    // The two creation bits make 3 together and have to survive every change of style.
    EXPECT_EQ(Window(tips).Style & (TTS_ALWAYSTIP | TTS_NOPREFIX), 3u);
  }
  EXPECT_EQ(tips.style(), 7);
}

TEST_F(ToolTips, WidthAndMarginInPixels) {
  // Rounding comes before dividing: 9000.4 becomes 9000 and gives 600, 14.5 becomes 14 and gives
  // 0, and 29.5 becomes 30, which over 15.4 rounded to 15 gives 2.
  struct Case {
    float twipsPerPixel, width, margin;
    int32_t widthPixels, marginPixels;
  } cases[] = {{15, 9000, 64, 600, 4}, {12, 9000, 64, 750, 5}, {15, 9000.4f, 14.5f, 600, 0},
               {15.4f, 29.5f, 0, 2, 0}};
  for (const Case& c : cases) {
    system->GetScreen().SetTwipsPerPixel(c.twipsPerPixel, 15);
    CToolTips tips;
    tips.Width(c.width);
    tips.Margin(c.margin);
    EXPECT_EQ(Window(tips).MaxTipWidth, c.widthPixels) << c.width << " at " << c.twipsPerPixel;
    EXPECT_EQ(Window(tips).Margin.left, c.marginPixels) << c.margin;
    EXPECT_EQ(tips.Width(), c.width);
  }
}

TEST_F(ToolTips, ToolsOfWindowsAndRectangles) {
  CToolTips tips;
  const WindowHandle owner = 0x500;
  tips.SetText(owner, "first");
  tips.SetText(owner, "second");
  ASSERT_EQ(Window(tips).Tools.size(), 1u);
  EXPECT_EQ(Window(tips).Tools[0].uFlags, TTF_IDISHWND | TTF_SUBCLASS);
  EXPECT_EQ(Window(tips).Tools[0].uId, owner);
  EXPECT_EQ(tooltips->TextAt(tips.hwnd(), owner, {3, 3}), "second");

  tips.SetToolTipItem(owner, 7, 10, 10, 20, 20, "cell", true);
  EXPECT_EQ(Window(tips).Tools[1].uFlags, TTF_SUBCLASS | TTF_CENTERTIP);
  // The rectangle holds its left and top edge but not its right and bottom one, so at (20, 20) the
  // whole-window tip shows.
  EXPECT_EQ(tooltips->TextAt(tips.hwnd(), owner, {10, 10}), "cell");
  EXPECT_EQ(tooltips->TextAt(tips.hwnd(), owner, {20, 20}), "second");
  tips.AjustItemRect(owner, 7, 30, 30, 40, 40);
  EXPECT_EQ(tooltips->TextAt(tips.hwnd(), owner, {35, 35}), "cell");

  // Without an item number only the tool whose id is the owner's handle goes.
  tips.DelToolTip(owner);
  ASSERT_EQ(Window(tips).Tools.size(), 1u) << "the rectangle tool stays";
  EXPECT_EQ(Window(tips).Tools[0].uId, 7);
  tips.DelToolTip(owner, 7);
  EXPECT_TRUE(Window(tips).Tools.empty());

  tips.SetToolTipObj(owner, "centred", true);
  EXPECT_EQ(Window(tips).Tools[0].uFlags, TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP);
  // An empty text replaces the tool and does not remove it.
  tips.SetText(owner, "");
  ASSERT_EQ(Window(tips).Tools.size(), 1u);
  EXPECT_EQ(tooltips->TextAt(tips.hwnd(), owner, {3, 3}), "");
}

TEST_F(ToolTips, SetFontZeroDoesNothing) {
  CToolTips tips;
  tips.SetFont(0);
  EXPECT_EQ(Window(tips).FontSets, 0);
  tips.SetFont(0x99);
  EXPECT_EQ(Window(tips).Font, 0x99);
  EXPECT_EQ(Window(tips).FontSets, 1);
}

}  // namespace
}  // namespace toolbase
