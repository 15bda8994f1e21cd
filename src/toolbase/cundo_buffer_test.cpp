/*
 * Checks the undo history through the events it raises. Recorder subscribes to all four events and
 * logs each as a line of text, so a test can compare content and order with one vector. Its change
 * handlers also overwrite some of their arguments, which shows whether the records stay untouched.
 * Take empties the log between steps, while values and objects keep growing over the whole test.
 */
#include "toolbase/cundo_buffer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/errors.hpp"

namespace toolbase {
namespace {

using runtime::Variant;

class Box : public runtime::Object {};

// Every event as one line, in the order raised.
struct Recorder {
  std::vector<std::string> events;
  std::vector<Variant> values;
  std::vector<std::shared_ptr<runtime::Object>> objects;

  // The handlers capture this, so the Recorder must stay alive and at its address while the buffer
  // raises events.
  explicit Recorder(CUndoBuffer& buffer) {
    const auto change = [this](const char* name) {
      return [this, name](const std::shared_ptr<runtime::Object>& obj, const std::string& fn, Variant& value,
                          int32_t& column, int32_t& row) {
        events.push_back(std::string(name) + " " + fn + " " + std::to_string(column) + "," + std::to_string(row));
        // Stored before the assignment below, so values holds what the buffer passed and not the
        // handler's change.
        values.push_back(value);
        objects.push_back(obj);
        value = Variant("changed by the handler");
        column = -1;
      };
    };
    buffer.OnUndo(change("Undo"));
    buffer.OnRedo(change("Redo"));
    buffer.OnUndoEnabled(
        [this](bool& enabled) { events.push_back(std::string("UndoEnabled ") + (enabled ? "T" : "F")); });
    buffer.OnRedoEnabled(
        [this](bool& enabled) { events.push_back(std::string("RedoEnabled ") + (enabled ? "T" : "F")); });
  }
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// Three edits and two undos leave Pointer at 1; the next Add drops records 2 and 3, so it answers
// 2 and its record sits at index 1.
TEST(CUndoBuffer, UndoThenAddDropsTheUndoneRecords) {
  CUndoBuffer buffer;
  Recorder seen(buffer);
  auto box = std::make_shared<Box>();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(buffer.Add(Variant("old" + std::to_string(i)), Variant("new" + std::to_string(i)), {}, box,
                         "f" + std::to_string(i), i, 10 * i),
              i);
  }
  // Nothing was undone, so Add had no records to drop and raised no RedoEnabled.
  EXPECT_EQ(seen.Take(), (std::vector<std::string>{"UndoEnabled T", "UndoEnabled T", "UndoEnabled T"}));

  EXPECT_EQ(buffer.UndoChanges(), 2);
  EXPECT_EQ(buffer.UndoChanges(), 1);
  EXPECT_EQ(seen.Take(), (std::vector<std::string>{"Undo f3 3,30", "UndoEnabled T", "RedoEnabled T", "Undo f2 2,20",
                                                   "UndoEnabled T", "RedoEnabled T"}));
  EXPECT_EQ(seen.values, (std::vector<Variant>{Variant("old3"), Variant("old2")}));
  EXPECT_EQ(seen.objects[0], box);
  EXPECT_EQ(buffer.Pointer(), 1);

  EXPECT_EQ(buffer.Add(Variant("old4"), Variant("new4")), 2);
  EXPECT_EQ(seen.Take(), (std::vector<std::string>{"RedoEnabled F", "UndoEnabled T"}));
  EXPECT_EQ(buffer.Pointer(), 2);
  EXPECT_EQ(buffer.Count(), 2);
  EXPECT_EQ(buffer.UndoCollection()[1]->OldValue, Variant("old4"));

  // Handlers changed their copies; the records kept theirs.
  EXPECT_EQ(buffer.UndoCollection()[0]->OldValue, Variant("old1"));
  EXPECT_EQ(buffer.UndoCollection()[0]->GridColumn, 1);
}

// One record is enough to reach both ends: undo brings Pointer to 0 and disables undo, redo brings
// it back to Count, here 1, and disables redo.
TEST(CUndoBuffer, EnablingFollowsTheEnds) {
  CUndoBuffer buffer;
  Recorder seen(buffer);
  buffer.Add(Variant(1), Variant(2));
  seen.Take();
  EXPECT_EQ(buffer.UndoChanges(), 0);
  // The two spaces surround the empty function name.
  EXPECT_EQ(seen.Take(), (std::vector<std::string>{"Undo  0,0", "UndoEnabled F", "RedoEnabled T"}));
  EXPECT_EQ(buffer.RedoChanges(), Variant(int32_t{1}));
  EXPECT_EQ(seen.Take(), (std::vector<std::string>{"Redo  0,0", "RedoEnabled F", "UndoEnabled T"}));
  EXPECT_EQ(seen.values.back(), Variant(2));
}

// Covers an undo on an empty buffer, a redo with nothing undone, and a second undo and a second
// redo of a single record.
TEST(CUndoBuffer, NothingToUndoOrRedoRaises9AndNoEvent) {
  CUndoBuffer buffer;
  Recorder seen(buffer);
  EXPECT_EQ(runtime::testing::ErrorOf([&] { buffer.UndoChanges(); }), 9);
  buffer.Add(Variant(1), Variant(2));
  seen.Take();
  EXPECT_EQ(runtime::testing::ErrorOf([&] { buffer.RedoChanges(); }), 9);
  buffer.UndoChanges();
  EXPECT_EQ(runtime::testing::ErrorOf([&] { buffer.UndoChanges(); }), 9);
  seen.Take();
  buffer.RedoChanges();
  seen.Take();
  EXPECT_EQ(runtime::testing::ErrorOf([&] { buffer.RedoChanges(); }), 9);
  // The range check comes before the first event, and the failed redo leaves Pointer at 1.
  EXPECT_TRUE(seen.Take().empty());
  EXPECT_EQ(buffer.Pointer(), 1);
}

// Compares the pointers, so a copy of the object would fail the test.
TEST(CUndoBuffer, AnObjectValueComesBackAsTheSameObject) {
  CUndoBuffer buffer;
  Recorder seen(buffer);
  auto oldObject = std::make_shared<Box>();
  auto mine = std::make_shared<Box>();
  buffer.Add(Variant(oldObject), Variant("text"), Variant(mine));
  buffer.UndoChanges();
  ASSERT_EQ(seen.values.size(), 1u);
  EXPECT_EQ(seen.values[0].AsObject(), oldObject);
  EXPECT_EQ(buffer.UndoCollection()[0]->PrivateVariable.AsObject(), mine);
  buffer.RedoChanges();
  EXPECT_EQ(seen.values[1], Variant("text"));
}

}  // namespace
}  // namespace toolbase
