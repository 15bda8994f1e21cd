/*
 * Runs the worksheet routines against the in-memory workbook model, with cells filled by each test
 * and results or error numbers compared. The statistics come first, then the sheet-level names,
 * then the typed arrays. Expected values are chosen to tell close alternatives apart, such as
 * population against sample deviation, or half-to-even against half-up rounding.
 */
#include "sheetplan/mutility.hpp"

#include <gtest/gtest.h>

#include "runtime/com_error.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace sheetplan {
namespace {

using runtime::Variant;
using spreadsheet::testing::ErrorOf;
using spreadsheet::testing::ErrorRaisedBy;

class MUtilityTest : public spreadsheet::testing::ModelTest {
protected:
  // GoogleTest builds a new fixture object for each test, so cells and names set in one test do
  // not reach another.
  spreadsheet::WorksheetPtr sheet_ = NewSheet();
};

TEST_F(MUtilityTest, MeanAndDeviationAreRoundedAndReadTheFirstColumnOnly) {
  // Column B holds the numbers; C and D hold larger ones that must not count.
  const double column[] = {1, 2, 2};
  for (int32_t row = 1; row <= 3; ++row) {
    sheet_->Cells(row, 2)->Value(column[row - 1]);
    sheet_->Cells(row, 3)->Value(100.0 * row);
    sheet_->Cells(row, 4)->Value("text");
  }
  // The mean is 5 / 3, rounded to 1.67. Had column C counted, its 100, 200 and 300 would have
  // pushed the result far higher.
  EXPECT_DOUBLE_EQ(MUtility::Mean(sheet_->Range("B1:D3")), 1.67);
  sheet_->Range("B3")->Value(3.0);
  // B now holds 1, 2, 3. The squared distances from 2 add up to 2, and the root of 2 / 3 is 0.816,
  // so 0.82; dividing by n - 1 would give 1.
  EXPECT_DOUBLE_EQ(MUtility::StandardDev(sheet_->Range("B1:B3")), 0.82);
}

TEST_F(MUtilityTest, TextBooleansAndEmptyCellsAreSkipped) {
  sheet_->Range("A1")->Value(4.0);
  sheet_->Range("A2")->Value("12");  // text, even though it reads as a number
  sheet_->Range("A3")->Value(true);
  sheet_->Range("A5")->Value(2.0);
  // Just 4 and 2 count, giving 3. Reading the text as 12 would give 6.
  EXPECT_DOUBLE_EQ(MUtility::Mean(sheet_->Range("A1:A5")), 3.0);
  EXPECT_DOUBLE_EQ(MUtility::StandardDev(sheet_->Range("A1:A5")), 1.0);
}

TEST_F(MUtilityTest, AColumnWithoutNumbersFailsWithTheModuleAsSource) {
  sheet_->Range("A1")->Value("Call");
  sheet_->Range("B1")->Value(5.0);
  // Column A has text and an empty cell. The 5 in B1 lies outside the first column and does not
  // save the call.
  const runtime::ComError mean = ErrorRaisedBy([&] { MUtility::Mean(sheet_->Range("A1:B2")); });
  EXPECT_EQ(mean.Number(), spreadsheet::kErrApplication);
  EXPECT_EQ(mean.Source(), "Sheetplan.MUtility.Mean");
  const runtime::ComError deviation = ErrorRaisedBy([&] { MUtility::StandardDev(sheet_->Range("A1")); });
  EXPECT_EQ(deviation.Source(), "Sheetplan.MUtility.StandardDev");
  // A null range fails with the object-not-set number, not the worksheet function's.
  EXPECT_EQ(ErrorRaisedBy([&] { MUtility::Mean(nullptr); }).Number(), runtime::errObjectNotSet);
}

TEST_F(MUtilityTest, AddNamesSkipsRowsThatCannotBeNamed) {
  sheet_->Range("A1")->Value("ControlStart");
  // The spaces make this text unfit as a name, and the empty text in A4 is unfit too, so two of
  // the four rows remain.
  sheet_->Range("A2")->Value("not a name");
  sheet_->Range("A3")->Value("ControlEnd");
  sheet_->Range("A4")->Value("");
  for (int32_t row = 1; row <= 4; ++row) sheet_->Cells(row, 2)->Value(10.0 * row);

  MUtility::AddNames(sheet_, sheet_->Range("A1:B4"));

  EXPECT_EQ(sheet_->Names()->Count(), 2);
  EXPECT_TRUE(MUtility::NameExists(sheet_, "ControlStart"));
  // Lookup ignores case.
  EXPECT_TRUE(MUtility::NameExists(sheet_, "controlend"));
  EXPECT_FALSE(MUtility::NameExists(sheet_, "not a name"));
  // The name from row 3 refers to the cell beside it in column B, not to the cell holding the
  // text.
  EXPECT_EQ(sheet_->Range("ControlEnd")->Address(), "$B$3");
  EXPECT_TRUE(sheet_->Names()->Item("ControlStart")->Visible());
  // Nothing handed in: nothing happens, nothing raises.
  MUtility::AddNames(nullptr, sheet_->Range("A1:B4"));
  MUtility::AddNames(sheet_, nullptr);
  EXPECT_FALSE(MUtility::NameExists(nullptr, "ControlStart"));
}

TEST_F(MUtilityTest, NameExistsSeesTheSheetsOwnNamesOnly) {
  const spreadsheet::WorkbookPtr book = sheet_->Parent();
  // Added to the workbook's collection, so the sheet's own collection must not report it, even
  // though it refers to a cell of this sheet.
  book->Names()->Add("BookWide", Variant(sheet_->Range("A1")));
  EXPECT_FALSE(MUtility::NameExists(sheet_, "BookWide"));
  EXPECT_FALSE(MUtility::NameExists(sheet_, "Absent"));
  sheet_->Names()->Add("Mine", Variant(sheet_->Range("A2")));
  EXPECT_TRUE(MUtility::NameExists(sheet_, "MINE"));
}

TEST_F(MUtilityTest, ConversionsGiveRowsByColumnsFromOne) {
  sheet_->Range("A1")->Value(1.5);
  sheet_->Range("B1")->Value(2.5);
  sheet_->Range("A2")->Value("7");
  // B2 stays empty.

  const Array2D<int32_t> longs = MUtility::RangeToLongs(sheet_->Range("A1:B2"));
  ASSERT_EQ(longs.Rows(), 2);
  ASSERT_EQ(longs.Columns(), 2);
  EXPECT_EQ(longs.At(1, 1), 2);  // halves go to the even neighbour
  // 1.5 and 2.5 both become 2; rounding halves up would make this one 3.
  EXPECT_EQ(longs.At(1, 2), 2);
  EXPECT_EQ(longs.At(2, 1), 7);
  EXPECT_EQ(longs.At(2, 2), 0);

  const Array2D<double> doubles = MUtility::RangeToDoubles(sheet_->Range("A1:B2"));
  EXPECT_EQ(doubles.At(1, 2), 2.5);
  EXPECT_EQ(doubles.At(2, 2), 0.0);

  const Array2D<std::string> strings = MUtility::RangeToStrings(sheet_->Range("A1:B2"));
  EXPECT_EQ(strings.At(1, 1), "1.5");
  EXPECT_EQ(strings.At(2, 1), "7");
  EXPECT_EQ(strings.At(2, 2), "");
}

TEST_F(MUtilityTest, AOneCellRangeGivesAOneByOneArray) {
  sheet_->Range("C3")->Value(4.25);
  const Array2D<double> doubles = MUtility::RangeToDoubles(sheet_->Range("C3"));
  ASSERT_EQ(doubles.Rows(), 1);
  ASSERT_EQ(doubles.Columns(), 1);
  EXPECT_EQ(doubles.At(1, 1), 4.25);
  EXPECT_EQ(MUtility::RangeToLongs(sheet_->Range("C3")).At(1, 1), 4);
  EXPECT_EQ(MUtility::RangeToStrings(sheet_->Range("D4")).At(1, 1), "");
  // Both indexes are checked from each side: column 2 is past the end, and row 0 is below the
  // first.
  EXPECT_EQ(ErrorOf([&] { doubles.At(1, 2); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { doubles.At(0, 1); }), runtime::errSubscriptOutOfRange);
}

TEST_F(MUtilityTest, ValuesThatDoNotConvertFail) {
  sheet_->Range("A1")->Value("Call");
  sheet_->Range("A2")->Value(3e9);
  EXPECT_EQ(ErrorOf([&] { MUtility::RangeToDoubles(sheet_->Range("A1:A2")); }), runtime::errTypeMismatch);
  // 3e9 is above 2,147,483,647, the largest 32-bit signed value, so the conversion fails before it
  // reaches the empty A3.
  EXPECT_EQ(ErrorOf([&] { MUtility::RangeToLongs(sheet_->Range("A2:A3")); }), runtime::errOverflow);
  // Text has no such limit, and the number is written out without an exponent.
  EXPECT_EQ(MUtility::RangeToStrings(sheet_->Range("A1:A2")).At(2, 1), "3000000000");
  EXPECT_EQ(ErrorOf([&] { MUtility::RangeToStrings(nullptr); }), runtime::errObjectNotSet);
}

}  // namespace
}  // namespace sheetplan
