/*
 * Exercises the spreadsheet model's ranges through the same calls a macro makes: values and their
 * types, shown text, addresses, hiding, widths, styles and selection. Tests mostly write through
 * one Range object and read back through another made from the same address, so what they check is
 * the state of the sheet and not of the object in hand. Failures are checked by error number,
 * which ErrorOf takes from a lambda. Several tests then read the cell again to see that a refused
 * call left it as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/testing/scoped_regional.hpp"
#include "spreadsheet/format_objects.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/styles.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using runtime::Variant;
using testing::ErrorOf;

// gtest builds a new fixture object for each test, so cells, formats and hidden rows of one test
// do not reach the next. The base is constructed before sheet_, which lets NewSheet use what
// ModelTest sets up.
class Ranges : public testing::ModelTest {
protected:
  WorksheetPtr sheet_ = NewSheet();
};

TEST_F(Ranges, ValuesKeepTheirTypesAndShowAsText) {
  struct Case {
    Variant value;
    // The type read back, not the one written: the int32_t 7 comes back as a Double, and an empty
    // string as Empty.
    runtime::VbVarType type;
    const char* text;
  } cases[] = {
      {Variant(12.5), runtime::vbDouble, "12.5"},
      {Variant(int32_t{7}), runtime::vbDouble, "7"},
      {Variant(0.1 + 0.2), runtime::vbDouble, "0.3"},
      {Variant(1e20), runtime::vbDouble, "1E+20"},
      {Variant(123456789012345678.0), runtime::vbDouble, "1.23456789012346E+17"},
      {Variant(true), runtime::vbBoolean, "TRUE"},
      {Variant(false), runtime::vbBoolean, "FALSE"},
      {Variant("text"), runtime::vbString, "text"},
      {Variant("0123"), runtime::vbString, "0123"},  // text stays text
      {Variant(runtime::DateSerial(2024, 3, 5)), runtime::vbDate, "03/05/2024"},
      {Variant("=\"0123\""), runtime::vbString, "0123"},
      {Variant("=A1+1"), runtime::vbEmpty, ""},  // never evaluated
      {Variant(), runtime::vbEmpty, ""},
      {Variant(""), runtime::vbEmpty, ""},
  };
  // One cell takes the cases in turn, so each write must also replace what the one before left.
  // The unevaluated "=A1+1" follows the text "0123" and still has to read as Empty. The numbers
  // show at most 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 as a double and shows as
  // 0.3.
  const RangePtr cell = sheet_->Range("C3");
  for (const Case& c : cases) {
    cell->Value(c.value);
    EXPECT_EQ(cell->Value().Type(), c.type) << c.text;
    EXPECT_EQ(cell->Text(), c.text);
  }
  // A doubled quote inside a literal stands for one quote. Formula gives back the source as
  // written, Value the three characters a"b.
  cell->Value("=\"a\"\"b\"");
  EXPECT_EQ(cell->Formula(), Variant("=\"a\"\"b\""));
  EXPECT_EQ(cell->Value(), Variant("a\"b"));
  cell->Value(1.5);
  // A plain number has a Formula too, and it is a string, not the Double that Value gives.
  EXPECT_EQ(cell->Formula(), Variant("1.5"));
}

// Data from a server or a file is never a formula, whatever it begins with.
// A format on whole rows or columns reaches every cell they hold, also when
// one of them goes back to the standard format and so leaves the store, and
// however far apart the cells lie.
TEST_F(Ranges, AFormatOnWholeRowsOrColumnsReachesEveryCellTheyHold) {
  // One row, then the columns A to XFD, which take in the whole sheet.
  for (const char* whole : {"1:1", "A:XFD"}) {
    SCOPED_TRACE(whole);
    const WorksheetPtr sheet = NewSheet();
    sheet->Range("A1")->Font()->Bold(true);  // a format and no value
    // B1 comes directly after A1: a walk that lost its place when A1 drops out would leave B1
    // bold. The other two lie far to the right.
    for (const char* cell : {"B1", "GJQ1", "XFD1"}) {
      sheet->Range(cell)->Value(runtime::Variant(3.0));
      sheet->Range(cell)->Font()->Bold(true);
    }
    sheet->Range(whole)->Font()->Bold(false);
    for (const char* cell : {"A1", "B1", "GJQ1", "XFD1"}) EXPECT_FALSE(sheet->Range(cell)->Font()->Bold()) << cell;
    // Taking the format away must leave the value, also in a cell far from its neighbours.
    EXPECT_EQ(sheet->Range("GJQ1")->Value(), runtime::Variant(3.0));
  }
}

TEST_F(Ranges, DataValueKeepsTextsBeginningWithEqualsAsText) {
  const RangePtr cell = sheet_->Range("B2");
  // Value would reduce ="literal" to the word literal and read =A1+1 as Empty; DataValue has to
  // keep both as they stand. Formula returns the same text here, so it cannot tell such a text
  // from a real formula.
  for (const char* text : {"=HYPERLINK(\"http://x\",\"y\")", "=\"literal\"", "=", "=A1+1"}) {
    cell->DataValue(Variant(text));
    EXPECT_EQ(cell->Value(), Variant(text));
    EXPECT_EQ(cell->Text(), text);
    EXPECT_EQ(cell->Formula(), Variant(text));
  }
  // The bounds come in pairs: rows 1 to 1, columns 1 to 2. An element follows the same rule as a
  // single value, so the text stays text and the number stays a number.
  runtime::VariantArray values(1, 1, 1, 2);
  values.At(1, 1) = Variant("=1+1");
  values.At(1, 2) = Variant(2.5);
  sheet_->Range("C1:D1")->DataValue(Variant(values));
  EXPECT_EQ(sheet_->Range("C1")->Value(), Variant("=1+1"));
  EXPECT_EQ(sheet_->Range("D1")->Value(), Variant(2.5));
  // A single value fills the range; E2 is read because it is not the top left cell.
  sheet_->Range("E1:E2")->DataValue(Variant("=x"));
  EXPECT_EQ(sheet_->Range("E2")->Value(), Variant("=x"));
  // Value itself still makes formulas of what macros mean as formulas.
  cell->Value(Variant("=A1+1"));
  // Empty, and not the text, shows that the write became a formula.
  EXPECT_EQ(cell->Value(), Variant());
}

TEST_F(Ranges, TextUsesTheRegionalDecimalSymbolAndTheNumberFormat) {
  runtime::RegionalSettings comma;
  comma.DecimalSymbol = ",";
  comma.DigitGroupingSymbol = ".";
  // Must stay a named local: a temporary would be gone at the end of this statement, before the
  // texts below are read.
  runtime::testing::ScopedRegional regional(comma);
  const RangePtr cell = sheet_->Range("A1");
  cell->Value(1.67);
  EXPECT_EQ(cell->Text(), "1,67");
  // Patterns are written with a period and a comma whatever the regional settings are. Only Text
  // translates them; NumberFormat gives the pattern back unchanged.
  cell->NumberFormat("0.000");
  EXPECT_EQ(cell->Text(), "1,670");
  EXPECT_EQ(cell->NumberFormat(), "0.000");
  // A negative number takes the second section, whose parentheses replace the minus sign. The
  // pattern's comma turns into the regional period and its period into the comma, so -1234.5 shows
  // as (1.234,5).
  cell->NumberFormat("[Red]#,##0.0_);(#,##0.0)");
  cell->Value(-1234.5);
  EXPECT_EQ(cell->Text(), "(1.234,5)");
  cell->NumberFormat("yyyy-mm-dd");
  // The format set beforehand holds when a date is written; without one the date would show in the
  // default form, as 03/05/2024 does in the first test.
  cell->Value(runtime::DateSerial(2024, 3, 5));
  EXPECT_EQ(cell->Text(), "2024-03-05");
  cell->NumberFormat("@");
  cell->Value(2.5);
  // The text format leaves a number in its general form, still with the regional decimal symbol.
  EXPECT_EQ(cell->Text(), "2,5");
}

TEST_F(Ranges, SeveralCellsReadAsATwoDimensionalArrayOfTheFirstArea) {
  sheet_->Range("B2")->Value(1.0);
  sheet_->Range("C3")->Value("x");
  // E5 belongs to the second area and leaves no trace in the array. B2 becomes element (1, 1) and
  // C3 element (2, 2), counted from 1 within the area.
  const Variant values = sheet_->Range("B2:C3,E5")->Value();
  const runtime::VariantArray& array = values.AsArray();
  EXPECT_EQ(array.LBound(1), 1);
  EXPECT_EQ(array.UBound(1), 2);
  EXPECT_EQ(array.UBound(2), 2);
  EXPECT_EQ(array.At(1, 1), Variant(1.0));
  EXPECT_TRUE(array.At(1, 2).IsEmpty());
  EXPECT_EQ(array.At(2, 2), Variant("x"));

  // Bounds from 0 on purpose: elements go to cells by position, so (0, 0) lands in A10. The 3 by 3
  // target is larger than the 2 by 2 array, and (1, 1) is left unset, which must give an empty
  // cell in B11 and not the #N/A of cells the array does not reach.
  runtime::VariantArray block(0, 1, 0, 1);
  block.At(0, 0) = 1.0;
  block.At(0, 1) = "a";
  block.At(1, 0) = true;
  sheet_->Range("A10:C12")->Value(block);
  EXPECT_EQ(sheet_->Range("A10")->Value(), Variant(1.0));
  EXPECT_EQ(sheet_->Range("B10")->Value(), Variant("a"));
  EXPECT_EQ(sheet_->Range("A11")->Value(), Variant(true));
  EXPECT_TRUE(sheet_->Range("B11")->Value().IsEmpty());
  EXPECT_EQ(sheet_->Range("C10")->Text(), "#N/A");  // beyond the array
  EXPECT_EQ(sheet_->Range("A12")->Text(), "#N/A");

  sheet_->Range("A20:B21")->Value(4.0);
  EXPECT_EQ(sheet_->Range("B21")->Value(), Variant(4.0));
}

TEST_F(Ranges, BadValuesRaiseAndChangeNothing) {
  const RangePtr cell = sheet_->Range("A1");
  // The refused writes below come one after another, and "kept" is checked after the last of them.
  cell->Value("kept");
  EXPECT_EQ(ErrorOf([&] { cell->Value(Variant::Nothing()); }), runtime::errObjectNotSet);
  // One character over the limit; the 32767 further down are the most a cell takes.
  EXPECT_EQ(ErrorOf([&] { cell->Value(Variant(std::string(32768, 'x'))); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { cell->Value(Variant(std::nan(""))); }), kErrApplication);
  // An array is a value for a range, but not as an element of another array.
  runtime::VariantArray nested(1, 2);
  nested.At(1) = runtime::VariantArray(1, 1);
  EXPECT_EQ(ErrorOf([&] { cell->Value(nested); }), runtime::errTypeMismatch);
  EXPECT_EQ(cell->Value(), Variant("kept"));
  cell->Value(Variant(std::string(32767, 'x')));
  EXPECT_EQ(cell->Text().size(), 32767u);
  // A lone byte E9 is not valid UTF-8. It is taken as é and comes back as the two bytes C3 A9, so
  // Text is one byte longer than what was written.
  cell->Value(Variant("caf\xe9"));
  EXPECT_EQ(cell->Text(), "caf\xc3\xa9");
  // Z9 was never written, so the cell loses its text.
  cell->Value(sheet_->Range("Z9"));  // a range gives its value
  EXPECT_TRUE(cell->Value().IsEmpty());
}

TEST_F(Ranges, GeometryRelativeToTheTopLeftCell) {
  const RangePtr types = sheet_->Range("B5:D5");
  // Indexes count from 1 at the top left cell: row 5 + 5 - 1 = 9, column B.
  EXPECT_EQ(types->Cells(5, 1)->Address(), "$B$9");  // beyond the range
  EXPECT_EQ(types->Offset(-1, -1)->Address(), "$A$4:$C$4");
  // A size left out keeps the present one: here the three columns, on the next line the single
  // row.
  EXPECT_EQ(types->Resize(2)->Address(), "$B$5:$D$6");
  EXPECT_EQ(types->Resize(std::nullopt, 1)->Address(), "$B$5");
  EXPECT_EQ(types->EntireRow()->Address(), "$5:$5");
  EXPECT_EQ(types->EntireColumn()->Address(), "$B:$D");
  EXPECT_EQ(types->Rows()->Count(), 1);
  EXPECT_EQ(types->Columns()->Count(), 3);
  EXPECT_EQ(types->Count(), 3);
  EXPECT_EQ(types->Columns(2)->Address(), "$C$5");
  // Rows keeps the range's width and may lie below it: 5 + 3 - 1 = 7.
  EXPECT_EQ(types->Rows(3)->Address(), "$B$7:$D$7");
  EXPECT_EQ(types->Row(), 5);
  EXPECT_EQ(types->Column(), 2);
  EXPECT_EQ(sheet_->Rows()->Count(), kMaxRows);
  // The cells of a whole sheet are too many for Count, which raises instead of giving a wrapped
  // number.
  EXPECT_EQ(ErrorOf([&] { sheet_->Cells()->Count(); }), runtime::errOverflow);
  // Row 5 - 5 = 0 lies above the sheet. The next line passes the last column, and a size of 0
  // would leave no cells.
  EXPECT_EQ(ErrorOf([&] { types->Offset(-5, 0); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { types->Offset(0, kMaxColumns); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { types->Resize(0); }), kErrApplication);
  EXPECT_EQ(sheet_->Range("A1:B2,D4")->AddressLocal(), "$A$1:$B$2,$D$4");
}

TEST_F(Ranges, UnionKeepsItsAreasInOrder) {
  // A1 is the topmost cell but stays the third area, because the order of the arguments decides.
  // The areas hold 4 + 2 + 1 = 7 cells.
  const RangePtr joined = app_->Union(sheet_->Range("B7:B10"), sheet_->Range("B12:B13"), sheet_->Range("A1"));
  const AreasPtr areas = joined->Areas();
  ASSERT_EQ(areas->Count(), 3);
  EXPECT_EQ(areas->Item(2)->Address(), "$B$12:$B$13");
  EXPECT_EQ(joined->Count(), 7);
  EXPECT_EQ(joined->Rows()->Count(), 4);  // of the first area
  const WorksheetPtr other = sheet_->Parent()->Worksheets()->Add();
  EXPECT_EQ(ErrorOf([&] { app_->Union(sheet_->Range("A1"), other->Range("A1")); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { app_->Union(sheet_->Range("A1"), RangePtr()); }), runtime::errObjectNotSet);
}

TEST_F(Ranges, HiddenRowsAndColumnsAndWidths) {
  sheet_->Range("A5:A9")->EntireRow()->Hidden(true);
  EXPECT_TRUE(sheet_->Rows(7)->Hidden());
  EXPECT_FALSE(sheet_->Rows(10)->Hidden());
  sheet_->Rows()->Hidden(false);  // all rows
  EXPECT_FALSE(sheet_->Rows(7)->Hidden());
  // Hiding needs whole rows or columns; a single cell is refused.
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1")->Hidden(true); }), kErrApplication);
  sheet_->Range("B12:C13")->Rows()->Hidden(true);  // a range's rows are whole rows
  EXPECT_TRUE(sheet_->Rows(13)->Hidden());
  // The index is relative to the range, so 2 means column C.
  sheet_->Range("B12:C13")->Columns(2)->Hidden(true);
  EXPECT_TRUE(sheet_->Columns("C")->Hidden());
  EXPECT_FALSE(sheet_->Columns("B")->Hidden());

  // Width and hiding are tied together: a width of 0 hides the column, and a width above 0 shows
  // it again without a call to Hidden.
  sheet_->Columns(4)->ColumnWidth(0);
  EXPECT_TRUE(sheet_->Columns("D")->Hidden());
  EXPECT_EQ(sheet_->Range("D1")->ColumnWidth(), 0);
  sheet_->Columns(4)->ColumnWidth(12);
  EXPECT_FALSE(sheet_->Columns("D")->Hidden());
  EXPECT_EQ(sheet_->Range("D1")->ColumnWidth(), 12);
  EXPECT_EQ(sheet_->Range("E1")->ColumnWidth(), kStandardColumnWidth);
  EXPECT_EQ(ErrorOf([&] { sheet_->Columns(4)->ColumnWidth(256); }), kErrApplication);
}

TEST_F(Ranges, AutoFitMeasuresTheLongestShownText) {
  // The width is the longest shown text plus one. A2 has 22 characters and gives 23, and 1234.5
  // has 6 and gives 7. Column C is held at 255, the hidden A3 does not count, and the empty column
  // D keeps its standard width.
  sheet_->Range("A1")->Value("Server");
  sheet_->Range("A2")->Value("Totals of every server");
  sheet_->Range("B2")->Value(1234.5);
  sheet_->Range("C1")->Value(std::string(300, 'w'));
  sheet_->Range("A3")->Value("a hidden row's very long text indeed");
  sheet_->Rows(3)->Hidden(true);
  sheet_->Range("A1:D3")->Columns()->AutoFit();
  EXPECT_EQ(sheet_->Range("A1")->ColumnWidth(), 23);
  EXPECT_EQ(sheet_->Range("B1")->ColumnWidth(), 7);
  EXPECT_EQ(sheet_->Range("C1")->ColumnWidth(), 255);
  EXPECT_EQ(sheet_->Range("D1")->ColumnWidth(), kStandardColumnWidth);
}

// One value shown in several ways down a column: each way is measured, the
// longest counts, whichever comes first.
TEST_F(Ranges, AutoFitMeasuresARepeatedValueUnderEachOfItsForms) {
  struct Case {
    const char* what;
    std::vector<std::pair<Variant, const char*>> cells;  // value, number format
  };
  // The first case shows 1234.5 twice, then 1,234.500, which has nine characters, so the width
  // must be 10. A width remembered by value alone would stop at 7.
  const std::vector<Case> cases = {
      {"a longer pattern after the general form",
       {{Variant(1234.5), "General"}, {Variant(1234.5), "General"}, {Variant(1234.5), "#,##0.000"}}},
      {"a shorter pattern after a longer one", {{Variant(1234.5), "#,##0.000"}, {Variant(1234.5), "0"}}},
      {"a date of the same serial after the number",
       {{Variant(1234.5), "General"}, {Variant(runtime::Date(1234.5)), "General"}}},
      {"a time pattern and a number pattern of one serial",
       {{Variant(runtime::Date(0.25)), "hh:mm"}, {Variant(0.25), "0.000000"}}},
      {"a text among numbers", {{Variant(7.0), "0"}, {Variant("seven"), "General"}, {Variant(7.0), "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases differ in length, so a row left by an earlier one would still be measured.
    sheet_->Columns("A")->ClearContents();
    size_t longest = 0;
    for (size_t i = 0; i < c.cells.size(); ++i) {
      const RangePtr cell = sheet_->Cells(static_cast<int32_t>(i) + 1, 1);
      cell->Value(c.cells[i].first);
      // Set after the value, so that the case's own form stands over any form the cell takes from
      // a date.
      cell->NumberFormat(c.cells[i].second);
      // The expected width comes from the text the cell really shows. The texts are ASCII, so
      // bytes and characters count the same.
      longest = std::max(longest, cell->Text().size());
    }
    sheet_->Columns("A")->AutoFit();
    EXPECT_EQ(sheet_->Range("A1")->ColumnWidth(), static_cast<double>(longest + 1));
  }
}

TEST_F(Ranges, FormatsAndStyles) {
  const WorkbookPtr book = sheet_->Parent();
  const StylePtr highlight = book->Styles()->Add("Highlight 1");
  highlight->Interior()->Color(RGB(255, 0, 0));
  highlight->Font()->Bold(true);
  highlight->NumberFormat("0.00");
  const RangePtr row = sheet_->Range("B2:D2");
  row->Value(2.0);
  // Styles are found without regard to case, and Style gives back the name as it was added.
  row->Style("highlight 1");
  EXPECT_EQ(sheet_->Range("C2")->Style(), "Highlight 1");
  EXPECT_EQ(sheet_->Range("C2")->Interior()->Color(), RGB(255, 0, 0));
  EXPECT_TRUE(sheet_->Range("D2")->Font()->Bold());
  EXPECT_EQ(sheet_->Range("D2")->Text(), "2.00");
  EXPECT_EQ(ErrorOf([&] { row->Style("Highlight 9"); }), kErrApplication);
  // The failed assignment leaves the earlier style in place.
  EXPECT_EQ(sheet_->Range("C2")->Style(), "Highlight 1");

  const RangePtr cell = sheet_->Range("F6");
  // Set on the cell itself, so its style is still Normal below, and the fill, which nothing
  // touched, has no pattern. F6 never gets a value.
  cell->Font()->Italic(true);
  cell->Font()->Size(14);
  cell->Font()->Color(RGB(0, 0, 255));
  cell->HorizontalAlignment(xlHAlignCenter);
  cell->WrapText(true);
  cell->Borders()->LineStyle(xlContinuous);
  EXPECT_TRUE(cell->Font()->Italic());
  EXPECT_EQ(cell->Font()->Size(), 14);
  EXPECT_EQ(cell->Font()->Color(), RGB(0, 0, 255));
  EXPECT_EQ(cell->HorizontalAlignment(), xlHAlignCenter);
  EXPECT_TRUE(cell->WrapText());
  EXPECT_EQ(cell->Borders()->LineStyle(), xlContinuous);
  EXPECT_EQ(cell->Interior()->Pattern(), xlNone);
  EXPECT_EQ(cell->Style(), "Normal");
  EXPECT_EQ(ErrorOf([&] { cell->Font()->Size(0); }), kErrApplication);
  EXPECT_EQ(ErrorOf([&] { cell->Borders()->LineStyle(4); }), kErrApplication);
  // A formatted empty cell counts as used.
  EXPECT_EQ(sheet_->UsedRange()->Address(), "$B$2:$F$6");
}

TEST_F(Ranges, SelectAndActivateWorkOnTheActiveSheet) {
  sheet_->Range("B2:C4")->Select();
  EXPECT_EQ(app_->Selection()->Address(), "$B$2:$C$4");
  EXPECT_EQ(app_->ActiveCell()->Address(), "$B$2");
  // C3 lies inside the selection, so only the active cell moves. F9 below lies outside and becomes
  // the selection itself.
  sheet_->Range("C3")->Activate();
  EXPECT_EQ(app_->Selection()->Address(), "$B$2:$C$4");
  EXPECT_EQ(app_->ActiveCell()->Address(), "$C$3");
  sheet_->Range("F9")->Activate();
  EXPECT_EQ(app_->Selection()->Address(), "$F$9");
  // The added sheet becomes the active one, which is why selecting on the first sheet now raises.
  const WorksheetPtr other = sheet_->Parent()->Worksheets()->Add();
  EXPECT_EQ(ErrorOf([&] { sheet_->Range("A1")->Select(); }), kErrApplication);
  other->Range("A1")->Select();
}

}  // namespace
}  // namespace spreadsheet
