// The column, sort-key and hidden-field lists, and the shared Item rules of
// every collection of the library.
#include <gtest/gtest.h>

#include "sheetplan/ccolumns.hpp"
#include "sheetplan/chide_fields.hpp"
#include "sheetplan/creport_ranges.hpp"
#include "sheetplan/csort_infos.hpp"

namespace sheetplan {
namespace {

using runtime::Variant;

TEST(Lists, ItemGivesNothingForAMissingPositionOrAnyKey) {
  CColumns columns;
  CSortInfos keys;
  CHideFields fields;
  CReportRanges ranges;
  EXPECT_EQ(columns.Count(), 0);
  EXPECT_EQ(columns.Item(1), nullptr);
  columns.Add("Call", "");
  keys.Add(2, true);
  fields.Add("3");
  // A range made of nothing but nulls still counts as a member, so Item(3) below returns an object
  // and null is left to mean that nothing was found.
  for (int i = 0; i < 3; ++i) ranges.Add(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

  // Positions start at 1, so 0 misses just as 99 and -1 do. The text and the Null value show that
  // an unusable index gives null and raises no error.
  for (const Variant& index : {Variant(0), Variant(99), Variant(-1), Variant("absent"), Variant::Null()}) {
    EXPECT_EQ(columns.Item(index), nullptr);
    EXPECT_EQ(keys.Item(index), nullptr);
    EXPECT_EQ(fields.Item(index), nullptr);
    EXPECT_EQ(ranges.Item(index), nullptr);
  }
  EXPECT_NE(columns.Item(1), nullptr);
  EXPECT_NE(ranges.Item(3), nullptr);
  EXPECT_EQ(ranges.Count(), 3);
}

TEST(Lists, MembersKeepWhatWasAddedInOrderDuplicatesIncluded) {
  CHideFields fields;
  fields.Add("3");
  fields.Add("5");
  // The repeated value is kept as a member of its own; these lists hold no keys that could clash.
  fields.Add("3");
  ASSERT_EQ(fields.Count(), 3);
  std::vector<std::string> seen;
  for (const auto& field : fields.NewEnum()) seen.push_back(field->FieldNum());
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "5", "3"}));

  CSortInfos keys;
  keys.Add(2, true);
  keys.Add(4, false);
  EXPECT_EQ(keys.Item(2)->SortColumn(), 4);
  EXPECT_FALSE(keys.Item(2)->SortOrder());
  EXPECT_TRUE(keys.NewEnum().front()->SortOrder());

  CColumns columns;
  const auto added = columns.Add("Call Drops", "Long");
  // Add returns the stored object itself and no copy, so the label changed through it further down
  // shows up in the list.
  EXPECT_EQ(columns.Item(1), added);
  EXPECT_EQ(added->Label(), "Call Drops");
  EXPECT_EQ(added->DataType(), "Long");
  added->Label("Calls");
  EXPECT_EQ(columns.NewEnum().front()->Label(), "Calls");
}

}  // namespace
}  // namespace sheetplan
