/*
 * Checks the readable name and the lookup key of a key code with modifiers, first over a table of
 * codes and masks and then through the property setters.
 */
#include "toolbase/cmodified_key_code.hpp"

#include <gtest/gtest.h>

#include <string>

namespace toolbase {
namespace {

TEST(CModifiedKeyCode, NamesAndKeys) {
  struct Case {
    int32_t keyCode;
    int32_t mask;
    std::string text;
    std::string key;
  };
  // The codes 64, 91, 111 and 124 lie just outside the letters and the function keys, so they show
  // as decimals. The mask -1 has every bit set and so names all three modifiers.
  const Case cases[] = {
      {65, 3, "Shift+Ctrl+A", "65:3"},
      {112, 4, "Alt+F1", "112:4"},
      {123, 7, "Shift+Ctrl+Alt+F12", "123:7"},
      {48, 0, "48", "48:0"},
      {65, 8, "A", "65:8"},  // bits beyond the three modifiers add nothing
      {90, 2, "Ctrl+Z", "90:2"},
      {45, 1, "Shift+Ins", "45:1"},
      {46, 2, "Ctrl+Del", "46:2"},
      {64, 0, "64", "64:0"},
      {91, 0, "91", "91:0"},
      {111, 0, "111", "111:0"},
      {124, 0, "124", "124:0"},
      {-1, -1, "Shift+Ctrl+Alt+-1", "-1:-1"},
  };
  for (const Case& c : cases) {
    CModifiedKeyCode key;
    key.Initialize(c.keyCode, c.mask);
    EXPECT_EQ(key.ToString(), c.text) << c.keyCode << " with " << c.mask;
    EXPECT_EQ(key.Key(), c.key) << c.keyCode << " with " << c.mask;
  }
}

TEST(CModifiedKeyCode, PropertiesChangeTheNames) {
  CModifiedKeyCode key;
  EXPECT_EQ(key.Key(), "0:0");
  key.Initialize(113);
  EXPECT_EQ(key.ModifierMask(), 0) << "the mask is optional";
  // Both texts are worked out at each call, so changes made through the setters show at once.
  key.ModifierMask(1);
  key.KeyCode(66);
  EXPECT_EQ(key.ToString(), "Shift+B");
  EXPECT_EQ(key.KeyCode(), 66);
}

}  // namespace
}  // namespace toolbase
