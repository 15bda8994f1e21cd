/*
 * Runs CHistory through its moves, limits, lock, events and control filling, then checks the
 * per-thread history of GUtilityHistory. The HistoryTest fixture hooks both kinds of event before
 * each test and writes every call into events_ as text, so one list shows what was raised and in
 * which order. Tests call TakeEvents to throw away the records of their setup, which leaves only
 * the step under test for the next comparison. Setting cancelMoves_ turns the fixture's BeforeMove
 * handler into a veto. Some tests build a CHistory of their own, which the fixture's handlers do
 * not hear.
 */
#include "toolbase/chistory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/controls.hpp"
#include "runtime/testing/fresh_thread.hpp"
#include "toolbase/gutility_history.hpp"
#include "toolbase/mutility_controls.hpp"

namespace toolbase {
namespace {

using runtime::ui::InMemoryButtonMenus;
using runtime::ui::InMemoryComboBox;
using runtime::ui::InMemoryMenuArray;
using Strings = std::vector<std::string>;

// A history with a record of its events: "push ''", "prev 'b'", "before".
class HistoryTest : public ::testing::Test {
protected:
  HistoryTest() {
    history_.OnStateChange([this](EHistoryStateChangeType type, const std::string& key) {
      // Indexed by the enum value, so the order must follow EHistoryStateChangeType, from clear at
      // 0 to push at 4.
      static const char* const kNames[] = {"clear", "next", "prev", "to", "push"};
      events_.push_back(std::string(kNames[type]) + " '" + key + "'");
    });
    history_.OnBeforeMove([this](bool& fCancel) {
      events_.push_back("before");
      // This handler is registered first, so it sees fCancel as MayMove set it, even in a test
      // that adds another handler.
      EXPECT_FALSE(fCancel);
      fCancel = cancelMoves_;
    });
  }

  void Push(const Strings& keys) {
    for (const auto& key : keys) history_.PushItem(key, "Label " + key);
  }

  Strings Keys() const {
    Strings keys;
    for (int32_t i = 1; i <= history_.Size(); ++i) keys.push_back(history_.Key(i));
    return keys;
  }

  // The events since the last call.
  Strings TakeEvents() { return std::exchange(events_, {}); }

  CHistory history_;
  Strings events_;
  bool cancelMoves_ = false;
};

TEST_F(HistoryTest, StartsEmptyAndUnlocked) {
  EXPECT_EQ(history_.Name(), "");
  EXPECT_EQ(history_.MaxSize(), 20);
  EXPECT_EQ(history_.Size(), 0);
  EXPECT_EQ(history_.Position(), 0);
  EXPECT_FALSE(history_.Locked());
  EXPECT_FALSE(history_.CanMoveNext());
  EXPECT_FALSE(history_.CanMovePrev());
  EXPECT_EQ(history_.CurrentKey(), "");
  EXPECT_EQ(history_.TopLabel(), "");
  EXPECT_EQ(history_.LookupByKey("a"), 0);
}

TEST_F(HistoryTest, PushesAndMovesWithEvents) {
  Push({"a", "b", "c"});
  EXPECT_EQ(history_.Size(), 3);
  EXPECT_EQ(history_.Position(), 3);
  EXPECT_FALSE(history_.CanMoveNext());
  EXPECT_TRUE(history_.CanMovePrev());
  // The position runs 3, 2, 1, stays at 1 for the third call, and returns to 2 with MoveNext.
  // Three moves succeed, so six records follow those of the three pushes.
  history_.MovePrev();
  history_.MovePrev();
  history_.MovePrev();  // at the oldest: nothing, not even BeforeMove
  EXPECT_EQ(history_.Position(), 1);
  EXPECT_FALSE(history_.CanMovePrev());
  EXPECT_TRUE(history_.CanMoveNext());
  history_.MoveNext();
  EXPECT_EQ(TakeEvents(), (Strings{"push ''", "push ''", "push ''", "before", "prev 'b'", "before", "prev 'a'",
                                   "before", "next 'b'"}));

  EXPECT_EQ(history_.CurrentKey(), "b");
  EXPECT_EQ(history_.CurrentLabel(), "Label b");
  EXPECT_EQ(history_.TopKey(), "c");
  EXPECT_EQ(history_.TopLabel(), "Label c");
  EXPECT_EQ(history_.Key(1), "a");
  EXPECT_EQ(history_.Label(3), "Label c");
  for (const int32_t outside : {0, -1, 4}) {
    EXPECT_EQ(history_.Key(outside), "");
    EXPECT_EQ(history_.Label(outside), "");
  }
}

TEST_F(HistoryTest, PushingDropsTheForwardEntries) {
  Push({"a", "b", "c"});
  // With a current, b and c are forward entries; pushing d erases both and lands at position 2.
  history_.MoveToPosition(1);
  Push({"d"});
  EXPECT_EQ(Keys(), (Strings{"a", "d"}));
  EXPECT_EQ(history_.Position(), 2);
  EXPECT_FALSE(history_.CanMoveNext());
}

TEST_F(HistoryTest, IgnoresAnEmptyOrCurrentKeyButRepeatsAnOlderOne) {
  Push({"a"});
  TakeEvents();
  // The key equals the current one, so the whole call is ignored, including the new label.
  history_.PushItem("a", "again");
  history_.PushItem("");
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(history_.CurrentLabel(), "Label a");
  // "A" differs from the current "a" by case and is added. After that "a" differs from the current
  // "A", so it is added too, although an equal key is already at position 1.
  Push({"A", "a"});
  EXPECT_EQ(Keys(), (Strings{"a", "A", "a"})) << "the current key is compared with case";
}

TEST_F(HistoryTest, AFullHistoryDropsTheOldest) {
  // One push more than the default maximum: the 21st finds 20 entries and drops k1, so k2 becomes
  // the oldest.
  for (int i = 1; i <= 21; ++i) Push({"k" + std::to_string(i)});
  EXPECT_EQ(history_.Size(), 20);
  EXPECT_EQ(history_.Position(), 20);
  EXPECT_EQ(history_.Key(1), "k2");
  EXPECT_EQ(history_.TopKey(), "k21");
  history_.MaxSize(5);
  EXPECT_EQ(history_.MaxSize(), 20) << "only an empty history takes a new size";
}

TEST_F(HistoryTest, MaxSizeChangesOnlyWhileEmptyAndAboveZero) {
  history_.MaxSize(0);
  history_.MaxSize(-3);
  EXPECT_EQ(history_.MaxSize(), 20);
  history_.MaxSize(3);
  Push({"a", "b", "c", "d"});
  EXPECT_EQ(Keys(), (Strings{"b", "c", "d"}));
  history_.MaxSize(1);
  EXPECT_EQ(history_.MaxSize(), 3);
  history_.Clear();
  // Accepted now because Clear has emptied the history. With a maximum of 1, pushing y first drops
  // x.
  history_.MaxSize(1);
  Push({"x", "y"});
  EXPECT_EQ(Keys(), Strings{"y"});
}

TEST_F(HistoryTest, ValidatedMovesCanBeCancelled) {
  Push({"a", "b", "c"});
  // The middle position leaves a move open in both directions, so only the veto can stop the three
  // calls below.
  history_.MoveToPosition(2);
  TakeEvents();

  cancelMoves_ = true;
  history_.MoveNext();
  history_.MovePrev();
  history_.MoveToPosition(1);
  EXPECT_EQ(history_.Position(), 2);
  EXPECT_EQ(TakeEvents(), (Strings{"before", "before", "before"})) << "no StateChange after a veto";

  // cancelMoves_ is still true here. The position goes 2, 3, 2, 1 because unvalidated moves skip
  // the handlers.
  history_.MoveNext(false);
  history_.MovePrev(false);
  history_.MoveToPosition(1, false);
  EXPECT_EQ(history_.Position(), 1);
  EXPECT_EQ(TakeEvents(), (Strings{"next 'c'", "prev 'b'", "to 'a'"})) << "unvalidated moves ask nobody";
}

TEST_F(HistoryTest, MovingToThePositionItIsAtStillRaisesTheEvents) {
  Push({"a", "b"});
  TakeEvents();
  history_.MoveToPosition(2);
  // Positions 0 and 3 are outside the two entries. The range check comes before MayMove, so they
  // do not even leave a "before" record.
  history_.MoveToPosition(0);
  history_.MoveToPosition(3);
  EXPECT_EQ(TakeEvents(), (Strings{"before", "to 'b'"}));
}

TEST_F(HistoryTest, SynchronizingThePositionRaisesNothing) {
  Push({"a", "b", "c"});
  TakeEvents();
  history_.SynchronizePosition(1);
  EXPECT_EQ(history_.Position(), 1);
  history_.SynchronizePosition(4);
  history_.SynchronizePosition(0);
  EXPECT_EQ(history_.Position(), 1);
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(HistoryTest, AMoveVetoHandlerThatEmptiesTheHistoryStopsTheMove) {
  Push({"a", "b"});
  // Stepping back to position 1 lets MoveNext pass its first check and reach the handler. The
  // handler clears the history, and the second check must then stop the move, or the position
  // would point past the empty vector. MoveToPosition finds the history empty already and stops at
  // its first check.
  history_.MovePrev(false);
  history_.OnBeforeMove([this](bool&) { history_.Clear(); });
  history_.MoveNext();
  history_.MoveToPosition(2);
  EXPECT_EQ(history_.Size(), 0);
  EXPECT_EQ(history_.Position(), 0);
}

TEST_F(HistoryTest, StateChangeRunsLockedYetMayMove) {
  Push({"a", "b", "c"});
  bool lockedDuringEvent = false;
  bool moved = false;
  history_.OnStateChange([&](EHistoryStateChangeType type, const std::string&) {
    lockedDuringEvent = history_.Locked();
    // These three calls are ignored because the event runs with a lock count of 1 or more.
    history_.PushItem("ignored");
    history_.Clear();
    history_.RemoveItem(1);
    if (type == hryMovePrev && !moved) {
      // Limits the handler to one extra step: the outer move goes from 3 to 2, the nested one from
      // 2 to 1, and the nested event moves no further.
      moved = true;
      history_.MovePrev(false);
    }
  });
  history_.MovePrev(false);
  EXPECT_TRUE(lockedDuringEvent);
  EXPECT_FALSE(history_.Locked());
  EXPECT_EQ(Keys(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(history_.Position(), 1) << "the handler moved once more";
}

TEST_F(HistoryTest, AFailingHandlerLeavesTheHistoryUnlocked) {
  history_.OnStateChange([](EHistoryStateChangeType, const std::string&) { throw std::runtime_error("handler"); });
  // The entry is stored before the handlers run, so "a" stays current although PushItem throws.
  // The lock is released while the exception passes through.
  EXPECT_THROW(history_.PushItem("a"), std::runtime_error);
  EXPECT_FALSE(history_.Locked());
  EXPECT_EQ(history_.CurrentKey(), "a");
}

TEST_F(HistoryTest, TheLockIsACounterWithoutLowerLimit) {
  // The count goes to -1 here, then 0, 1 and 2 with the three PushLock calls. One PopLock leaves
  // 1, still locked; the next gives 0, and pushing works again.
  history_.PopLock();
  EXPECT_FALSE(history_.Locked());
  history_.PushLock();
  EXPECT_FALSE(history_.Locked()) << "-1 + 1 is 0";
  history_.PushLock();
  history_.PushLock();
  EXPECT_TRUE(history_.Locked());
  Push({"a"});
  history_.Clear();
  EXPECT_EQ(history_.Size(), 0) << "pushed nothing while locked";
  history_.PopLock();
  EXPECT_TRUE(history_.Locked());
  history_.PopLock();
  Push({"a"});
  history_.PushLock();
  history_.Clear();
  history_.RemoveItem(1);
  EXPECT_EQ(Keys(), Strings{"a"}) << "neither cleared nor removed while locked";
}

TEST_F(HistoryTest, ClearEmptiesAndReports) {
  Push({"a", "b"});
  TakeEvents();
  history_.Clear();
  EXPECT_EQ(history_.Size(), 0);
  EXPECT_EQ(history_.Position(), 0);
  EXPECT_EQ(TakeEvents(), Strings{"clear ''"});
}

TEST_F(HistoryTest, LooksUpTheOldestMatchingKey) {
  // "alpha" can follow because only the current key, "beta", is compared. Ignoring case, the
  // search stops at position 1; with case it passes "Alpha" and finds position 3.
  Push({"Alpha", "beta", "alpha"});
  EXPECT_EQ(history_.LookupByKey("ALPHA"), 1);
  EXPECT_EQ(history_.LookupByKey("alpha", false), 3);
  EXPECT_EQ(history_.LookupByKey("ALPHA", false), 0);
  EXPECT_EQ(history_.LookupByKey("gamma"), 0);
}

TEST_F(HistoryTest, RemovingKeepsTheCurrentEntryCurrent) {
  // Each row is a position, the entry to remove, the keys left and the key then current. In {3, 1}
  // the current c moves down to position 2. In {2, 2} the current b goes, and the newest, d, takes
  // over rather than a neighbour. Removing 0 or 5 is out of range and changes nothing.
  const struct {
    int32_t position, removed;
    Strings keys;
    std::string current;
  } cases[] = {
      {3, 1, {"b", "c", "d"}, "c"},       {2, 3, {"a", "b", "d"}, "b"},       {2, 2, {"a", "c", "d"}, "d"},
      {4, 4, {"a", "b", "c"}, "c"},       {1, 1, {"b", "c", "d"}, "d"},       {2, 0, {"a", "b", "c", "d"}, "b"},
      {2, 5, {"a", "b", "c", "d"}, "b"},
  };
  for (const auto& c : cases) {
    CHistory history;
    for (const char* key : {"a", "b", "c", "d"}) history.PushItem(key);
    history.SynchronizePosition(c.position);
    int events = 0;
    // Registered after the pushes, so the count covers RemoveItem alone.
    history.OnStateChange([&](EHistoryStateChangeType, const std::string&) { ++events; });
    history.RemoveItem(c.removed);
    Strings keys;
    for (int32_t i = 1; i <= history.Size(); ++i) keys.push_back(history.Key(i));
    EXPECT_EQ(keys, c.keys) << "removing " << c.removed << " at " << c.position;
    EXPECT_EQ(history.CurrentKey(), c.current) << "removing " << c.removed << " at " << c.position;
    EXPECT_EQ(events, 0);
  }
  // Removing the only entry must bring the position back to 0, the value of an empty history.
  CHistory single;
  single.PushItem("only");
  single.RemoveItem(1);
  EXPECT_EQ(single.Size(), 0);
  EXPECT_EQ(single.Position(), 0);
}

TEST_F(HistoryTest, RemovedHandlersHearNothing) {
  CHistory history;
  int calls = 0;
  const auto id = history.OnStateChange([&](EHistoryStateChangeType, const std::string&) { ++calls; });
  history.PushItem("a");
  history.RemoveHandler(id);
  history.PushItem("b");
  EXPECT_EQ(calls, 1);
}

// Joins text and tag with a bar, so one comparison covers both.
Strings MenuTexts(runtime::ui::ButtonMenus& menus) {
  Strings texts;
  for (int32_t i = 1; i <= menus.Count(); ++i) texts.push_back(menus.Item(i).Text() + "|" + menus.Item(i).Tag());
  return texts;
}

TEST_F(HistoryTest, FillsTheButtonMenusNearestFirst) {
  history_.PushItem("a", "Sales & Traffic");
  Push({"b", "c", "d"});
  // At position 3 of 4, the entries behind are b and a, and the only one ahead is d.
  history_.SynchronizePosition(3);
  InMemoryButtonMenus menus;
  // This entry must vanish, which shows that the menu is cleared before it is filled.
  menus.Add("stale");

  EXPECT_EQ(history_.UpdatePrevButtonMenu(menus, "back"), 0);
  EXPECT_EQ(MenuTexts(menus), (Strings{"Label b|back", "Sales && Traffic|back"}));
  EXPECT_EQ(history_.UpdateNextButtonMenu(menus, "fwd"), 0);
  EXPECT_EQ(MenuTexts(menus), Strings{"Label d|fwd"});

  // At the oldest entry the back menu would start at position 0, which is out of range, so it ends
  // up empty while the forward menu gets all three others.
  history_.SynchronizePosition(1);
  history_.UpdatePrevButtonMenu(menus, "back");
  EXPECT_EQ(menus.Count(), 0);
  history_.UpdateNextButtonMenu(menus, "fwd");
  EXPECT_EQ(menus.Count(), 3);
}

TEST_F(HistoryTest, FillsTheComboBoxNewestFirstAndSelectsTheNewest) {
  history_.PushItem("a", "A & B");
  history_.PushItem("b", "Longest label");
  history_.PushItem("c", "C");
  history_.SynchronizePosition(1);
  InMemoryComboBox combo;
  combo.AddItem("stale");
  combo.ListIndex(0);

  EXPECT_EQ(history_.UpdateHistoryComboBox(combo), 3);
  Strings entries;
  for (int32_t i = 0; i < combo.ListCount(); ++i) entries.push_back(combo.List(i));
  EXPECT_EQ(entries, (Strings{"C", "Longest label", "A & B"})) << "labels unchanged";
  EXPECT_EQ(combo.ListIndex(), 0) << "the newest, whatever the position";
  // "Longest label" has 13 characters, and the width is that count times the dialog unit.
  EXPECT_EQ(combo.DroppedWidth(), 13 * MUtility::GetFontDialogUnits());

  CHistory empty;
  EXPECT_EQ(empty.UpdateHistoryComboBox(combo), 0);
  EXPECT_EQ(combo.ListCount(), 0);
  EXPECT_EQ(combo.ListIndex(), -1);
  EXPECT_EQ(combo.DroppedWidth(), 0);
}

TEST_F(HistoryTest, FillsTheMenuArrayOldestFirstAndChecksTheCurrent) {
  InMemoryMenuArray menu;
  // Loads more items than the history has entries, so UBound falling to 2 proves that the surplus
  // was unloaded.
  for (int32_t i = 1; i <= 5; ++i) menu.Load(i);
  history_.PushItem("a", "Sales & Traffic");
  history_.PushItem("b", "");
  history_.PushItem("c", "Third");
  history_.SynchronizePosition(3);

  EXPECT_EQ(history_.UpdateHistoryMenu(menu), 3);
  EXPECT_EQ(menu.UBound(), 2) << "the earlier items are gone";
  EXPECT_EQ(menu.Item(0).Caption(), "Sales && Traffic");
  EXPECT_TRUE(menu.Item(0).Visible());
  EXPECT_FALSE(menu.Item(0).Checked());
  // The empty label leaves a gap instead of moving later entries up: the third entry still has
  // index 2, one less than its position.
  EXPECT_FALSE(menu.IsLoaded(1)) << "an empty label shows no item";
  EXPECT_EQ(menu.Item(2).Caption(), "Third");
  EXPECT_TRUE(menu.Item(2).Checked());
  EXPECT_TRUE(menu.Item(2).Enabled());
  EXPECT_TRUE(menu.Item(2).Visible());
  EXPECT_EQ(menu.Item(2).Tag(), "");

  CHistory empty;
  // Item 0 remains after the array is unloaded, but hidden and with a blank caption.
  EXPECT_EQ(empty.UpdateHistoryMenu(menu), 0);
  EXPECT_EQ(menu.UBound(), 0);
  EXPECT_FALSE(menu.Item(0).Visible());
  EXPECT_EQ(menu.Item(0).Caption(), "");
}

TEST(URLHistory, OnePerThread) {
  const GUtilityHistory utility;
  const std::shared_ptr<CHistory> mine = utility.URLHistory();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(utility.URLHistory(), mine);
  std::shared_ptr<CHistory> other;
  // The second thread must receive a history of its own with default settings. The pointer is kept
  // outside the lambda so that it can be compared after that thread's work.
  runtime::testing::InFreshThread([&] {
    other = GUtilityHistory{}.URLHistory();
    EXPECT_EQ(other->MaxSize(), 20);
    EXPECT_EQ(other->Size(), 0);
  });
  EXPECT_NE(other, mine);
}

}  // namespace
}  // namespace toolbase
