/*
 * Checks a toolbar list against an in-memory bar, without a real window. A form hands out the bar
 * and its controls; the list reads the bands into records, is reordered by neighbours, moves or a
 * saved layout, and writes its order back to the bar. Both sides are compared by their key order,
 * so a record and its band must agree. Special bands force the awkward cases: one reports a
 * position that differs from its index, one fails while it is read. The last test follows such
 * failures into dialogs and checks that the work done before them is kept.
 */
#include "toolbase/ctoolbars.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "noticedesk/test_support.hpp"
#include "runtime/com_error.hpp"
#include "runtime/cool_bar.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/ui.hpp"

namespace toolbase {
namespace {

using noticedesk::testing::HandlerTest;
using noticedesk::testing::InFreshThread;
using runtime::Variant;
using runtime::ui::InMemoryCoolBar;
using runtime::ui::InMemoryCoolBand;

class Toolbar : public runtime::Object {};

// A form with a CoolBar and one toolbar control per key.
class Form : public ICoolBarAccessor {
public:
  std::shared_ptr<runtime::Object> CoolBar() override { return bar; }
  std::shared_ptr<runtime::Object> ToolBar(std::string_view sKey) override {
    // The first request for a key makes its control and later requests return the same one, so a
    // test can compare a band's child with the map entry by identity.
    auto& control = toolbars[std::string(sKey)];
    if (!control) control = std::make_shared<Toolbar>();
    return control;
  }
  // Bands in index order with the given positions (as the bar reports them
  // after the user dragged them about, the position is kept apart here).
  void Bands(const std::vector<std::string>& keys) {
    for (const auto& key : keys) bar->Bands()->AddBand(key, true, false, 1200);
  }
  std::vector<std::string> Keys() const { return bar->Bands()->Keys(); }

  std::shared_ptr<InMemoryCoolBar> bar = std::make_shared<InMemoryCoolBar>();
  std::map<std::string, std::shared_ptr<runtime::Object>> toolbars;
};

// A band that reports a position of its own choosing.
class PlacedBand : public InMemoryCoolBand {
public:
  explicit PlacedBand(int32_t position) : position_(position) {}
  runtime::Variant Invoke(std::string_view member, std::vector<Variant>& args) override {
    // Only reads of Position are answered here. Any other member goes to the base band, so the
    // band's real index in the bar and the position it reports can differ.
    if (runtime::SameName(member, "Position")) return Variant(position_);
    return InMemoryCoolBand::Invoke(member, args);
  }

private:
  int32_t position_;
};

// A band whose width cannot be read.
class BrokenBand : public InMemoryCoolBand {
public:
  runtime::Variant Invoke(std::string_view member, std::vector<Variant>& args) override {
    // The raise leaves the method, so the base band is never asked for a width. Every other member
    // still works, which places the failure partway through reading the band.
    if (runtime::SameName(member, "Width")) runtime::RaisePlatformError(35600, "CoolBar", "Index out of bounds");
    return InMemoryCoolBand::Invoke(member, args);
  }
};

std::vector<std::string> Keys(const CToolbars& list) {
  std::vector<std::string> keys;
  for (const auto& tb : list) keys.push_back(tb->Key());
  return keys;
}

// No test here passes a position, so all these records share position 1. The orders expected of
// them come from where the list puts them and not from stored positions.
std::shared_ptr<CToolbar> Record(const std::string& key, int32_t position = 1) {
  auto tb = std::make_shared<CToolbar>();
  tb->Initialize(key, true, false, 500, position);
  return tb;
}

TEST(CToolbars, InitializeKeepsBandOrderAndResetFollowsPositions) {
  Form form;
  // Positions disagree with insertion order on purpose: Initialize lists A, B, C as the bar holds
  // them, while Reset sorts by position into B (1), A (2), C (3).
  const std::pair<const char*, int32_t> bands[] = {{"A", 2}, {"B", 1}, {"C", 3}};
  for (const auto& [key, position] : bands) {
    auto band = std::make_shared<PlacedBand>(position);
    band->Key = key;
    form.bar->Bands()->AddBand(band);
  }
  CToolbars list;
  list.Initialize(form);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B", "C"}));
  list.Initialize(form);
  EXPECT_EQ(list.Count(), 3) << "bands already listed are skipped";
  list.Reset(form);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(list.Item(1)->Position(), 1);
  // Item(1) is now B at position 1, which starts no new row; A at position 2 does. Looking A up as
  // "a" also shows that keys ignore case.
  EXPECT_FALSE(list.Item(1)->NewRow());
  EXPECT_TRUE(list.Item("a")->NewRow());
}

TEST(CToolbar, NewRowReadsFromThePosition) {
  // The stored flag is set both through Initialize and through the setter, yet the position
  // decides: 1 reads false even when true was stored, and 3 reads true even when false was stored.
  const struct {
    int32_t position;
    bool stored;
    bool reads;
  } cases[] = {{3, false, true}, {1, true, false}, {1, false, false}, {2, true, true}};
  for (const auto& c : cases) {
    CToolbar tb;
    tb.Initialize("K", true, c.stored, 0, c.position);
    tb.NewRow(c.stored);
    EXPECT_EQ(tb.NewRow(), c.reads) << c.position;
  }
}

TEST(CToolbars, AddSkipsEmptyAndPresentKeysAndPlacesByNeighbours) {
  CToolbars list;
  // The list grows as B, then B D, then A B D (A before "b"), then A B C D (C after "B"). The
  // empty key and "a", which matches A, add nothing.
  list.Add(Record("B"));
  list.Add(Record("D"));
  list.Add(Record("A"), "b");
  list.Add(Record("C"), "", "B");
  list.Add(Record(""));
  list.Add(Record("a"));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(runtime::testing::ErrorOf([&] { list.Add(Record("E"), "missing"); }), 5);
  EXPECT_EQ(runtime::testing::ErrorOf([&] { list.Delete("missing"); }), 5);
  // The 9 passed in is a position past the four entries; the 9 expected is the error number for a
  // subscript out of range. An unknown key raises 5 instead.
  EXPECT_EQ(runtime::testing::ErrorOf([&] { list.Delete(9); }), 9);
  // Lookups differ from deletes: an unknown key or a position of 0 gives null and raises nothing.
  EXPECT_EQ(list.Item("missing"), nullptr);
  EXPECT_EQ(list.Item(0), nullptr);
  // Deleting "c" leaves A B D, so position 1 is then A and B D remain.
  list.Delete("c");
  list.Delete(1);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"B", "D"}));
}

TEST(CToolbars, MoveToPutsTheEntryAtThePosition) {
  // The target is the place the entry has afterwards: moving 1 to 3 gives 2 3 1 4. Positions 0 and
  // 5 lie outside the four entries and "9" is no key, so those cases leave the order alone.
  const struct {
    std::string key;
    int32_t position;
    std::vector<std::string> order;
  } cases[] = {
      {"1", 3, {"2", "3", "1", "4"}}, {"1", 4, {"2", "3", "4", "1"}}, {"4", 1, {"4", "1", "2", "3"}},
      {"1", 1, {"1", "2", "3", "4"}}, {"1", 0, {"1", "2", "3", "4"}}, {"1", 5, {"1", "2", "3", "4"}},
      {"9", 2, {"1", "2", "3", "4"}}, {"3", 2, {"1", "3", "2", "4"}},
  };
  for (const auto& c : cases) {
    CToolbars list;
    for (const char* key : {"1", "2", "3", "4"}) list.Add(Record(key));
    list.MoveTo(c.key, c.position);
    EXPECT_EQ(Keys(list), c.order) << c.key << " to " << c.position;
  }
}

// Update rebuilds the bar from empty, so each band must go in at the next
// index whatever the records' stored positions say.
TEST(CToolbars, UpdatePutsTheBandsInListOrderAfterMovesAndStalePositions) {
  const struct {
    const char* name;
    std::vector<std::string> moves;  // each moved to position 1, in turn
    std::vector<std::string> order;
  } cases[] = {
      {"as initialized", {}, {"A", "B", "C"}},
      {"one move", {"C"}, {"C", "A", "B"}},
      {"two moves", {"C", "B"}, {"B", "C", "A"}},
  };
  for (const auto& c : cases) {
    Form form;
    // The reported positions 3, 1, 2 would sort to B, C, A. The first case expects A, B, C, so it
    // fails if Update follows them instead of the list order.
    const std::pair<const char*, int32_t> bands[] = {{"A", 3}, {"B", 1}, {"C", 2}};
    for (const auto& [key, position] : bands) {
      auto band = std::make_shared<PlacedBand>(position);
      band->Key = key;
      form.bar->Bands()->AddBand(band);
    }
    CToolbars list;
    list.Initialize(form);  // positions 3, 1, 2 in list order
    // Each move acts on the result of the one before: A B C becomes C A B after C, then B C A
    // after B.
    for (const auto& key : c.moves) list.MoveTo(key, 1);
    EXPECT_NO_THROW(list.Update(form)) << c.name;
    EXPECT_EQ(form.Keys(), c.order) << c.name;
    // Update also renumbers the records from 1, and only the first one starts no new row. Item
    // counts from 1 while the vector from Items counts from 0, hence the i - 1.
    for (int32_t i = 1; i <= list.Count(); ++i) {
      EXPECT_EQ(list.Item(i)->Position(), i) << c.name;
      EXPECT_EQ(list.Item(i)->NewRow(), i != 1) << c.name;
      EXPECT_EQ(form.bar->Bands()->Items()[static_cast<size_t>(i - 1)]->NewRow, i != 1) << c.name;
    }
  }
}

TEST(CToolbars, SavedLayoutComesBackOnTheBar) {
  // The user dragged View to the front and hid File.
  Form form;
  form.Bands({"View", "File", "Edit"});
  form.bar->Bands()->Items()[1]->Visible = false;
  CToolbars list;
  // The list was never initialized, so the three entries in the text show that the getter reads
  // the bar itself before it writes.
  const std::string saved = list.XML(form);
  EXPECT_EQ(saved,
            "<PropertyBag><CToolbars><Item_Count>3</Item_Count>"
            "<CToolbar name=\"Item_1\"><Key>View</Key><Width>1200</Width><Visible>True</Visible>"
            "<Position>1</Position><NewRow>False</NewRow></CToolbar>"
            "<CToolbar name=\"Item_2\"><Key>File</Key><Width>1200</Width><Visible>False</Visible>"
            "<Position>2</Position><NewRow>True</NewRow></CToolbar>"
            "<CToolbar name=\"Item_3\"><Key>Edit</Key><Width>1200</Width><Visible>True</Visible>"
            "<Position>3</Position><NewRow>True</NewRow></CToolbar>"
            "</CToolbars></PropertyBag>");

  // The next start: a fresh bar in its design order, a new tool bar added.
  Form next;
  // The saved order is View, File, Edit. Tools is not in the saved text, so it follows the
  // restored ones and ends at position 4.
  next.Bands({"File", "Edit", "View", "Tools"});
  CToolbars restored;
  restored.Initialize(next);
  restored.XML(next, saved);
  EXPECT_EQ(next.Keys(), (std::vector<std::string>{"View", "File", "Edit", "Tools"}));
  EXPECT_EQ(Keys(restored), (std::vector<std::string>{"View", "File", "Edit", "Tools"}));
  EXPECT_FALSE(next.bar->Bands()->Items()[1]->Visible);
  // The rebuilt band must hold the very control the form keeps under its key, not merely an equal
  // one.
  EXPECT_EQ(next.bar->Bands()->Items()[0]->Child, next.toolbars["View"]);
  EXPECT_TRUE(next.bar->Bands()->Items()[3]->NewRow);
  EXPECT_EQ(restored.Item("Tools")->Position(), 4);
}

TEST(CToolbars, ALayoutNamingMissingToolbarsOrLackingWidthsStillApplies) {
  Form form;
  form.Bands({"A", "B", "C"});
  CToolbars list;
  list.Initialize(form);
  // Gone matches no toolbar and takes no place, so C comes first and A second. B is not named in
  // the layout and follows them: C, A, B.
  list.XML(form,
           "<PropertyBag><CToolbars><Item_Count>3</Item_Count>"
           "<CToolbar name=\"Item_1\"><Key>Gone</Key></CToolbar>"
           "<CToolbar name=\"Item_2\"><Key>C</Key></CToolbar>"
           "<CToolbar name=\"Item_3\"><Key>A</Key><Visible>False</Visible></CToolbar>"
           "</CToolbars></PropertyBag>");
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(form.Keys(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(list.Item("C")->Width(), 1000) << "a record without a Width reads 1000";
  EXPECT_FALSE(list.Item("A")->Visible());
  EXPECT_FALSE(list.Exists("Gone"));

  // A count far above what is there reads only what is there.
  list.XML(form,
           "<PropertyBag><CToolbars><Item_Count>2000000000</Item_Count>"
           "<CToolbar name=\"Item_1999999999\"><Key>B</Key></CToolbar>"
           "</CToolbars></PropertyBag>");
  // The order before was C, A, B. The one named entry, B, moves to the front although its number
  // is far from 1, and the others keep their order behind it.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(HandlerTest, ToolbarFailuresAreShownInACriticalBox) {
  InFreshThread([] {
    // Must be in place before the first failing call, because the dialogs checked below are read
    // back from it.
    runtime::ui::ScopedPresenter<runtime::ui::ScriptedPresenter> presenter;
    Form form;
    form.Bands({"A", "B"});
    // Added last, so A and B have been read by the time its width raises. Its Key is never set,
    // which is why the bar's keys end in an empty one further down.
    form.bar->Bands()->AddBand(std::make_shared<BrokenBand>());
    CToolbars list;
    list.Initialize(form);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B"})) << "what was read before the failure stays";

    // Text that cannot be parsed must leave both the list and the bar as they were.
    list.XML(form, "not xml");
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(form.Keys(), (std::vector<std::string>{"A", "B", ""}));

    const auto dialogs = presenter->Dialogs();
    // An assertion that stops the body here, since the lines below index the first two dialogs:
    // one from Initialize, one from the failed layout.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].Title, "Utilities");
    EXPECT_EQ(dialogs[0].Icon, runtime::ui::vbCritical);
    EXPECT_EQ(dialogs[0].Text, "Description:Index out of bounds\r\nNumber:35600\r\nSource:CToolBars::Initialize");
    // Only the start and the end are pinned, so the parser's own wording may change without
    // breaking the test.
    EXPECT_TRUE(dialogs[1].Text.starts_with("Description:")) << dialogs[1].Text;
    EXPECT_TRUE(dialogs[1].Text.ends_with("\r\nSource:CToolBars::letXML")) << dialogs[1].Text;

    // The getter reads the bar again and meets the broken band, which adds a third dialog, but it
    // still returns the two records it has.
    const std::string partial = list.XML(form);
    EXPECT_TRUE(partial.starts_with("<PropertyBag><CToolbars><Item_Count>2</Item_Count>")) << partial;
    const auto after = presenter->Dialogs();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(after[2].Text.ends_with("\r\nSource:CToolBars::Reset"))
        << "Reset fails on the broken band; the get goes on";
  });
}

}  // namespace
}  // namespace toolbase
