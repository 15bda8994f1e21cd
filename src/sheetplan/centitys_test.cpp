/*
 * Checks the block collection and the ranges its blocks build from plain row numbers. The
 * fixture's Add turns a Rows value into the long argument list of CEntitys::Add, and Addresses
 * reads the finished ranges back as text, so a test states rows going in and addresses coming out.
 * Ranges come into being on the first ReportRange call, which is why tests change the sheet before
 * that call and look for range errors there rather than on Add. AddArray is the exception, since
 * it sets the ranges itself.
 */
#include "sheetplan/centitys.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "spreadsheet/test_support.hpp"

namespace sheetplan {
namespace {

using runtime::Variant;
using runtime::VariantArray;
using spreadsheet::testing::ErrorOf;
using spreadsheet::testing::ErrorRaisedBy;

// The rows stand here in the order they follow down the sheet, which is not the parameter order of
// CEntitys::Add. All are int32_t, so a swapped pair would compile without complaint.
struct Rows {
  int32_t titleBegin, summaryTitle, beginDataTitle, endDataTitle, dataBegin, dataEnd;
};

class EntitysTest : public spreadsheet::testing::ModelTest {
protected:
  std::shared_ptr<CEntity> Add(std::string_view name, Rows rows, int16_t labels,
                               const spreadsheet::WorksheetPtr& sheet, ERptType type = eIndividual) {
    // The data rows move ahead of the title rows here to match the callee; 11 is a fixed highlight
    // row that the name test reads back.
    return blocks_.Add(name, rows.titleBegin, rows.dataBegin, rows.dataEnd, rows.summaryTitle, rows.beginDataTitle,
                       rows.endDataTitle, 11, type, labels, sheet);
  }

  // The six addresses, in the order Titles, HighLightSummary, Header,
  // Totals, Data, PrintArea.
  static std::vector<std::string> Addresses(const std::shared_ptr<CReportRange>& range) {
    return {range->Titles()->Address(), range->HighLightSummary()->Address(), range->Header()->Address(),
            range->Totals()->Address(),  range->Data()->Address(),             range->PrintArea()->Address()};
  }

  static VariantArray Longs(std::vector<int32_t> values) {
    std::vector<Variant> items;
    for (const int32_t value : values) items.emplace_back(value);
    return VariantArray::Of(std::move(items), 1);
  }

  CEntitys blocks_;
  spreadsheet::WorksheetPtr sheet_ = NewSheet();
};

// With rows 10, 12, 13, 14, 15, 40 and 5 labels, the titles take four rows (10 to 13), row 15
// holds the totals and the data starts one row below, at 16. Column A is outside the label count,
// so the last column is 1 + 5 = 6, which is F. With 0 labels the last column is 1, left of B, and
// the corners swap into A:B.
TEST_F(EntitysTest, GeometryOfABlock) {
  struct Case {
    Rows rows;
    int16_t labels;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {{10, 12, 13, 14, 15, 40},
       5,
       {"$A$10:$A$13", "$A$12", "$B$13:$F$14", "$B$15:$F$15", "$B$16:$F$40", "$A$10:$F$40"}},
      // Data ending on the totals row: the corners swap into two rows.
      {{10, 12, 13, 14, 15, 15},
       5,
       {"$A$10:$A$13", "$A$12", "$B$13:$F$14", "$B$15:$F$15", "$B$15:$F$16", "$A$10:$F$16"}},
      // No label columns: the label ranges still cover column B.
      {{1, 3, 5, 6, 7, 9}, 0, {"$A$1:$A$4", "$A$3", "$A$5:$B$6", "$A$7:$B$7", "$A$8:$B$9", "$A$1:$B$9"}},
  };
  for (const Case& c : cases) {
    CEntitys blocks;
    const auto block = blocks.Add("Cell 1", c.rows.titleBegin, c.rows.dataBegin, c.rows.dataEnd, c.rows.summaryTitle,
                                  c.rows.beginDataTitle, c.rows.endDataTitle, 11, eIndividual, c.labels, sheet_);
    EXPECT_EQ(Addresses(block->ReportRange()), c.addresses) << c.labels << " " << c.rows.dataEnd;
    EXPECT_EQ(block->ReportRange()->Worksheet(), sheet_);
  }
}

TEST_F(EntitysTest, RangesAreBuiltOnceOnTheSheetSetBeforeTheFirstGet) {
  const auto other = sheet_->Parent()->Sheets()->Add();
  const auto block = Add("Cell 1", {10, 12, 13, 14, 15, 40}, 5, sheet_);
  block->Worksheet(other);
  EXPECT_EQ(block->Worksheet(), other);
  const auto range = block->ReportRange();
  EXPECT_EQ(range->Worksheet(), other);
  EXPECT_EQ(range->Data()->Worksheet(), other);

  // Built once: later changes to the rows do not move the ranges.
  block->DataEndRow(50);
  block->NumColLabels(2);
  EXPECT_EQ(block->ReportRange()->Data()->Address(), "$B$16:$F$40");
  EXPECT_EQ(block->ReportRange(), range);

  // A range handed in with its Data is returned as it is.
  auto given = std::make_shared<CReportRange>();
  given->Data(sheet_->Range("Z1"));
  block->ReportRange(given);
  EXPECT_EQ(block->ReportRange(), given);
  // Titles staying empty shows that the block adds nothing to a range that already has its Data.
  EXPECT_EQ(given->Titles(), nullptr);
}

TEST_F(EntitysTest, OverflowAndMissingSheetFailOnTheFirstGet) {
  // One more than 32767 labels is 32768, which does not fit an int16_t.
  const auto wide = Add("Wide", {10, 12, 13, 14, 15, 40}, std::numeric_limits<int16_t>::max(), sheet_);
  const runtime::ComError overflow = ErrorRaisedBy([&] { wide->ReportRange(); });
  EXPECT_EQ(overflow.Number(), runtime::errOverflow);
  EXPECT_EQ(overflow.Source(), "Sheetplan.CEntity.GetReportRange");

  // The titles end three rows below their first row: 2147483645 + 3 is one past the largest
  // int32_t.
  const auto low = Add("Low", {std::numeric_limits<int32_t>::max() - 2, 12, 13, 14, 15, 40}, 5, sheet_);
  EXPECT_EQ(ErrorOf([&] { low->ReportRange(); }), runtime::errOverflow);

  // Add takes a missing sheet without an error; it matters once the ranges are built.
  const auto nowhere = Add("Nowhere", {10, 12, 13, 14, 15, 40}, 5, nullptr);
  EXPECT_EQ(ErrorOf([&] { nowhere->ReportRange(); }), runtime::errObjectNotSet);
}

TEST_F(EntitysTest, BlocksAreKeyedByNameWithoutRegardToCase) {
  const auto first = Add("Summary", {10, 12, 13, 14, 15, 40}, 5, sheet_, eSummary);
  Add("Cell 7", {50, 52, 53, 54, 55, 80}, 5, sheet_);
  const runtime::ComError duplicate = ErrorRaisedBy([&] { Add("SUMMARY", {90, 92, 93, 94, 95, 99}, 5, sheet_); });
  EXPECT_EQ(duplicate.Number(), runtime::errDuplicateKey);
  EXPECT_EQ(duplicate.Source(), "Sheetplan.CEntitys.Add");

  ASSERT_EQ(blocks_.Count(), 2);
  EXPECT_EQ(blocks_.Item("summary"), first);
  EXPECT_EQ(first->TitleBeginRow(), 10);
  EXPECT_EQ(first->ReportType(), eSummary);
  EXPECT_EQ(first->HighlightRow(), 11);
  for (const Variant& index : {Variant(0), Variant(3), Variant("absent")}) EXPECT_EQ(blocks_.Item(index), nullptr);
  std::vector<std::string> names;
  for (const auto& block : blocks_.NewEnum()) names.push_back(block->ReportName());
  EXPECT_EQ(names, (std::vector<std::string>{"Summary", "Cell 7"}));

  blocks_.Delete("SUMMARY");
  // Removing the first block moves the second to position 1, so a position must not be kept across
  // a Delete.
  EXPECT_EQ(blocks_.Item(1)->ReportName(), "Cell 7");
  EXPECT_EQ(ErrorOf([&] { blocks_.Delete("Summary"); }), runtime::errInvalidProcedureCall);
  EXPECT_EQ(ErrorOf([&] { blocks_.Delete(2); }), runtime::errSubscriptOutOfRange);
  blocks_.Delete(1);
  EXPECT_EQ(blocks_.Count(), 0);
}

TEST_F(EntitysTest, AddArraySetsEveryBlocksRangesAndEmptiesTheNames) {
  const auto earlier = Add("Summary", {100, 102, 103, 104, 105, 140}, 7, sheet_, eSummary);
  VariantArray names = VariantArray::Of({Variant("unused"), Variant("Cell 1"), Variant("Cell 2")}, 0);
  const VariantArray none = VariantArray::Of({Variant(0), Variant(0), Variant(0)}, 0);
  // Element 0 is never read, so its zeros do no harm.
  const auto rows = [](int32_t first, int32_t second) {
    return VariantArray::Of({Variant(0), Variant(first), Variant(second)}, 0);
  };
  blocks_.AddArray(names, rows(1, 50), rows(7, 57), rows(40, 90), rows(3, 53), rows(5, 55), rows(6, 56), none,
                   eIndividual, 2, sheet_);

  EXPECT_EQ(names.Dimensions(), 0);
  EXPECT_TRUE(names.Items().empty());
  ASSERT_EQ(blocks_.Count(), 3);
  EXPECT_EQ(blocks_.Item("Cell 2")->DataEndRow(), 90);
  EXPECT_EQ(blocks_.Item("Cell 2")->ReportType(), eIndividual);
  EXPECT_EQ(blocks_.Item(2)->NumColLabels(), 2);
  EXPECT_EQ(Addresses(blocks_.Item("Cell 1")->ReportRange()),
            (std::vector<std::string>{"$A$1:$A$4", "$A$3", "$B$5:$C$6", "$B$7:$C$7", "$B$8:$C$40", "$A$1:$C$40"}));
  // The block added before keeps its own count but its ranges follow AddArray's.
  EXPECT_EQ(earlier->NumColLabels(), 7);
  // Its data runs from 105 + 1 to 140, and AddArray's 2 labels end it at column C instead of the H
  // its own 7 would give.
  EXPECT_EQ(earlier->ReportRange()->Data()->Address(), "$B$106:$C$140");
}

TEST_F(EntitysTest, AddArrayStopsAtADuplicateAndKeepsWhatCameBefore) {
  Add("Cell 2", {100, 102, 103, 104, 105, 140}, 7, sheet_);
  VariantArray names = VariantArray::Of({Variant("Cell 1"), Variant("cell 2"), Variant("Cell 3")}, 1);
  const VariantArray rows = Longs({10, 20, 30});
  const runtime::ComError error = ErrorRaisedBy(
      [&] { blocks_.AddArray(names, rows, rows, rows, rows, rows, rows, rows, eIndividual, 2, sheet_); });
  EXPECT_EQ(error.Number(), runtime::errDuplicateKey);
  EXPECT_EQ(error.Source(), "Sheetplan.CEntitys.AddArray");
  // Cell 1 went in before the clash, so it stands beside the earlier block, and Cell 3 was not
  // reached.
  EXPECT_EQ(blocks_.Count(), 2);
  EXPECT_NE(blocks_.Item("Cell 1"), nullptr);
  // The names are erased as the last step, so a failed call leaves them whole.
  EXPECT_EQ(names.Items().size(), 3u);

  // An array shorter than the names: subscript out of range.
  VariantArray more = VariantArray::Of({Variant("Cell 4"), Variant("Cell 5")}, 1);
  const VariantArray one = Longs({10});
  EXPECT_EQ(ErrorOf([&] { blocks_.AddArray(more, one, one, one, one, one, one, one, eIndividual, 2, sheet_); }),
            runtime::errSubscriptOutOfRange);
}

}  // namespace
}  // namespace sheetplan
