/*
 * Checks the edits that move, copy or look through cells: insert, cut, sort, find, copy and paste,
 * clear and naming from labels. Most tests fill a new sheet, take ranges, names or hyperlinks on
 * it, make the edit and then read back addresses and values, because whatever pointed at a cell
 * has to follow that cell. Edits that cannot be done are expected to raise kErrApplication and are
 * caught by ErrorOf.
 */
#include <gtest/gtest.h>

#include <vector>

#include "runtime/testing/scoped_regional.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/hyperlinks.hpp"
#include "spreadsheet/names.hpp"
#include "spreadsheet/page_setup.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;
using testing::ErrorOf;

class Edits : public testing::ModelTest {
protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's cells.
  WorksheetPtr sheet_ = NewSheet();

  // Fills a rectangle with "r,c" texts.
  void Fill(std::string_view address) {
    // The address must parse, since the result is dereferenced unchecked. Both ends are included:
    // A7:G13 writes "7,1" to "13,7", so a text tells which cell it started in.
    const Area area = *ParseArea(address);
    for (int32_t row = area.top; row <= area.bottom; ++row) {
      for (int32_t column = area.left; column <= area.right; ++column) {
        sheet_->Cells(row, column)->Value(std::to_string(row) + "," + std::to_string(column));
      }
    }
  }
};

TEST_F(Edits, InsertingARowAboveTheSecondBlockMovesWhatLiesBelow) {
  // The Summary sheet of two servers before the separator rows go in.
  Fill("A7:G13");
  // These ranges are taken before the insert and must adjust themselves. This one ends in row 10,
  // just above the new row, and stays; block2 starts at row 11 and moves whole.
  const RangePtr block1 = sheet_->Range("A7:G10");
  const RangePtr block2 = sheet_->Range("A11:G13");
  const RangePtr total = sheet_->Range("A15:G15");
  const RangePtr types = sheet_->Range("A16:D16");
  const RangePtr messages = sheet_->Range("A20");
  // The new row falls inside this range, so only its bottom edge moves, from 13 to 14, and it
  // gains a row.
  const RangePtr spanning = sheet_->Range("A7:G13");
  // Column H lies outside the inserted A:G, so nothing here may shift.
  const RangePtr beside = sheet_->Range("H11:H12");
  sheet_->Parent()->Names()->Add("Server2", sheet_->Range("A11"));
  sheet_->Hyperlinks()->Add(sheet_->Range("A11"), "", "'S2'!$A$10");

  // Seven cells go in, not a whole row: columns A to G move down by one from row 11 on.
  sheet_->Range("A11:G11")->Insert(xlShiftDown);

  EXPECT_EQ(block1->Address(), "$A$7:$G$10");
  EXPECT_EQ(block2->Address(), "$A$12:$G$14");
  EXPECT_EQ(total->Address(), "$A$16:$G$16");
  EXPECT_EQ(types->Address(), "$A$17:$D$17");
  EXPECT_EQ(messages->Address(), "$A$21");
  EXPECT_EQ(spanning->Address(), "$A$7:$G$14");
  EXPECT_EQ(beside->Address(), "$H$11:$H$12");
  EXPECT_EQ(sheet_->Parent()->Names()->Item("Server2")->RefersTo(), "=Sheet1!$A$12");
  EXPECT_EQ(sheet_->Hyperlinks()->Item(1)->Range()->Address(), "$A$12");
  EXPECT_EQ(block2->Cells(1, 1)->Value(), Variant("11,1"));
  // The text still names its old place, row 13, which proves that the cell itself moved to row 14.
  EXPECT_EQ(sheet_->Range("G14")->Value(), Variant("13,7"));
  for (int32_t column = 1; column <= 7; ++column) EXPECT_TRUE(sheet_->Cells(11, column)->Value().IsEmpty());
  EXPECT_EQ(sheet_->Range("G10")->Value(), Variant("10,7"));
}

TEST_F(Edits, InsertingWholeRowsMovesRowsWithTheirFlags) {
  Fill("A1:B3");
  sheet_->Rows(3)->Hidden(true);
  sheet_->PageSetup()->PrintTitleRows("$3:$3");
  // Two rows go in above row 2, so old row 2 becomes 4 and old row 3 becomes 5, taking its hidden
  // flag and the print title with it. The new row 3 must not inherit the flag.
  sheet_->Rows("2:3")->Insert();
  EXPECT_EQ(sheet_->Range("A4")->Value(), Variant("2,1"));
  EXPECT_TRUE(sheet_->Rows(5)->Hidden());
  EXPECT_FALSE(sheet_->Rows(3)->Hidden());
  EXPECT_EQ(sheet_->PageSetup()->PrintTitleRows(), "$5:$5");
  // Nothing is ever pushed off the sheet.
  sheet_->Cells(kMaxRows, 1)->Value("last");
  // Column A now has a cell in the sheet's last row, which a shift down would push off, so the
  // insert is refused. Column B is free at the bottom, and the same insert works there.
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1")->Insert(); }), kErrApplication);
  sheet_->Range("B1")->Insert();
  EXPECT_EQ(sheet_->Range("B2")->Value(), Variant("1,2"));
  // Row 1 has nothing in its last column, so this refusal is not about a cell falling off the
  // right edge.
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1")->Insert(xlShiftToRight); }), kErrApplication);
}

// Cells inserted across nearly every column of a sheet that reaches far
// down move only the rows holding something there, not every row's columns.
TEST_F(Edits, InsertingAWideRangeOfCellsMovesTheRowsThatHoldAny) {
  sheet_->Cells(kMaxRows - 5, 1)->Value("far");
  sheet_->Cells(kMaxRows - 5, kMaxColumns)->Value("far right");
  sheet_->Cells(2, 2)->Value("near");
  // The range is two rows high and starts at column B, so cells from B rightwards move down by two
  // and column A stays. The far right cell goes from kMaxRows - 5 to kMaxRows - 3, still on the
  // sheet.
  sheet_->Range(sheet_->Cells(1, 2), sheet_->Cells(2, kMaxColumns))->Insert(xlShiftDown);
  EXPECT_EQ(sheet_->Cells(4, 2)->Value(), Variant("near"));
  EXPECT_TRUE(sheet_->Cells(2, 2)->Value().IsEmpty());
  EXPECT_EQ(sheet_->Cells(kMaxRows - 5, 1)->Value(), Variant("far"));
  EXPECT_EQ(sheet_->Cells(kMaxRows - 3, kMaxColumns)->Value(), Variant("far right"));
  EXPECT_TRUE(sheet_->Cells(kMaxRows - 5, kMaxColumns)->Value().IsEmpty());
}

// Whole rows of a sheet with a cell in its last column move holding only
// their own cells, with their flags; the rows they leave are empty.
TEST_F(Edits, CuttingWholeRowsOfAWideSheetMovesTheirCellsAndFlags) {
  sheet_->Cells(1, kMaxColumns)->Value("wide");
  sheet_->Cells(60000, 2)->Value("low");
  sheet_->Rows(60000)->Hidden(true);
  sheet_->Cells(60005, 1)->Value("overwritten");
  // Source and target overlap in rows 11 to 60000, and each row moves down by ten: row 60000 lands
  // on 60010.
  sheet_->Rows("1:60000")->Cut(sheet_->Rows("11:60010"));
  EXPECT_EQ(sheet_->Cells(11, kMaxColumns)->Value(), Variant("wide"));
  EXPECT_EQ(sheet_->Cells(60010, 2)->Value(), Variant("low"));
  EXPECT_TRUE(sheet_->Rows(60010)->Hidden());
  // Row 60005 receives row 59995, which is empty, so the old text is replaced by a blank.
  EXPECT_TRUE(sheet_->Cells(60005, 1)->Value().IsEmpty());
  EXPECT_TRUE(sheet_->Cells(1, kMaxColumns)->Value().IsEmpty());
  // This row is source and target at once; it now has the flags of old row 59990, which was not
  // hidden.
  EXPECT_FALSE(sheet_->Rows(60000)->Hidden());
}

TEST_F(Edits, CuttingTheBlockRowsMovesTheirNames) {
  // A pace control block named as FindControlInfo names it.
  const WorkbookPtr book = sheet_->Parent();
  // The marker rows 10 and 13 frame the block but lie outside the two names, so a move of the
  // block leaves them where they are unless it lands on them.
  sheet_->Range("A10")->Value("_PACE_CONTROL_INFORMATION_");
  sheet_->Range("A11")->Value("NumIndCols");
  sheet_->Range("B11")->Value(5.0);
  sheet_->Range("A12")->Value("HideFields");
  sheet_->Range("B12")->Value("None");
  sheet_->Range("A13")->Value("_PACE_CONTROL_INFORMATION_");
  book->Names()->Add("ControlStart", sheet_->Range("A11"));
  book->Names()->Add("ControlEnd", sheet_->Range("B12"), false);
  // The labels in column A name the cells to their right: NumIndCols becomes B11 and HideFields
  // B12.
  sheet_->Range("A11:B12")->CreateNames(false, true);
  sheet_->Rows("10:13")->Hidden(true);
  sheet_->Range("B12")->Font()->Bold(true);

  // The block is looked up by its names on every call, so each move starts from where the last one
  // left it. With rows 11 to 12 and an offset of 5, rows 11:12 are cut to 16:17.
  auto movePaceBlock = [&](int32_t rows) {
    const RangePtr block = sheet_->Range("ControlStart:ControlEnd");
    const int32_t first = block->Row();
    const int32_t count = block->Rows()->Count();
    sheet_->Rows(std::to_string(first) + ":" + std::to_string(first + count - 1))
        ->Cut(sheet_->Rows(std::to_string(first + rows) + ":" + std::to_string(first + rows + count - 1)));
  };
  // Names on the cut cells follow them, as do values, fonts and the rows' hidden flags; the rows
  // left behind are empty and shown.
  movePaceBlock(5);
  EXPECT_EQ(book->Names()->Item("ControlStart")->RefersTo(), "=Sheet1!$A$16");
  EXPECT_EQ(book->Names()->Item("ControlEnd")->RefersTo(), "=Sheet1!$B$17");
  EXPECT_EQ(sheet_->Range("NumIndCols")->Address(), "$B$16");
  EXPECT_EQ(sheet_->Range("HideFields")->Value(), Variant("None"));
  EXPECT_TRUE(sheet_->Range("HideFields")->Font()->Bold());
  EXPECT_TRUE(sheet_->Rows(16)->Hidden());
  EXPECT_FALSE(sheet_->Rows(11)->Hidden());
  EXPECT_TRUE(sheet_->Range("A11")->Value().IsEmpty());
  EXPECT_TRUE(sheet_->Range("B12")->Value().IsEmpty());
  EXPECT_EQ(sheet_->Range("A10")->Value(), Variant("_PACE_CONTROL_INFORMATION_"));

  // Back from rows 16:17 to 11:12, which works only if both names moved with the first cut.
  movePaceBlock(-5);
  EXPECT_EQ(book->Names()->Item("ControlStart")->RefersTo(), "=Sheet1!$A$11");
  EXPECT_EQ(sheet_->Range("B11")->Value(), Variant(5.0));
  EXPECT_TRUE(sheet_->Range("B16")->Value().IsEmpty());

  // Overlapping rows.
  movePaceBlock(1);
  // Rows 11:12 went to 12:13, so row 12 was read and written in one cut. B13 must hold old B12,
  // and row 11 must end up empty.
  EXPECT_EQ(sheet_->Range("ControlStart")->Address(), "$A$12");
  EXPECT_EQ(sheet_->Range("B13")->Value(), Variant("None"));
  EXPECT_TRUE(sheet_->Range("A11")->Value().IsEmpty());
  // A cut to another sheet is refused.
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1")->Cut(sheet_->Parent()->Worksheets()->Add()->Range("A1")); }),
            kErrApplication);
}

TEST_F(Edits, SortingByTwoKeysLastKeyFirstKeepsTiesInOrder) {
  const struct {
    const char* name;
    double id;
    double value;
  } rows[] = {{"b", 1, 10}, {"a", 2, 20}, {"b", 3, 10}, {"a", 4, 10}, {"c", 5, 20}, {"a", 6, 10}};
  // Entry i goes to row i + 2, so id 1 stands in row 2 and id 6 in row 7.
  for (int32_t i = 0; i < 6; ++i) {
    sheet_->Cells(i + 2, 2)->Value(rows[i].name);
    sheet_->Cells(i + 2, 3)->Value(rows[i].id);
    sheet_->Cells(i + 2, 4)->Value(rows[i].value);
  }
  sheet_->Range("C4")->Font()->Bold(true);                              // row of id 3
  sheet_->Hyperlinks()->Add(sheet_->Range("B3"), "", "=HyperLIndiv2");  // row of id 2
  const RangePtr data = sheet_->Range("B2:D7");
  // Keys (column 3, True) then (column 1, False), applied last key first.
  data->Sort(int32_t{1}, 0, xlNo, xlTopToBottom);
  // Key numbers count columns within the range, so 1 is B and 3 is D. Order 0 sorts ascending and
  // -1 descending. The sort by name gives ids 2, 4, 6, 1, 3, 5; this one then brings the two
  // values of 20 to the front.
  data->Sort(int32_t{3}, -1, xlNo, xlTopToBottom);
  std::vector<double> ids;
  for (int32_t row = 2; row <= 7; ++row) ids.push_back(runtime::CDbl(sheet_->Cells(row, 3)->Value()));
  // Ids 2 and 5 have value 20, the rest 10; inside each group the name order of the first sort
  // survives. This needs a stable sort: an unstable one could mix up 4, 6, 1 and 3.
  EXPECT_EQ(ids, (std::vector<double>{2, 5, 4, 6, 1, 3}));
  // The bold cell went with id 3 to the last row, and the hyperlink with id 2 to the first.
  EXPECT_TRUE(sheet_->Range("C7")->Font()->Bold());
  EXPECT_EQ(sheet_->Hyperlinks()->Item(1)->Range()->Address(), "$B$2");
  // The range has three columns, so a fourth key lies outside it.
  EXPECT_EQ(ErrorOf([&] { data->Sort(int32_t{4}); }), kErrApplication);
}

// Only the range's cells move, whether a row's cells lie wholly inside it,
// reach outside it, or the range runs past the last row; heights stay.
TEST_F(Edits, SortMovesTheRangesCellsAndNothingElse) {
  const struct {
    const char* range;
    const char* far;  // a cell of the second row, in or outside the range
    bool farMoves;
  } cases[] = {{"B1:X3", "X2", true}, {"B1:C3", "X2", false}, {"B1:C3", "A2", false}, {"B1:X9", "X2", true}};
  // Each case sorts the keys 3, 1, 2 on a sheet of its own, so row 2, which holds the far cell and
  // the bold one, ends up as row 1.
  for (const auto& c : cases) {
    const WorksheetPtr sheet = NewSheet();
    const double keys[] = {3, 1, 2};
    for (int32_t row = 1; row <= 3; ++row) {
      sheet->Cells(row, 2)->Value(keys[row - 1]);
      // The letter repeats the key, 1 as a up to 3 as c, so a row torn apart by the sort would
      // show a mismatched pair.
      sheet->Cells(row, 3)->Value(std::string(1, static_cast<char>('a' + keys[row - 1] - 1)));
    }
    sheet->Range(c.far)->Value("far");
    sheet->Range("C2")->Font()->Bold(true);
    sheet->Range("A1")->RowHeight(30);
    sheet->Range(c.range)->Sort(int32_t{1});
    std::vector<std::string> shown;
    for (int32_t row = 1; row <= 3; ++row) shown.push_back(sheet->Cells(row, 2)->Text() + sheet->Cells(row, 3)->Text());
    EXPECT_EQ(shown, (std::vector<std::string>{"1a", "2b", "3c"})) << c.range << " " << c.far;
    EXPECT_TRUE(sheet->Range("C1")->Font()->Bold()) << c.range;
    // A far cell inside the sorted columns moves with its row, X2 to X1; one outside them keeps
    // its address.
    const std::string farNow = std::string(1, c.far[0]) + (c.farMoves ? "1" : "2");
    EXPECT_EQ(sheet->Range(farNow)->Text(), "far") << c.range << " " << c.far;
    // The height belongs to the row's position and not to the sorted cells, so row 1 stays at 30
    // whichever cells arrive there.
    EXPECT_EQ(sheet->Range("A1")->RowHeight(), 30) << c.range;
    EXPECT_NE(sheet->Range("A2")->RowHeight(), 30) << c.range;
  }
}

TEST_F(Edits, SortOrderPutsNumbersTextsBooleansThenBlanks) {
  const Variant values[] = {Variant("beta"),  Variant(true), Variant(),       Variant(3.0),
                            Variant("Alpha"), Variant(-1.0), Variant("ALPHA")};
  for (int32_t i = 0; i < 7; ++i) sheet_->Cells(i + 1, 1)->Value(values[i]);
  // Column B records each value's starting row, which tells equal keys apart after the sort.
  for (int32_t i = 0; i < 7; ++i) sheet_->Cells(i + 1, 2)->Value(i + 1);
  sheet_->Range("A1:B7")->Sort(sheet_->Range("A1"));
  std::vector<std::string> shown;
  for (int32_t row = 1; row <= 7; ++row)
    shown.push_back(sheet_->Cells(row, 1)->Text() + "/" + sheet_->Cells(row, 2)->Text());
  // Alpha and ALPHA compare equal without case, so they keep their starting order, 5 before 7. The
  // blank comes last.
  EXPECT_EQ(shown, (std::vector<std::string>{"-1/6", "3/4", "Alpha/5", "ALPHA/7", "beta/1", "TRUE/2", "/3"}));
  sheet_->Range("A1:B7")->Sort(Variant("A1"), xlDescending);
  shown.clear();
  for (int32_t row = 1; row <= 7; ++row) shown.push_back(sheet_->Cells(row, 1)->Text());
  // Descending order reverses the kinds as well as the values, but the blank stays last and the
  // tie between Alpha and ALPHA is not turned round.
  EXPECT_EQ(shown, (std::vector<std::string>{"TRUE", "beta", "Alpha", "ALPHA", "3", "-1", ""}));
}

TEST_F(Edits, FindWalksColumnsAfterACellAndWraps) {
  // Each line becomes a row and each tab starts the next column: the marker stands in A3, A8 and,
  // in lower case, B2; B7 holds a formula showing Cells.
  const WorksheetPtr sheet =
      OpenText(
          "Report\r\nCell\t_pace_control_information_\r\n_PACE_CONTROL_INFORMATION_\r\nNumIndCols\t5\r\n"
          "EntityListStart\tNone\r\nEntityListEnd\r\nfilename\t=\"Cells\"\r\n_PACE_CONTROL_INFORMATION_\r\n")
          ->ActiveSheet();
  const RangePtr cells = sheet->Cells();
  // Looks for whole shown values, down column A and then B, ignoring case. The search starts
  // behind the given cell, and a null result becomes "Nothing" so that it can be compared as text.
  auto find = [&](const char* what, const RangePtr& after) {
    const RangePtr found = cells->Find(what, after, xlValues, xlWhole, xlByColumns, xlNext, false);
    return found ? found->Address() : std::string("Nothing");
  };
  const RangePtr a1 = sheet->Range("A1");
  EXPECT_EQ(find("_PACE_CONTROL_INFORMATION_", a1), "$A$3");
  EXPECT_EQ(find("EntityListStart", sheet->Range("A4")), "$A$5");
  EXPECT_EQ(find("entitylistend", sheet->Range("A5")), "$A$6");
  EXPECT_EQ(find("_PACE_CONTROL_INFORMATION_", sheet->Range("A6")), "$A$8");
  EXPECT_EQ(find("_PACE_CONTROL_INFORMATION_", sheet->Range("A8")), "$B$2");  // column B next
  EXPECT_EQ(find("_PACE_CONTROL_INFORMATION_", sheet->Range("B2")), "$A$3");  // wraps round
  EXPECT_EQ(find("Report", a1), "$A$1");                                      // After itself last
  EXPECT_EQ(find("Cells", a1), "$B$7");                                       // the formula's shown text
  EXPECT_EQ(find("Nope", a1), "Nothing");
  EXPECT_EQ(find("5", a1), "$B$4");
  // By rows, in part, backwards.
  EXPECT_EQ(cells->Find("CONTROL", a1, xlValues, xlPart, xlByRows)->Address(), "$B$2");
  // Going backwards from A1 wraps at once to the end of column B, so B2 is met before the matches
  // in column A.
  EXPECT_EQ(cells->Find("control", a1, xlValues, xlPart, xlByColumns, xlPrevious)->Address(), "$B$2");
  // With xlFormulas the formula as written is compared, not the text it shows.
  EXPECT_EQ(cells->Find("=\"Cells\"", a1, xlFormulas, xlWhole)->Address(), "$B$7");
  // Only None is in the sheet, so matching case leaves nothing to find.
  EXPECT_EQ(cells->Find("none", a1, xlValues, xlWhole, xlByRows, xlNext, true), nullptr);
  // Within a range only.
  EXPECT_EQ(sheet->Range("A4:B8")->Find("_PACE_CONTROL_INFORMATION_", nullptr, xlValues, xlWhole)->Address(), "$A$8");
}

// Numbers are found by the text they show: their number format, at most 15
// digits, the decimal symbol in force; texts ignoring case beyond ASCII too.
TEST_F(Edits, FindLooksAtNumbersAsTheyAreShown) {
  sheet_->Range("A1")->Value(1.5);
  sheet_->Range("A2")->Value(2.5);
  // The cell now shows 2.50, so a whole match on 2.5 has to fail although the value is 2.5.
  sheet_->Range("A2")->NumberFormat("0.00");
  // Sixteen digits, one more than is shown: the text is rounded to 1.23456789012346E+15.
  sheet_->Range("A3")->Value(1234567890123456.0);
  // As a double this sum is 0.30000000000000004; at 15 digits it shows as 0.3, and only that text
  // may match.
  sheet_->Range("A4")->Value(0.1 + 0.2);
  sheet_->Range("A5")->Value(-0.00001);
  sheet_->Range("A6")->Value("\xC3\x84PFEL");  // "ÄPFEL"
  const RangePtr range = sheet_->Range("A1:A6");
  struct Case {
    const char* what;
    int32_t lookAt;
    bool matchCase;
    const char* found;
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const RangePtr found = range->Find(c.what, nullptr, xlValues, c.lookAt, xlByRows, xlNext, c.matchCase);
      EXPECT_EQ(found ? found->Address(false, false) : "Nothing", c.found) << c.what;
    }
  };
  check({
      {"1.5", xlWhole, false, "A1"},
      {"2.50", xlWhole, false, "A2"},
      {"2.5", xlWhole, false, "Nothing"},
      {"1.23456789012346E+15", xlWhole, false, "A3"},
      {"E+15", xlPart, true, "A3"},
      {"e+15", xlPart, true, "Nothing"},
      {"e+15", xlPart, false, "A3"},
      {"0.3", xlWhole, false, "A4"},
      {"0.30000000000000004", xlPart, false, "Nothing"},
      {"-1E-05", xlWhole, false, "A5"},
      {"\xC3\xA4pfel", xlWhole, false, "A6"},
      {"\xC3\xA4pf", xlPart, false, "A6"},
      {"\xC3\xA4pfel", xlWhole, true, "Nothing"},
  });
  runtime::RegionalSettings comma;
  comma.DecimalSymbol = ",";
  comma.DigitGroupingSymbol = ".";
  // This is a named variable, not a temporary, so the settings object lives on while the second
  // check runs.
  const runtime::testing::ScopedRegional regional(comma);
  // The cells are untouched since the first check; only the text they show has changed, so 1.5 is
  // no longer found even in part.
  check({
      {"1,5", xlWhole, false, "A1"},
      {"1.5", xlPart, false, "Nothing"},
      {"2,50", xlWhole, false, "A2"},
      {"0,3", xlWhole, false, "A4"},
  });
}

// Every cell matches: following Find from its own result walks each order
// through the whole range, across row and column ends and round again.
TEST_F(Edits, FindStepsThroughEveryCellInEachOrder) {
  sheet_->Range("B2:D4")->Value("x");
  const RangePtr range = sheet_->Range("B2:D4");
  struct Case {
    int32_t order;
    int32_t direction;
    std::vector<std::string> walk;
  };
  // Each walk has ten steps for nine cells. Starting behind B2, the ninth step comes back to B2
  // and the tenth repeats the first, which shows the search going round.
  const Case cases[] = {
      {xlByRows, xlNext, {"C2", "D2", "B3", "C3", "D3", "B4", "C4", "D4", "B2", "C2"}},
      {xlByRows, xlPrevious, {"D4", "C4", "B4", "D3", "C3", "B3", "D2", "C2", "B2", "D4"}},
      {xlByColumns, xlNext, {"B3", "B4", "C2", "C3", "C4", "D2", "D3", "D4", "B2", "B3"}},
      {xlByColumns, xlPrevious, {"D4", "D3", "D2", "C4", "C3", "C2", "B4", "B3", "B2", "D4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> walk;
    RangePtr after = sheet_->Range("B2");
    for (size_t i = 0; i < c.walk.size(); ++i) {
      after = range->Find("X", after, xlValues, xlWhole, c.order, c.direction);
      // Stops the test here, since the next line dereferences the result.
      ASSERT_NE(after, nullptr);
      walk.push_back(after->Address(false, false));
    }
    EXPECT_EQ(walk, c.walk) << c.order << " " << c.direction;
  }
}

TEST_F(Edits, CopyAndPasteSpecial) {
  sheet_->Range("A1")->Value("=\"0123\"");
  sheet_->Range("B1")->Value(2.5);
  sheet_->Range("B1")->Font()->Bold(true);
  sheet_->Range("D1:E1")->Interior()->Color(RGB(0, 255, 0));
  sheet_->Range("A1:B1")->Copy();
  EXPECT_EQ(app_->CutCopyMode(), 1);
  const WorksheetPtr other = sheet_->Parent()->Worksheets()->Add();
  // Only the top left cell of the target is given; the two copied cells fill D1:E1.
  other->Range("D1")->PasteSpecial(xlPasteValues);
  // The formula is replaced by the text it showed. It stays the text 0123 and does not turn into
  // the number 123.
  EXPECT_EQ(other->Range("D1")->Formula(), Variant("0123"));
  EXPECT_EQ(other->Range("E1")->Value(), Variant(2.5));
  EXPECT_FALSE(other->Range("E1")->Font()->Bold());

  // One cell's format over a whole range; values stay.
  other->Range("D1:E1")->Value("kept");
  sheet_->Range("B1")->Copy();
  // The copied cell is repeated over all six target cells, down to E3.
  other->Range("D1:E3")->PasteSpecial(xlPasteFormats);
  EXPECT_TRUE(other->Range("E3")->Font()->Bold());
  EXPECT_EQ(other->Range("D1")->Value(), Variant("kept"));

  // Everything, with a destination.
  sheet_->Hyperlinks()->Add(sheet_->Range("B1"), "", "'x'!A1", "tip");
  // With a destination the cells are pasted at once, with formulas, fonts and the hyperlink with
  // its tip.
  sheet_->Range("A1:B1")->Copy(other->Range("A5"));
  EXPECT_EQ(other->Range("A5")->Formula(), Variant("=\"0123\""));
  EXPECT_TRUE(other->Range("B5")->Font()->Bold());
  EXPECT_EQ(other->Hyperlinks()->Item(1)->ScreenTip(), "tip");
  EXPECT_EQ(other->Hyperlinks()->Item(1)->Range()->Address(), "$B$5");

  // Ends the copy, so the paste that follows has nothing to take and fails.
  app_->CutCopyMode(false);
  EXPECT_EQ(ErrorOf([&] { other->Range("A1")->PasteSpecial(xlPasteValues); }), kErrApplication);
}

TEST_F(Edits, ClearContentsKeepsFormats) {
  sheet_->Range("A1:B2")->Value(1.0);
  sheet_->Range("A1:B2")->NumberFormat("0.00");
  sheet_->Range("A1:B2")->ClearContents();
  EXPECT_TRUE(sheet_->Range("A1")->Value().IsEmpty());
  // A new value in a cleared cell shows whether the number format outlived the clearing: 3 must
  // read 3.00.
  sheet_->Range("B2")->Value(3.0);
  EXPECT_EQ(sheet_->Range("B2")->Text(), "3.00");
}

TEST_F(Edits, CreateNamesFromTheLeftColumn) {
  const WorkbookPtr book = sheet_->Parent();
  // The name exists already and points elsewhere; creating it from the label must redirect it to
  // B1, not add a second one.
  book->Names()->Add("NumIndCols", sheet_->Range("Z99"));
  sheet_->Range("A1")->Value("NumIndCols");
  sheet_->Range("B1")->Value(5.0);
  sheet_->Range("A2")->Value("Busy Hour");
  sheet_->Range("B2")->Value(7.0);
  sheet_->Range("B3")->Value("no label");
  sheet_->Range("A4")->Value("1st");
  sheet_->Range("B4")->Value(1.0);
  // The second flag takes the labels from the left column, so each name refers to the cell in
  // column B.
  sheet_->Range("A1:B4")->CreateNames(false, true, false, false);
  EXPECT_EQ(book->Names()->Item("NumIndCols")->RefersTo(), "=Sheet1!$B$1");
  // Labels are turned into valid names: a space becomes an underscore, and one is put before a
  // leading digit.
  EXPECT_EQ(book->Names()->Item("Busy_Hour")->RefersTo(), "=Sheet1!$B$2");
  EXPECT_EQ(book->Names()->Item("_1st")->RefersTo(), "=Sheet1!$B$4");
  // Row 3 has no label and gives no name. All three names belong to the book, and the sheet's own
  // list stays empty.
  EXPECT_EQ(book->Names()->Count(), 3);
  EXPECT_EQ(sheet_->Names()->Count(), 0);
}

}  // namespace
}  // namespace spreadsheet
