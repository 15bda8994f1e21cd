/*
 * Checks the in-memory menu array, combo box and button menu list through their public calls. Each
 * test builds its own object, so no state passes from one test to the next. Refused calls go
 * through ErrorOf, whose result is compared with the expected error number, and two tests then
 * read the size again to show that the refusals changed nothing.
 */
#include "runtime/controls.hpp"

#include <gtest/gtest.h>

#include "runtime/com_error.hpp"
#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace runtime::ui {
namespace {

using testing::ErrorOf;

TEST(InMemoryMenuArray, LoadsAndUnloadsItemsAboveZero) {
  InMemoryMenuArray menu;
  EXPECT_EQ(menu.UBound(), 0);
  EXPECT_TRUE(menu.Item(0).Visible());

  menu.Load(1);
  menu.Load(3);
  EXPECT_EQ(menu.UBound(), 3);
  EXPECT_FALSE(menu.Item(3).Visible());  // loaded elements start hidden
  EXPECT_TRUE(menu.Item(3).Enabled());
  EXPECT_FALSE(menu.Item(3).Checked());
  EXPECT_EQ(menu.Item(3).Caption(), "");

  menu.Item(1).Caption("&1 report.xlsx");
  // Element 2 was never loaded, so the upper bound falls from 3 straight to 1: it is the highest
  // index present, not a count of elements.
  menu.Unload(3);
  EXPECT_EQ(menu.UBound(), 1);
  EXPECT_EQ(menu.Item(1).Caption(), "&1 report.xlsx");
  menu.Unload(1);
  EXPECT_EQ(menu.UBound(), 0);
}

TEST(InMemoryMenuArray, RaisesTheFormsErrors) {
  InMemoryMenuArray menu;
  menu.Load(1);
  menu.Load(3);
  EXPECT_EQ(ErrorOf([&] { menu.Item(2); }), errControlArrayElementMissing);
  EXPECT_EQ(ErrorOf([&] { menu.Load(-1); }), errControlArrayElementMissing);
  EXPECT_EQ(ErrorOf([&] { menu.Load(1); }), errObjectAlreadyLoaded);
  EXPECT_EQ(ErrorOf([&] { menu.Unload(0); }), errCannotUnloadDesignTimeControl);
  EXPECT_EQ(ErrorOf([&] { menu.Unload(2); }), errControlArrayElementMissing);
  // The gap at 2 survives and the bound is still 3, so none of the refused loads and unloads above
  // had a partial effect.
  EXPECT_EQ(menu.UBound(), 3);
  // The message text needs a catch of its own, because the checks above compare only the number.
  try {
    menu.Item(7);
    FAIL() << "item 7 exists";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Description(), "Control array element '7' doesn't exist");
  }
}

InMemoryComboBox ComboOf(std::initializer_list<const char*> entries) {
  InMemoryComboBox combo;
  for (const char* entry : entries) combo.AddItem(entry);
  return combo;
}

TEST(ComboBox, FindExactMatchesWholeTextWithCase) {
  // "North" stands at 1 and again at 4, so the expected 1 shows that the first match wins. The
  // empty entry at 3 can be found like any other text.
  const InMemoryComboBox combo = ComboOf({"<All Sites>", "North", "north", "", "North"});
  const struct {
    const char* text;
    int32_t index;
  } cases[] = {
      {"North", 1}, {"north", 2}, {"NORTH", -1}, {"Nort", -1},
      {"", 3},      {"<All Sites>", 0}, {"North ", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(combo.FindExact(c.text), c.index) << c.text;
  EXPECT_EQ(InMemoryComboBox().FindExact(""), -1);
}

TEST(InMemoryComboBox, AddsRemovesAndReadsEntries) {
  InMemoryComboBox combo = ComboOf({"b", "d"});
  // Starting from b, d, the inserts give a, b, d and then a, b, c, d. The last index, 4, equals
  // the count at that moment and so appends.
  combo.AddItem("a", 0);
  combo.AddItem("c", 2);
  combo.AddItem("e", 4);
  ASSERT_EQ(combo.ListCount(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(combo.List(i), std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(combo.List(5), "");
  EXPECT_EQ(combo.List(-1), "");

  combo.ItemData(2, 42);
  // The 42 belongs to "c" at index 2, and must move with it to index 1 when "a" goes.
  combo.RemoveItem(0);
  EXPECT_EQ(combo.ItemData(1), 42);

  // Four entries remain, so 6 lies beyond the append position 4, while for removal and item data 4
  // is already one past the end.
  EXPECT_EQ(ErrorOf([&] { combo.AddItem("x", 6); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { combo.AddItem("x", -2); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { combo.RemoveItem(4); }), errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { combo.ItemData(4); }), errInvalidPropertyArrayIndex);
  EXPECT_EQ(ErrorOf([&] { combo.ItemData(-1, 1); }), errInvalidPropertyArrayIndex);
  EXPECT_EQ(combo.ListCount(), 4);
}

TEST(InMemoryComboBox, SelectionFollowsItsEntry) {
  InMemoryComboBox combo = ComboOf({"a", "b", "c"});
  EXPECT_EQ(combo.ListIndex(), -1);
  combo.ListIndex(1);
  EXPECT_EQ(combo.Text(), "b");

  // Inserting ahead of the selected "b" moves the selection from 1 to 2, and removing that entry
  // later moves it back to 1.
  combo.AddItem("first", 0);
  EXPECT_EQ(combo.ListIndex(), 2);
  combo.AddItem("last");
  combo.RemoveItem(0);
  EXPECT_EQ(combo.ListIndex(), 1);
  EXPECT_EQ(combo.List(combo.ListIndex()), "b");

  combo.RemoveItem(1);
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(combo.Text(), "b");  // the edit text stays

  EXPECT_EQ(ErrorOf([&] { combo.ListIndex(combo.ListCount()); }), errInvalidPropertyValue);
  combo.ListIndex(0);
  // Selecting -1 explicitly empties the text, unlike removing the selected entry, which keeps it.
  combo.ListIndex(-1);
  EXPECT_EQ(combo.Text(), "");

  combo.ListIndex(0);
  combo.Clear();
  EXPECT_EQ(combo.ListCount(), 0);
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(combo.Text(), "");
}

TEST(InMemoryButtonMenus, AddsEntriesInOrderCountingFromOne) {
  InMemoryButtonMenus menus;
  // The tag is set on what Add returns and read back through Item(1), so Add must hand out the
  // stored entry and not a copy.
  menus.Add("Back one").Tag("prev");
  menus.Add("Back two");
  ASSERT_EQ(menus.Count(), 2);
  EXPECT_EQ(menus.Item(1).Text(), "Back one");
  EXPECT_EQ(menus.Item(1).Tag(), "prev");
  EXPECT_EQ(menus.Item(2).Tag(), "");
  EXPECT_EQ(ErrorOf([&] { menus.Item(0); }), 35600);
  EXPECT_EQ(ErrorOf([&] { menus.Item(3); }), 35600);
  menus.Clear();
  EXPECT_EQ(menus.Count(), 0);
}

}  // namespace
}  // namespace runtime::ui
