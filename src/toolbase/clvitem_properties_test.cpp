/*
 * Checks the column set through its public calls, mostly by comparing short strings: the helpers
 * below flatten a set into its column names and a key list into names with signs, so an expected
 * state reads as "ACB" or "B+C-". Cases sit in tables, and each case builds its own set because
 * most calls change it. Errors are caught and compared by number, in some cases on a separate
 * thread with its own handler registration. The menu and list view tests swap the real presenter,
 * windows and cursor for scripted or in-memory ones held by fixtures, so nothing is shown on
 * screen.
 */
#include "toolbase/clvitem_properties.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/list_view.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "runtime/ui.hpp"
#include "runtime/window_system.hpp"
#include "toolbase/glistviewutil.hpp"
#include "toolbase/lvitem_test_support.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_shared.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {
namespace {

using runtime::Variant;
using runtime::testing::ErrorRaisedBy;
using testing::Row;

using Set = std::shared_ptr<CLVItemProperties>;

// The defaults matter to the layout tests: a column of width 2000 that is visible is saved by its
// name alone, so only departures from these values show up in the expected XML.
std::shared_ptr<CLVItemProperty> Column(int32_t ord, std::string name, float width = 2000,
                                        int32_t alignment = lvpColumnLeft, bool visible = true, bool isList = false) {
  return MUtility::CreateLVItemProperty(ord, name, width, alignment, visible, isList);
}

// Columns named `names`, with the ordinals 256, 512, ...
Set Columns(const std::vector<std::string>& names) {
  // Add makes the first name the primary key and the sole sort key, so in a set built from "A",
  // "B", "C" the key is A with ordinal 256, and C has 768.
  auto set = std::make_shared<CLVItemProperties>();
  int32_t ord = 0;
  for (const auto& name : names) set->Add(Column(ord += lvipBase, name));
  return set;
}

// Names are joined without a separator, so a result is unambiguous only while the names are short
// and distinct. Hidden and invisible columns are listed too, since iteration covers the whole set.
std::string Names(const CLVItemProperties& set) {
  std::string names;
  for (const auto& column : set) names += column->Name();
  return names;
}

// "B+C-": the names and directions of the keys.
std::string Keys(const CLVItemSortSpecs& keys) {
  // Reads the name stored in the key, not the bound column's name. It therefore works on unbound
  // copies and shows the spelling the key was given: a key added as "c" stays "c" even when it
  // sorts column C.
  std::string text;
  for (const auto& key : keys) text += key->SortKeyName() + (key->SortAscending() ? "+" : "-");
  return text;
}

// The keys built here are bound to no column and may name columns that do not exist; sorting that
// out is left to the SortSpecs setter.
std::shared_ptr<CLVItemSortSpecs> KeysOf(const std::vector<std::pair<std::string, bool>>& keys) {
  auto specs = std::make_shared<CLVItemSortSpecs>();
  for (const auto& [name, ascending] : keys) specs->Add(name, ascending);
  return specs;
}

// An empty set answers every query quietly: no key object, direction False, and the empty name is
// not taken for the missing primary key.
TEST(CLVItemProperties, TheFirstColumnIsThePrimaryKeyAndTheOnlySortKey) {
  CLVItemProperties set;
  EXPECT_EQ(set.PrimaryKey(), nullptr);
  EXPECT_EQ(set.SortKey(), nullptr);
  EXPECT_FALSE(set.SortAscending());
  EXPECT_FALSE(set.IsPrimaryKey(""));

  const auto a = Column(256, "A");
  set.Add(a);
  set.Add(Column(512, "B"));
  set.Add(Column(768, "C"));
  EXPECT_EQ(set.PrimaryKey(), a);
  EXPECT_EQ(set.SortKey(), a);
  EXPECT_TRUE(set.SortAscending());
  EXPECT_EQ(Keys(*set.SortSpecs()), "A+");
  EXPECT_TRUE(set.IsPrimaryKey("a"));
  EXPECT_FALSE(set.IsPrimaryKey("B"));
}

// A usable sKeyBefore wins. When it names the primary key it is passed over and sKeyAfter is
// tried: before "a" with after "B" gives ABXC, while before "A" with no second name puts X at the
// end.
TEST(CLVItemProperties, AddPlacesColumnsButNeverInFrontOfThePrimaryKey) {
  const struct {
    std::string before, after, order;
  } cases[] = {
      {"", "", "ABCX"}, {"B", "", "AXBC"}, {"c", "", "ABXC"}, {"A", "", "ABCX"},
      {"a", "B", "ABXC"}, {"", "A", "AXBC"}, {"", "c", "ABCX"},
  };
  for (const auto& c : cases) {
    const Set set = Columns({"A", "B", "C"});
    set->Add(Column(1024, "X"), c.before, c.after);
    EXPECT_EQ(Names(*set), c.order) << c.before << "/" << c.after;
  }
}

TEST(CLVItemProperties, AddIgnoresEmptyAndRepeatedNamesAndRefusesNothing) {
  const Set set = Columns({"A", "B"});
  set->Add(Column(768, ""));
  set->Add(Column(768, "b"));
  EXPECT_EQ(Names(*set), "AB");
  EXPECT_EQ(set->Item(Variant("B"))->Id(), 512) << "the first B stays";

  // The position is resolved before the column goes in, so an unknown neighbour leaves both order
  // and count as they were.
  EXPECT_EQ(ErrorRaisedBy([&] { set->Add(Column(768, "C"), "Nowhere"); }).Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(Names(*set), "AB");

  // On an empty set the failed insertion still leaves the primary key set.
  CLVItemProperties empty;
  // The first Add records the primary key before it looks up the neighbour. After the error the
  // set has a primary key yet no columns, a state in which Count and PrimaryKey disagree.
  EXPECT_EQ(ErrorRaisedBy([&] { empty.Add(Column(256, "K"), "", "Nowhere"); }).Number(),
            runtime::errInvalidProcedureCall);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.PrimaryKey()->Name(), "K");

  // The handler is registered with base 1000 on this thread, which is why the expected number is
  // built from 1000 plus the assertion code and the source carries the full method path.
  runtime::testing::InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    CLVItemProperties set;
    const runtime::ComError error = ErrorRaisedBy([&] { set.Add(nullptr); });
    EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblAssertionError));
    EXPECT_EQ(error.Source(), "Utilities.CLVItemProperties.Add");
    EXPECT_EQ(error.Description(), "Assertion failed (Invalid argument).");
  });
}

TEST(CLVItemProperties, FindsColumnsByNamePositionAndOrdinal) {
  const Set set = Columns({"A", "B", "C"});
  EXPECT_EQ(set->Count(), 3);
  EXPECT_EQ(set->Item(Variant("b"))->Name(), "B");
  EXPECT_EQ(set->Item(Variant(int32_t{3}))->Name(), "C");
  // The values just outside the range are covered on both sides: 0, since positions start at 1,
  // and 4, one past the three columns. An empty Variant is a miss as well, not an error.
  for (const Variant& missing : {Variant("X"), Variant(int32_t{0}), Variant(int32_t{4}), Variant()}) {
    EXPECT_EQ(set->Item(missing), nullptr);
    EXPECT_FALSE(set->Exists(missing));
  }
  EXPECT_EQ(set->Index("B"), 2);
  EXPECT_EQ(set->Index("b"), 0) << "Index compares exactly";
  // Ordinals must match exactly: C was created with 3 * 256 = 768, and 769 finds nothing.
  EXPECT_EQ(set->LookupById(768)->Name(), "C");
  EXPECT_EQ(set->LookupById(769), nullptr);
}

// The requested position is where the column ends up, counted after it has been taken out: B to 3
// leaves ACD, goes in front of D and gives ACBD. B to 4 finds nothing behind it and becomes last.
// C to 1 would displace the key, so it goes to the end as ABDC.
TEST(CLVItemProperties, MoveToAndMoveColumnTo) {
  const struct {
    std::string key;
    int32_t position;
    std::string order;
  } moves[] = {
      {"B", 3, "ACBD"}, {"b", 3, "ACBD"}, {"D", 2, "ADBC"}, {"C", 1, "ABDC"},  // to the key's place: the end
      {"B", 4, "ACDB"}, {"A", 3, "BCAD"},                                      // the key itself may move
      {"B", 2, "ABCD"}, {"B", 0, "ABCD"}, {"B", 5, "ABCD"}, {"X", 2, "ABCD"},
  };
  for (const auto& m : moves) {
    const Set set = Columns({"A", "B", "C", "D"});
    // MoveTo takes the position by reference, so the constant table entry needs a variable of its
    // own.
    int32_t position = m.position;
    set->MoveTo(m.key, position);
    EXPECT_EQ(Names(*set), m.order) << m.key << " to " << m.position;
  }

  // Unlike MoveTo, a drag refuses to move the primary key at all. An unknown target still counts
  // as a move, to the end, whereas an unknown source does not.
  const struct {
    std::string from, to;
    bool moved;
    std::string order;
  } drags[] = {
      {"D", "B", true, "ADBC"}, {"b", "d", true, "ACBD"}, {"B", "", true, "ACDB"}, {"B", "Nowhere", true, "ACDB"},
      {"A", "C", false, "ABCD"}, {"C", "a", false, "ABCD"}, {"C", "c", false, "ABCD"}, {"X", "B", false, "ABCD"},
  };
  for (const auto& d : drags) {
    const Set set = Columns({"A", "B", "C", "D"});
    EXPECT_EQ(set->MoveColumnTo(d.from, d.to), d.moved) << d.from << " on " << d.to;
    EXPECT_EQ(Names(*set), d.order) << d.from << " on " << d.to;
  }
}

// The key is displaced and also switched off in both ways, by Visible and by Hidden, because
// IsVisible can only be true again if the reset undoes both.
TEST(CLVItemProperties, ResetPrimaryKeyBringsTheKeyBackFirstAndShown) {
  const Set set = Columns({"A", "B", "C"});
  int32_t last = 3;
  set->MoveTo("A", last);
  set->PrimaryKey()->Visible(false);
  set->PrimaryKey()->Hidden(true);
  ASSERT_EQ(Names(*set), "BCA");
  set->ResetPrimaryKey();
  EXPECT_EQ(Names(*set), "ABC");
  EXPECT_TRUE(set->PrimaryKey()->IsVisible());
  CLVItemProperties().ResetPrimaryKey();  // nothing to do
}

// A missing list, an empty list and a list with unknown names only all fall back to the primary
// key ascending. In a mixed list the unknown key is dropped and the rest keep their order and
// direction, so c-, X+, B+ becomes c-B+.
TEST(CLVItemProperties, SortSpecsKeepsKeysNamingColumnsElseThePrimaryKey) {
  const struct {
    std::shared_ptr<CLVItemSortSpecs> keys;
    std::string held;
  } cases[] = {
      {nullptr, "A+"},
      {KeysOf({}), "A+"},
      {KeysOf({{"X", false}}), "A+"},
      {KeysOf({{"c", false}, {"X", true}, {"B", true}}), "c-B+"},
  };
  for (const auto& c : cases) {
    const Set set = Columns({"A", "B", "C"});
    set->SortSpecs(c.keys);
    EXPECT_EQ(Keys(*set->SortSpecs()), c.held);
  }
  const Set set = Columns({"A", "B", "C"});
  set->SortSpecs(KeysOf({{"c", false}}));
  EXPECT_EQ(set->SortKey(), set->Item(Variant("C")));
  EXPECT_FALSE(set->SortAscending());
  // Clearing the returned list must not reach the set, otherwise a caller could leave it without
  // any key.
  const auto copy = set->SortSpecs();
  copy->Clear();
  EXPECT_EQ(Keys(*set->SortSpecs()), "c-") << "the keys handed out are a copy";
  EXPECT_EQ(Keys(*CLVItemProperties().SortSpecs()), "") << "no primary key, no key";
}

// Each case starts from B+C-. Choosing C drops B and also C's former descending direction, giving
// C+, while reversing B keeps both keys and turns the second round with it.
TEST(CLVItemProperties, UpdateSortFollowsClicksOnHeadings) {
  const struct {
    std::string column;
    bool ascending;
    std::string held;
  } cases[] = {
      {"b", true, "B+C-"},   // the sort column, same direction: nothing
      {"B", false, "B-C+"},  // the other direction turns every key round
      {"C", true, "C+"},     // another column: one key
      {"X", false, "B+C-"},  // unknown: nothing
  };
  for (const auto& c : cases) {
    const Set set = Columns({"A", "B", "C"});
    set->SortSpecs(KeysOf({{"B", true}, {"C", false}}));
    set->UpdateSort(c.column, c.ascending);
    EXPECT_EQ(Keys(*set->SortSpecs()), c.held) << c.column;
  }
}

// Expected signs follow from "1" < "2" in A and "p" < "q" in C. With key B descending, B ties and
// A's -1 is reversed to 1. In a full compare the first key only supplies the direction: B
// descending turns C's -1 into 1. With C hidden the result is 0 although A differs, so 0 does not
// mean the same row there.
TEST(CLVItemProperties, CompareBySortKeysThenThePrimaryKeyOrByTheVisibleColumns) {
  // A is the primary key; the rows differ in A and C only.
  const auto r1 = Row("1", {{256, "1"}, {512, "x"}, {768, "p"}});
  const auto r2 = Row("2", {{256, "2"}, {512, "x"}, {768, "q"}});
  const struct {
    std::vector<std::pair<std::string, bool>> keys;
    bool full;
    bool hideC;
    int32_t expected;
  } cases[] = {
      {{}, false, false, -1},                             // A ascending
      {{{"B", false}}, false, false, 1},                  // B ties: A in B's direction
      {{{"B", true}, {"C", false}}, false, false, 1},     // C decides, descending
      {{{"C", true}}, false, false, -1},
      {{{"B", true}}, true, false, -1},                   // full: B ties, C decides
      {{{"B", false}}, true, false, 1},                   // in the first key's direction
      {{{"B", true}}, true, true, 0},                     // only the key and a hidden column differ
  };
  for (const auto& c : cases) {
    const Set set = Columns({"A", "B", "C"});
    set->SortSpecs(KeysOf(c.keys));
    set->UseFullCompare(c.full);
    set->Item(Variant("C"))->Hidden(c.hideC);
    // The count of compare calls is kept on the row and outlives a call, so it is reset before the
    // check that a full compare leaves column 256 alone.
    r1->compares.clear();
    EXPECT_EQ(set->Compare(r1, r2), c.expected) << Keys(*set->SortSpecs()) << " full " << c.full;
    // Swapping the rows must flip the sign exactly, as sorting with this comparison relies on it.
    EXPECT_EQ(set->Compare(r2, r1), -c.expected);
    if (c.full) {
      EXPECT_EQ(r1->compares[256], 0) << "the full compare never asks the primary key";
    }
  }
  EXPECT_EQ(CLVItemProperties().Compare(r1, r2), 0);
}

TEST(CLVItemProperties, KeysReadWithoutXmlLetStayUnboundUntilSortSpecsIsSet) {
  const Set saved = Columns({"A", "B"});
  saved->UpdateSort("B", false);
  XMLPropertyBag bag;
  bag.Contents(saved->XML());
  CLVItemProperties read;
  // RestoreState fills the set without going through the XML setter, which is the step that would
  // bind the keys. The key still has its name, so Keys shows "B-", but it stands for no column:
  // SortKey answers with nothing, while Compare and the icon calls raise.
  bag.RestoreState(read);
  EXPECT_EQ(Names(read), "AB");
  EXPECT_EQ(Keys(*read.SortSpecs()), "B-");
  EXPECT_EQ(read.SortKey(), nullptr);
  const auto row = Row("1", {});
  EXPECT_EQ(ErrorRaisedBy([&] { read.Compare(row, row); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { read.SetLVHeaderIcon(0); }).Number(), runtime::errObjectNotSet);
  EXPECT_EQ(ErrorRaisedBy([&] { read.ClearLVHeaderIcon(0); }).Number(), runtime::errObjectNotSet);
  // Handing the set its own copy of the keys is enough to bind them, because the setter looks each
  // name up among the columns.
  read.SortSpecs(read.SortSpecs());
  EXPECT_EQ(read.SortKey(), read.Item(Variant("B")));
  EXPECT_EQ(read.Compare(row, row), 0);
}

// The flags are copied even when there are no columns. Bindings must point into the clone: were a
// key still bound to the original's column, changes to the clone's columns would not affect its
// sorting.
TEST(CLVItemProperties, CloneCopiesColumnsFlagsAndKeysBoundToTheCopies) {
  CLVItemProperties empty;
  empty.UseFullCompare(true);
  empty.SaveVisibleOnly(true);
  const auto emptyClone = empty.Clone();
  EXPECT_TRUE(emptyClone->UseFullCompare());
  EXPECT_TRUE(emptyClone->SaveVisibleOnly());
  EXPECT_EQ(emptyClone->Count(), 0);
  EXPECT_EQ(emptyClone->PrimaryKey(), nullptr);

  const Set set = Columns({"A", "B", "C"});
  set->SortSpecs(KeysOf({{"C", false}, {"B", true}}));
  const auto clone = set->Clone();
  EXPECT_EQ(Names(*clone), "ABC");
  EXPECT_FALSE(clone->UseFullCompare());
  EXPECT_NE(clone->Item(Variant("C")), set->Item(Variant("C")));
  EXPECT_EQ(clone->SortKey(), clone->Item(Variant("C")));
  EXPECT_EQ(clone->PrimaryKey(), clone->Item(Variant("A")));
  EXPECT_EQ(Keys(*clone->SortSpecs()), "C-B+");
  // Columns are shared pointers, so this write would show up in the original if the clone had
  // copied the pointers only.
  clone->Item(Variant("B"))->Width(10);
  EXPECT_EQ(set->Item(Variant("B"))->Width(), 2000);
}

// Saved layouts.

TEST(CLVItemProperties, SavesNamesOrderWidthsVisibilityAndKeys) {
  // B differs from the defaults in width, visibility, alignment and list flag, but only the first
  // two appear in the text. Alignment and list flag are not part of a layout and must come from
  // the code that creates the column.
  const auto set = std::make_shared<CLVItemProperties>();
  set->Add(Column(256, "A"));
  set->Add(Column(512, "B", 1500, lvpColumnRight, false, true));
  set->UpdateSort("B", false);
  EXPECT_EQ(set->XML(),
            "<PropertyBag><CLVItemProperties><Item_Count>2</Item_Count>"
            "<CLVItemProperty name=\"Item_1\"><Name>A</Name></CLVItemProperty>"
            "<CLVItemProperty name=\"Item_2\"><Name>B</Name><Width>1500</Width><Visible>False</Visible>"
            "</CLVItemProperty>"
            "<CLVItemSortSpecs name=\"SortSpecs\"><Item_Count>1</Item_Count>"
            "<CLVItemSortSpec name=\"Item_1\"><Name>B</Name><Ascending>False</Ascending></CLVItemSortSpec>"
            "</CLVItemSortSpecs></CLVItemProperties></PropertyBag>");

  // The count and the item numbers cover only the columns written. B is left out because its
  // Visible is False, yet the sort key naming B is still saved.
  set->SaveVisibleOnly(true);
  set->Item(Variant("A"))->Hidden(true);  // Hidden is not consulted
  EXPECT_EQ(set->XML(),
            "<PropertyBag><CLVItemProperties><Item_Count>1</Item_Count>"
            "<CLVItemProperty name=\"Item_1\"><Name>A</Name></CLVItemProperty>"
            "<CLVItemSortSpecs name=\"SortSpecs\"><Item_Count>1</Item_Count>"
            "<CLVItemSortSpec name=\"Item_1\"><Name>B</Name><Ascending>False</Ascending></CLVItemSortSpec>"
            "</CLVItemSortSpecs></CLVItemProperties></PropertyBag>");

  // Without columns there are no keys to save either, so the sort element is missing altogether.
  EXPECT_EQ(CLVItemProperties().XML(),
            "<PropertyBag><CLVItemProperties><Item_Count>0</Item_Count></CLVItemProperties></PropertyBag>");
}

// The layout lists A and C only. Listed columns come first in their saved order and the others
// follow, hence ACB. With SaveVisibleOnly a column missing from the layout is taken as invisible,
// so B is switched off; without it B stays visible. Its width of 777 is kept in both cases.
TEST(CLVItemProperties, AppliesTheAToCLayoutWithAndWithoutSaveVisibleOnly) {
  const Set ac = Columns({"A", "C"});
  ac->Item(Variant("C"))->Width(1234);
  const std::string layout = ac->XML();
  for (const bool visibleOnly : {true, false}) {
    const Set set = Columns({"A", "B", "C"});
    set->Item(Variant("B"))->Width(777);
    set->SaveVisibleOnly(visibleOnly);
    set->XML(layout);
    EXPECT_EQ(Names(*set), "ACB");
    EXPECT_EQ(set->Item(Variant("B"))->Visible(), !visibleOnly);
    EXPECT_EQ(set->Item(Variant("B"))->Width(), 777);
    EXPECT_EQ(set->Item(Variant("C"))->Width(), 1234);
    EXPECT_TRUE(set->Item(Variant("C"))->Visible());
  }
}

TEST(CLVItemProperties, ALayoutSavedAndRestoredSavesTheSameText) {
  const Set set = Columns({"Name", "Host", "Port", "Users"});
  // A width with a fraction checks that the number survives the trip through text unrounded.
  set->Item(Variant("Port"))->Width(640.5f);
  set->Item(Variant("Users"))->Visible(false);
  int32_t second = 2;
  set->MoveTo("Users", second);
  set->SortSpecs(KeysOf({{"Port", false}, {"Host", true}}));
  const std::string saved = set->XML();

  const Set restored = Columns({"Name", "Host", "Port", "Users"});
  restored->XML(saved);
  // Comparing the second save with the first covers names, order, widths, visibility and keys at
  // once; the checks below rule out that both texts are wrong in the same way.
  EXPECT_EQ(restored->XML(), saved);
  EXPECT_EQ(Names(*restored), "NameUsersHostPort");
  EXPECT_EQ(restored->Item(Variant("Port"))->Width(), 640.5f);
  EXPECT_EQ(restored->SortKey(), restored->Item(Variant("Port")));
}

TEST(CLVItemProperties, XmlLetTakesWhatItKnowsAndRefusesWhatIsNotXml) {
  const Set set = Columns({"A", "B", "C"});
  const std::string before = set->XML();
  set->XML("");
  EXPECT_EQ(set->XML(), before);
  runtime::testing::InFreshThread([] {
    MUtility::RegisterErrorHandler(MUtility::GlobalErrorHandler(), 1000, 10);
    const Set set = Columns({"A", "B", "C"});
    const std::string before = set->XML();
    // The elements are never closed, so parsing fails before any column is touched, and the layout
    // read afterwards equals the one taken before.
    const runtime::ComError error = ErrorRaisedBy([&] { set->XML("<PropertyBag><CLVItemProperties>"); });
    EXPECT_EQ(error.Number(), MUtility::COMError(1000 + gblUsageError));
    EXPECT_EQ(error.Description(), "Improper usage (Invalid XML string).");
    EXPECT_EQ(set->XML(), before);
  });

  // Unknown columns are skipped, unknown keys dropped, A stays first; the
  // announced count beyond the items held costs nothing.
  set->XML("<PropertyBag><CLVItemProperties><Item_Count>2000000000</Item_Count>"
           "<CLVItemProperty name=\"Item_1\"><Name>Gone</Name><Width>5</Width></CLVItemProperty>"
           "<CLVItemProperty name=\"Item_2\"><Name>a</Name><Visible>False</Visible></CLVItemProperty>"
           "<CLVItemProperty name=\"Item_3\"><Name>c</Name><Width>300</Width></CLVItemProperty>"
           "<CLVItemSortSpecs name=\"SortSpecs\"><Item_Count>1</Item_Count>"
           "<CLVItemSortSpec name=\"Item_1\"><Name>Gone</Name></CLVItemSortSpec>"
           "</CLVItemSortSpecs></CLVItemProperties></PropertyBag>");
  // "Gone" matches nothing, "a" finds A and "c" finds C, so B, which the text does not mention,
  // ends up last. The saved Visible=False for A does not last, as the primary key must stay shown,
  // and the dropped sort key leaves A ascending.
  EXPECT_EQ(Names(*set), "ACB");
  EXPECT_EQ(set->Item(Variant("C"))->Width(), 300);
  EXPECT_EQ(set->Item(Variant("B"))->Width(), 2000);
  EXPECT_TRUE(set->PrimaryKey()->Visible());
  EXPECT_EQ(Keys(*set->SortSpecs()), "A+");
}

// The header menus.

struct HeaderMenus : ::testing::Test {
  runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
  Set set = Columns({"A", "B"});
  // One entry per event, in the order raised: the event with its arguments, then the column name
  // the popup host held at that moment.
  std::vector<std::string> raised;

  HeaderMenus() {
    // The menu is expected at the cursor, so these coordinates come back in the popup request.
    system->Keys().MoveCursor(310, 42);
    const auto record = [this](std::string event) {
      // Events must arrive while the host is still loaded; after the popup call returns, its
      // column name is already empty.
      EXPECT_TRUE(set->PopupHost().Loaded()) << event;
      raised.push_back(event + " " + set->PopupHost().ColumnName());
    };
    set->OnSortByColumn = [=](const std::string& sKey, bool& fAscending) {
      record("SortByColumn(" + sKey + (fAscending ? ", True)" : ", False)"));
      // Flips the caller's variable after the text was recorded, so the recorded direction is the
      // one the menu item passed in.
      fAscending = !fAscending;
    };
    set->OnRemoveColumn = [=](const std::string& sKey) { record("RemoveColumn(" + sKey + ")"); };
    set->OnBestFitColumn = [=](const std::string& sKey) { record("BestFitColumn(" + sKey + ")"); };
    set->OnCustomizeColumns = [=] { record("CustomizeColumns"); };
    set->OnAutoFitColumns = [=] { record("AutoFitColumns"); };
    set->OnSort = [=] { record("Sort"); };
  }
};

// A caption of "-" marks a separator, which still takes up an index in the menu.
std::vector<runtime::ui::PopupMenuItem> Items(std::vector<std::pair<std::string, bool>> captions) {
  std::vector<runtime::ui::PopupMenuItem> items;
  for (auto& [caption, enabled] : captions) items.push_back({caption, enabled, caption == "-"});
  return items;
}

// A is the primary key, so its remove item is disabled; for B it is enabled. Passing False for
// fSortOk disables the three sort items and nothing else. The limited menu has neither the remove
// nor the customize item.
TEST_F(HeaderMenus, ShowTheirItemsWithTheEnablingRules) {
  set->PopupLVHeaderMenu("A");
  set->PopupLVHeaderMenu("b", false);
  set->PopupLimitedLVHeaderMenu("A", false);
  const auto menus = presenter->Menus();
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[0], (runtime::ui::PopupMenuRequest{
                          Items({{"Sort &Ascending", true}, {"Sort &Descending", true}, {"&Sort...", true}, {"-", true},
                                 {"&Remove This Column", false}, {"&Best Fit", true}, {"-", true},
                                 {"&Customize Columns...", true}, {"Auto&Fit Columns", true}}),
                          310, 42}));
  EXPECT_EQ(menus[1].Items, Items({{"Sort &Ascending", false}, {"Sort &Descending", false}, {"&Sort...", false},
                                   {"-", true}, {"&Remove This Column", true}, {"&Best Fit", true}, {"-", true},
                                   {"&Customize Columns...", true}, {"Auto&Fit Columns", true}}));
  EXPECT_EQ(menus[2].Items, Items({{"Sort &Ascending", false}, {"Sort &Descending", false}, {"&Sort...", false},
                                   {"-", true}, {"&Best Fit", true}, {"Auto&Fit Columns", true}}));
  EXPECT_TRUE(raised.empty()) << "nothing chosen";
  EXPECT_FALSE(set->PopupHost().Loaded());
}

// Choices are indexes that count separators. In the full menu 3 and 6 are separators, so Best Fit
// is 5 and Customize Columns 7; in the limited menu Best Fit moves to 4. The events carry the name
// as passed in, "b", not the column's own "B".
TEST_F(HeaderMenus, EachChoiceRaisesItsEventOnceBeforeThePopupReturns) {
  const struct {
    bool full;
    std::size_t item;
    std::string event;
  } cases[] = {
      {true, 0, "SortByColumn(b, True) b"},  {true, 1, "SortByColumn(b, False) b"},
      {true, 2, "Sort b"},                   {true, 4, "RemoveColumn(b) b"},
      {true, 5, "BestFitColumn(b) b"},       {true, 7, "CustomizeColumns b"},
      {true, 8, "AutoFitColumns b"},         {false, 0, "SortByColumn(b, True) b"},
      {false, 1, "SortByColumn(b, False) b"}, {false, 2, "Sort b"},
      {false, 4, "BestFitColumn(b) b"},      {false, 5, "AutoFitColumns b"},
  };
  for (const auto& c : cases) {
    raised.clear();
    presenter->QueueMenuChoice(c.item);
    if (c.full) {
      set->PopupLVHeaderMenu("b");
    } else {
      set->PopupLimitedLVHeaderMenu("b");
    }
    // Comparing the whole list, not just its last entry, also catches an event raised twice.
    EXPECT_EQ(raised, std::vector<std::string>{c.event});
    EXPECT_FALSE(set->PopupHost().Loaded());
    EXPECT_EQ(set->PopupHost().ColumnName(), "");
  }
}

TEST_F(HeaderMenus, AnEmptyOrUnknownNameShowsNothing) {
  set->PopupLVHeaderMenu("");
  set->PopupLVHeaderMenu("X");
  set->PopupLimitedLVHeaderMenu("X");
  EXPECT_TRUE(presenter->Record().empty());
}

TEST_F(HeaderMenus, TheHostUnloadsWhenAnEventHandlerFails) {
  // Replaces the recording handler of Best Fit, item 5 of the full menu. The error must reach the
  // caller with its number unchanged and still leave the host unloaded, or the next popup would
  // start from a stale state.
  set->OnBestFitColumn = [](const std::string&) { throw runtime::ComError(1234, "Client", "failed"); };
  presenter->QueueMenuChoice(5);
  EXPECT_EQ(ErrorRaisedBy([&] { set->PopupLVHeaderMenu("B"); }).Number(), 1234);
  EXPECT_FALSE(set->PopupHost().Loaded());
}

// Widths and header arrows on a list view.

struct ListViewColumns : ::testing::Test {
  runtime::ui::ScopedWindowHandles<runtime::ui::InMemoryWindowHandles> windows;
  runtime::ui::ScopedWindowFrames<runtime::ui::InMemoryWindowFrames> frames;
  runtime::ui::ScopedWindowSystem<runtime::ui::InMemoryWindowSystem> system;
  runtime::ui::ScopedListViews<runtime::ui::InMemoryListViews> views;
  int32_t lv = 0;
  Set set = Columns({"A", "B", "C"});

  // B is hidden, so the window gets only two columns, and its 0-based index 1 is C, the third
  // column of the set. Calls that map widths or arrows have to skip B to hit the right heading.
  ListViewColumns() {
    lv = views->CreateListView(*windows, *frames, {0, 0, 400, 200});
    set->Item(Variant("B"))->Hidden(true);
    set->Item(Variant("C"))->Width(900);
    views->AddColumn(lv, "A", 10);
    views->AddColumn(lv, "C", 10);
  }
  // The index is the window's column, counted from 0, and must exist, since the result is
  // dereferenced unchecked.
  runtime::ui::HeaderItem Heading(int32_t index) { return *views->GetHeaderItem(views->GetHeader(lv), index); }
};

TEST_F(ListViewColumns, WidthsGoToTheVisibleColumnsInTwips) {
  // The figures rest on 15 twips to a pixel: 2000 / 15 is cut to 133, 900 / 15 is 60, and on the
  // way back 30 pixels become 450 twips.
  set->SetLVColumnWidths(lv);
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 133) << "2000 twips";
  EXPECT_EQ(views->GetColumnWidth(lv, 1), 60) << "900 twips";
  views->SetColumnWidth(lv, 1, 30);
  set->GetLVColumnWidths(lv);
  EXPECT_EQ(set->Item(Variant("C"))->Width(), 450);
  EXPECT_EQ(set->Item(Variant("B"))->Width(), 2000) << "hidden columns keep theirs";
  views->AddItem(lv, "abcdefghij", {"x"});
  // The increase is given in percent and applied to the fitted width: 72 * 1.10 = 79.2, cut to 79.
  set->AutoSizeLVColumnWidths(lv, 10);
  EXPECT_EQ(views->GetColumnWidth(lv, 0), 79) << "72 pixels and 10 percent";
}

TEST_F(ListViewColumns, TheHeaderArrowFollowsTheFirstSortKey) {
  using runtime::ui::HDF_STRING;
  // Only the first key gets an arrow, though the number of keys picks the bitmap: A, the second
  // key, stays bare.
  set->SortSpecs(KeysOf({{"C", true}, {"A", false}}));
  set->SetLVHeaderIcon(lv);
  EXPECT_EQ(Heading(1).Bitmap, MListViewUtil::HeaderBitmapHandle(104)) << "ascending, several keys";
  EXPECT_EQ(Heading(1).Format, lvpColumnLeft | 0x7000);
  EXPECT_EQ(Heading(0).Bitmap, 0);

  // The same column in the other direction keeps both keys, now C-A+, so the bitmap is the
  // descending one for several keys. Clicking A next leaves a single key and another bitmap.
  set->UpdateSort("C", false);
  set->SetLVHeaderIcon(lv);
  EXPECT_EQ(Heading(1).Bitmap, MListViewUtil::HeaderBitmapHandle(103));
  set->UpdateSort("A", false);
  set->SetLVHeaderIcon(lv);
  EXPECT_EQ(Heading(0).Bitmap, MListViewUtil::HeaderBitmapHandle(101)) << "descending, one key";
  // Clears the heading of the present sort column only. C still has its bitmap from the earlier
  // sort, as the last check shows, so a caller has to clear before it changes the sort or the old
  // arrow remains.
  set->ClearLVHeaderIcon(lv);
  EXPECT_EQ(Heading(0), (runtime::ui::HeaderItem{"A", HDF_STRING, 0}));

  set->UpdateSort("B", true);  // hidden: no heading to mark
  set->SetLVHeaderIcon(lv);
  EXPECT_EQ(Heading(0).Bitmap, 0);
  EXPECT_EQ(Heading(1).Bitmap, MListViewUtil::HeaderBitmapHandle(103)) << "left as it was";
}

// Text tables.

struct TextTables : ::testing::Test {
  Set set = std::make_shared<CLVItemProperties>();
  CLVItemProperties::Rows rows;
  // Without these, Table uses control characters as separators; with them it uses tabs and line
  // ends.
  std::shared_ptr<CPrintSeparators> clipboard = MUtility::ClipboardPrintSeparators();

  TextTables() {
    set->Add(Column(256, "X"));
    set->Add(Column(512, "Y", 2000, lvpColumnRight, true, true));
    set->Add(Column(768, "Z", 2000, lvpColumnCenter));
    // Only k1 has list values for the list column Y. With list handling on, its cell becomes a and
    // b in place of "y1", and the cell of k2 is empty instead of "y2".
    rows.push_back(Row("k1", {{256, "x1"}, {512, "y1"}, {768, "z1"}}, {{512, {"a", "b"}}}));
    rows.push_back(Row("k2", {{256, "x2"}, {512, "y2"}, {768, "z2"}}));
  }
};

TEST_F(TextTables, JoinCellsRowsAndTheEndWithTheSeparators) {
  // The alignment row comes before the headings, and with the key column both start with an empty
  // cell while data rows start with the row's key. The row separator stands between lines only,
  // and the end separator follows even when there are no lines. Literals such as "\x1F" "a" are
  // split because a hex escape would otherwise swallow the letter as another digit.
  const struct {
    bool headings, alignment, keyColumn, lists, clipboard, noRows;
    std::string text;
  } cases[] = {
      {true, false, false, false, false, false, "X\x1FY\x1FZ\x1Ex1\x1Fy1\x1Fz1\x1Ex2\x1Fy2\x1Fz2\x1C"},
      {true, false, false, false, true, false, "X\tY\tZ\r\nx1\ty1\tz1\r\nx2\ty2\tz2\r\n\r\n"},
      {false, false, false, false, false, true, "\x1C"},
      {false, false, false, false, true, true, "\r\n\r\n"},
      {true, false, false, false, true, true, "X\tY\tZ\r\n\r\n"},
      {true, true, true, false, true, true, "\tAlignLeft\tAlignRight\tAlignCenter\r\n\tX\tY\tZ\r\n\r\n"},
      {false, true, true, false, true, false,
       "\tAlignLeft\tAlignRight\tAlignCenter\r\nk1\tx1\ty1\tz1\r\nk2\tx2\ty2\tz2\r\n\r\n"},
      {false, false, false, true, false, false, "x1\x1F" "a\x1D" "b\x1Fz1\x1Ex2\x1F\x1Fz2\x1C"},
      {false, false, false, true, true, false, "x1\ta\vb\tz1\r\nx2\t\tz2\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const CLVItemProperties::Rows none;
    EXPECT_EQ(set->Table(c.noRows ? none : rows, c.headings, c.alignment, c.keyColumn, c.lists,
                         c.clipboard ? clipboard : nullptr),
              c.text);
  }
}

TEST_F(TextTables, HiddenColumnsLeaveEmptyRows) {
  for (const auto& column : *set) column->Hidden(true);
  EXPECT_EQ(set->Table(rows, false), "\x1E\x1C");
  // Four empty lines, for alignment, headings and two rows, need three row separators before the
  // end mark. The key column was asked for too, but it is not written when no column is visible.
  EXPECT_EQ(set->Table(rows, true, true, true), "\x1E\x1E\x1E\x1C");
  EXPECT_EQ(set->Banner(rows[0]), "");
}

TEST_F(TextTables, TheBannerNamesEachVisibleValue) {
  const auto hostPort = Columns({"Host", "Hidden", "Port"});
  hostPort->Item(Variant("Hidden"))->Visible(false);
  EXPECT_EQ(hostPort->Banner(Row("r", {{256, "h"}, {512, "?"}, {768, "p"}})), "Host: h Port: p");
  // Y is a list column with values a and b for this row, yet the banner shows its plain value y1.
  EXPECT_EQ(set->Banner(rows[0]), "X: x1 Y: y1 Z: z1") << "list columns by Value";
  EXPECT_EQ(ErrorRaisedBy([&] { set->Banner(nullptr); }).Number(), runtime::errObjectNotSet);
}

}  // namespace
}  // namespace toolbase
