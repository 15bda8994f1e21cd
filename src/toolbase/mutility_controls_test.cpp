/*
 * Checks the control helpers against in-memory menus, combo boxes and toolbars, so no real window
 * is needed. The helpers change the control and the tests read the result back from it. Only the
 * width test needs a window system and a thread of its own, because the measured character width
 * is cached per thread.
 */
#include "toolbase/mutility_controls.hpp"

#include <gtest/gtest.h>

#include "runtime/testing/fresh_thread.hpp"
#include "runtime/window_system.hpp"

namespace toolbase::MUtility {
namespace {

using runtime::ui::InMemoryMenuArray;

TEST(MenuControlArray, UnloadsEveryItemAndHidesTheFirst) {
  InMemoryMenuArray menu;
  menu.Item(0).Caption("first");
  // Items 2 and 5 leave gaps in the array, so unloading has to follow the upper bound instead of
  // counting down by one.
  menu.Load(2);
  menu.Load(5);
  UnloadMenuControlArray(menu);
  EXPECT_EQ(menu.UBound(), 0);
  EXPECT_FALSE(menu.Item(0).Visible());
  EXPECT_EQ(menu.Item(0).Caption(), "");

  UnloadMenuControlArray(menu);  // only item 0: hidden and emptied again
  EXPECT_FALSE(menu.Item(0).Visible());
}

TEST(MenuControlArray, LoadsAndShowsAnItem) {
  InMemoryMenuArray menu;
  LoadMenuControlArrayItem(menu, 3, "");
  EXPECT_FALSE(menu.IsLoaded(3)) << "an empty caption does nothing";

  LoadMenuControlArrayItem(menu, 3, "Third", true, false, "t");
  EXPECT_TRUE(menu.Item(3).Visible());
  EXPECT_FALSE(menu.Item(3).Enabled());
  EXPECT_EQ(menu.Item(3).Caption(), "Third");
  EXPECT_TRUE(menu.Item(3).Checked());
  EXPECT_EQ(menu.Item(3).Tag(), "t");

  // Arguments left out are applied too, not skipped: the item disabled above becomes enabled again
  // through the default.
  LoadMenuControlArrayItem(menu, 3, "Again");  // loaded already: only the settings change
  EXPECT_EQ(menu.Item(3).Caption(), "Again");
  EXPECT_TRUE(menu.Item(3).Enabled());

  menu.Item(0).Visible(false);
  LoadMenuControlArrayItem(menu, 0, "Zero");
  EXPECT_TRUE(menu.Item(0).Visible());
  EXPECT_EQ(menu.UBound(), 3);

  // A negative index is not above 0, so no load is tried; the setting steps are what the control
  // turns down, one by one.
  LoadMenuControlArrayItem(menu, -1, "Refused");  // the control refuses; nothing raises
  EXPECT_EQ(menu.UBound(), 3);
}

TEST(ProtectAmpersand, DoublesEveryAmpersand) {
  EXPECT_EQ(ProtectAmpersand("A & B"), "A && B");
  // Text that is already doubled is doubled again, so a caption must pass through the function
  // just once.
  EXPECT_EQ(ProtectAmpersand("A && B"), "A &&&& B");
  EXPECT_EQ(ProtectAmpersand(""), "");
}

TEST(ComboBoxDroppedWidth, FitsTheLongestEntryInDialogFontUnits) {
  runtime::testing::InFreshThread([] {
    const runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
    // 52 letters of 80 twips at 15 twips a pixel: 277 pixels, 5 a letter.
    EXPECT_EQ(GetFontDialogUnits(), 5);
    // At 30 twips a pixel a new measurement would give 138 pixels and 2 a letter, so an answer of
    // 5 can only come from the cache.
    system->GetScreen().SetTwipsPerPixel(30, 30);
    EXPECT_EQ(GetFontDialogUnits(), 5) << "measured once per thread";

    runtime::ui::InMemoryComboBox combo;
    SetComboBoxDroppedWidth(combo);
    EXPECT_EQ(combo.DroppedWidth(), 0);
    combo.AddItem("abc");
    combo.AddItem("Zürich");
    SetComboBoxDroppedWidth(combo);
    // "Zürich" has 6 characters but 7 bytes in UTF-8, which would give 35 instead of 30.
    EXPECT_EQ(combo.DroppedWidth(), 6 * 5) << "characters, not bytes";
  });
}

TEST(ComboBoxEntries, FindsExactEntriesAndAddsGroupLabels) {
  runtime::ui::InMemoryComboBox combo;
  // The repeated "Sites" proves that the lowest index wins, and "sites" between them that case is
  // compared.
  combo.AddItem("Sites");
  combo.AddItem("sites");
  combo.AddItem("Sites");
  EXPECT_EQ(GetComboBoxIndex(&combo, "Sites"), 0);
  EXPECT_EQ(GetComboBoxIndex(&combo, "sites"), 1);
  EXPECT_EQ(GetComboBoxIndex(&combo, "SITES"), -1) << "case counts";
  EXPECT_EQ(GetComboBoxIndex(&combo, ""), -1);
  EXPECT_EQ(GetComboBoxIndex(nullptr, "Sites"), -1);

  EXPECT_EQ(ComboBoxGroupLabel("Sites"), "<All Sites>");
  EXPECT_EQ(ComboBoxGroupLabel("Cells", "Any"), "<Any Cells>");
  EXPECT_EQ(ComboBoxGroupLabel("", ""), "< >");
  AddComboBoxGroupItem(&combo, "Sites");
  // A null combo box is passed over, so the count below is 4: three entries and one label.
  AddComboBoxGroupItem(nullptr, "Sites");
  EXPECT_EQ(combo.ListCount(), 4);
  EXPECT_EQ(combo.List(3), "<All Sites>");
}

// Builds a button 300 wide and 300 high; only the left edge differs between the buttons of a test.
runtime::ui::ToolbarButton Button(const char* description, float left) {
  runtime::ui::ToolbarButton button;
  button.Description = description;
  button.Left = left;
  button.Width = 300;
  button.Height = 300;
  return button;
}

TEST(ToolbarButtonDescription, TheFirstButtonStrictlyAroundThePoint) {
  runtime::ui::InMemoryToolbar toolbar;
  toolbar.Add(Button("Back", 0));
  toolbar.Add(Button("Next", 300));
  toolbar.Add(Button("Overlap", 250));
  // The buttons span 0 to 300, 300 to 600 and 250 to 550. At x = 275 both "Back" and "Overlap"
  // match and the earlier one wins; x = 300 is a border of "Back" and "Next", so "Overlap"
  // answers; x = 550 is the border of "Overlap" but inside "Next".
  const struct {
    float x, y;
    const char* description;
  } cases[] = {
      {150, 150, "Back"},  {0, 150, ""},        {300, 150, "Overlap"}, {275, 150, "Back"},
      {450, 150, "Next"},  {450, 300, ""},      {450, 0, ""},          {600, 1, ""},
      {550, 299.9f, "Next"}, {-1, -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetToolbarButtonDescription(&toolbar, c.x, c.y), c.description) << c.x << "," << c.y;
  }
  EXPECT_EQ(GetToolbarButtonDescription(nullptr, 150, 150), "");
}

}  // namespace
}  // namespace toolbase::MUtility
