/*
 * Checks how InMemoryScreen measures and wraps text, and how it guards its size and mouse pointer.
 * The expected sizes are in twips and follow one fixed rule for the width of a character and the
 * height of a line, so changing that rule breaks the measuring and wrapping tables together. Each
 * test builds its own screen, so no size or pointer carries over.
 */
#include "runtime/screen.hpp"

#include <gtest/gtest.h>

#include "runtime/com_error.hpp"
#include "runtime/com_error.hpp"

namespace runtime::ui {
namespace {

const Font kDialog{"MS Sans Serif", 8, false};
const Font kDialogBold{"MS Sans Serif", 8, true};

TEST(InMemoryScreen, MeasuresTextByTheFixedRule) {
  const struct {
    std::string text;
    Font font;
    float width;
    float height;
  } cases[] = {
      {"", kDialog, 0, 200},
      {"Hello", kDialog, 400, 200},
      {"Hello", kDialogBold, 480, 200},
      {"Hello", Font{"Arial", 12, false}, 600, 300},
      {"a b", kDialog, 240, 200},                         // blanks count
      {"Gr\xC3\xB6\xC3\x9F" "e", kDialog, 400, 200},      // characters, not bytes
      {"ab\r\nabcd\nabc\rx", Font{"Arial", 10}, 400, 1000},  // the longest of four lines
      {"one\r\n", kDialog, 240, 400},                     // a trailing break starts a line
  };
  const InMemoryScreen screen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FLOAT_EQ(screen.TextWidth(c.text, c.font), c.width);
    EXPECT_FLOAT_EQ(screen.TextHeight(c.text, c.font), c.height);
  }
}

TEST(InMemoryScreen, WrapsGreedilyAtBlanks) {
  using Lines = std::vector<std::string>;
  // At 80 twips a character "the quick brown" takes 15 * 80 = 1200, so a width of 1199 already
  // breaks it. A word wider than the line stays whole on its own line.
  const struct {
    std::string text;
    float width;
    Lines lines;
  } cases[] = {
      {"the quick brown fox", 800, {"the quick", "brown fox"}},
      {"the quick brown fox", 1200, {"the quick brown", "fox"}},  // exactly fits
      {"the quick brown fox", 1199, {"the quick", "brown fox"}},
      {"a supercalifragilistic b", 400, {"a", "supercalifragilistic", "b"}},
      {"one two\r\nthree", 10000, {"one two", "three"}},
      {"a  b", 10000, {"a  b"}},
      {"  indented text", 10000, {"  indented text"}},
      {"", 800, {""}},
  };
  const InMemoryScreen screen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(screen.WrapText(c.text, kDialog, c.width), c.lines);
  }
}

TEST(InMemoryScreen, StartsAt1024By768PixelsAndCanBeResized) {
  InMemoryScreen screen;
  // 1024 * 15 = 15360 and 768 * 15 = 11520.
  EXPECT_FLOAT_EQ(screen.Width(), 15360);
  EXPECT_FLOAT_EQ(screen.Height(), 11520);
  EXPECT_FLOAT_EQ(screen.TwipsPerPixelX(), 15);
  screen.SetSize(19200, 14400);
  EXPECT_FLOAT_EQ(screen.Width() * 0.63f, 12096);
  EXPECT_THROW(screen.SetSize(0, 100), ComError);
  EXPECT_THROW(screen.SetTwipsPerPixel(15, -1), ComError);
}

TEST(InMemoryScreen, RefusesAnUnknownMousePointer) {
  InMemoryScreen screen;
  screen.MousePointer(vbHourglass);
  // The neighbours of the values VB defines, 0 to 15 and 99 (vbCustom).
  for (int32_t kind : {-1, 16, 98, 100}) {
    try {
      screen.MousePointer(kind);
      ADD_FAILURE() << "accepted " << kind;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), errInvalidPropertyValue);
    }
  }
  // A refused value must leave the pointer set before it.
  EXPECT_EQ(screen.MousePointer(), vbHourglass);
  screen.MousePointer(vbCustom);
  EXPECT_EQ(screen.MousePointer(), vbCustom);
}

}  // namespace
}  // namespace runtime::ui
