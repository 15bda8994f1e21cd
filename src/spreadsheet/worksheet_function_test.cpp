/*
 * Checks the worksheet functions through the object the application hands out. Rounding is
 * compared with a table of exact results, and the statistics are run over plain values, ranges and
 * arrays to pin down which values count and which raise.
 */
#include "spreadsheet/worksheet_function.hpp"

#include <gtest/gtest.h>

#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;
using testing::ErrorOf;

class WorksheetFunctions : public testing::ModelTest {
protected:
  // Initialised from app_, which the base fixture has already built by then.
  WorksheetFunctionPtr f_ = app_->WorksheetFunction();
};

// EXPECT_EQ compares doubles exactly, so each result must be the very double its literal denotes.
// The table covers ties, carries, negative digits, results that vanish and numbers with too few
// digits to round.
TEST_F(WorksheetFunctions, RoundHalfAwayFromZeroOnTheDecimalForm) {
  struct Case {
    double number;
    int32_t digits;
    double rounded;
  } cases[] = {
      {1.005, 2, 1.01},
      {2.675, 2, 2.68},
      {-2.5, 0, -3},
      {2.5, 0, 3},
      {1.6666666666666667, 2, 1.67},
      {0.8164965809277260, 2, 0.82},
      {1234.5678, -2, 1200},
      {0.004, 2, 0},
      {0.005, 2, 0.01},
      {9.995, 2, 10},
      {-0.0049, 2, 0},
      {123.456, 5, 123.456},
      {0, 3, 0},
      {1e300, 2, 1e300},
      {5, -1, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(f_->Round(c.number, c.digits), c.rounded) << c.number << " " << c.digits;
}

TEST_F(WorksheetFunctions, TheStatisticsOfTheReports) {
  // The mean is 5/3, rounded to 1.67; the deviation in the next line is about 0.816, rounded to
  // 0.82.
  EXPECT_EQ(f_->Round(f_->Average(1, 2, 2), 2), 1.67);
  EXPECT_EQ(f_->Round(f_->StDevP(1, 2, 3), 2), 0.82);
  EXPECT_EQ(f_->Sum(1.5, 2.5), 4);
  EXPECT_EQ(f_->Max(true, 0.5), 1);  // a plain Boolean counts
  EXPECT_EQ(f_->Sum("2", 1), 3);     // so does plain numeric text
  EXPECT_EQ(ErrorOf([&] { f_->Sum("two"); }), kErrApplication);
}

TEST_F(WorksheetFunctions, RangesAndArraysCountNumbersOnly) {
  const WorksheetPtr sheet = NewSheet();
  sheet->Range("A1")->Value(4.0);
  sheet->Range("A2")->Value("9");  // numeric text is skipped in a range
  sheet->Range("A3")->Value(true);
  sheet->Range("A5")->Value(6.0);
  sheet->Range("B1")->Value(100.0);
  // Only 4 and 6 count: A2 is text, A3 a Boolean and A4 empty, so the mean is 10 / 2. With B1 the
  // sum below is 110.
  EXPECT_EQ(f_->Average(sheet->Range("A1:A5")), 5);
  EXPECT_EQ(f_->Sum(sheet->Range("A1:B5")), 110);
  EXPECT_EQ(f_->Min(sheet->Range("A:A")), 4);
  EXPECT_EQ(f_->Sum(app_->Union(sheet->Range("A1"), sheet->Range("A5"))), 10);

  // Four rows in one column. Row 3 is never set and must not count as zero, so the average is (10
  // + 30) / 2.
  runtime::VariantArray values(1, 4, 1, 1);
  values.At(1, 1) = 10.0;
  values.At(2, 1) = "20";
  values.At(4, 1) = 30.0;
  EXPECT_EQ(f_->Average(values), 20);
  EXPECT_EQ(f_->Max(values), 30);

  // One text and one unset item leave no number at all: Sum, Min and Max give 0, while Average
  // raises.
  runtime::VariantArray none(1, 2);
  none.At(1) = "x";
  EXPECT_EQ(f_->Sum(none), 0);
  EXPECT_EQ(f_->Min(none), 0);
  EXPECT_EQ(f_->Max(none), 0);
  EXPECT_EQ(ErrorOf([&] { f_->Average(none); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { f_->StDevP(sheet->Range("C1:C9")); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { f_->Average(sheet->Range("A2")); }), kErrApplication);
  // A null range pointer raises the runtime's "object not set" error, not 1004.
  EXPECT_EQ(ErrorOf([&] { f_->Sum(RangePtr()); }), runtime::errObjectNotSet);
  // An error value in a range fails the function.
  sheet->Range("C6:D6")->Value(runtime::VariantArray::Of({Variant(1.0)}, 1));
  EXPECT_EQ(sheet->Range("D6")->Text(), "#N/A");
  EXPECT_EQ(ErrorOf([&] { f_->Sum(sheet->Range("C6:D6")); }), kErrApplication);
}

}  // namespace
}  // namespace spreadsheet
