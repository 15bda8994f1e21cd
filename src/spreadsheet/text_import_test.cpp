/*
 * Tests how report text becomes a sheet: its rows and fields, the kind of each cell, the source
 * text kept beside a converted value, and the limits at which text is cut or refused. Many tests
 * go through OpenText(), which writes a file and opens it in an Application, and look at the
 * public sheet and range objects. Others feed a TextImporter directly, to control how the text is
 * split or how much memory it may take. Tables of cases put one field on each line, so a case's
 * place in its table is also its row.
 */
#include "spreadsheet/internal/text_import.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/testing/scoped_regional.hpp"
#include "spreadsheet/internal/cell_text.hpp"
#include "spreadsheet/internal/model.hpp"
#include "spreadsheet/sheet_error.hpp"
#include "spreadsheet/test_support.hpp"

namespace spreadsheet {
namespace {

using testing::ErrorRaisedBy;

// A traffic report as the fetch engine saves it: report data, then the pace
// control information block with the engine's ="name" form of "filename".
constexpr std::string_view kSpool =
    "Traffic Daily\r\n"
    "Report: C:\\reports\\Traffic Daily\r\n"
    "Cell\tCalls\tDrops\r\n"
    "CellA\t120\t3\r\n"
    "CellB\t98.5\t0\r\n"
    "_PACE_CONTROL_INFORMATION_\r\n"
    "NumIndCols\t5\r\n"
    "HideFields\tNone\r\n"
    "ToDisplay\t1\r\n"
    "ToPrinter\t0\r\n"
    "EntityListStart\tNone\r\n"
    "EntityListEnd\r\n"
    "filename\t=\"Cells\"\r\n"
    "_PACE_CONTROL_INFORMATION_";

// Every cell of a sheet as "A1=type:text" lines.
std::string Dump(const WorksheetPtr& sheet) {
  const internal::SheetData& data = sheet->State().data;
  std::string dump;
  for (int32_t row = 1; row <= data.RowCount(); ++row) {
    data.ForEachStored(row, 1, kMaxColumns, [&](int32_t column, const internal::Cell& cell) {
      // Stored cells may be empty; leaving them out makes two dumps equal when their filled cells
      // are. The kind is written as its number, so the expected strings below depend on the order
      // of CellKind, where Text is 3.
      if (cell.kind == internal::CellKind::Empty) return;
      dump += ColumnLetters(column) + std::to_string(row) + "=" + std::to_string(static_cast<int>(cell.kind)) + ":" +
              internal::DisplayText(data, cell) + "\n";
    });
  }
  return dump;
}

class TextImport : public testing::ModelTest {};

TEST_F(TextImport, AReportWithItsBlockReadsAsTheWorksheetForm) {
  const WorkbookPtr book = OpenText(kSpool, "Tempfile.txt");
  const WorksheetPtr sheet = book->ActiveSheet();
  // The sheet takes the file's name without its extension, while the workbook keeps it.
  EXPECT_EQ(sheet->Name(), "Tempfile");
  EXPECT_EQ(book->Name(), "Tempfile.txt");

  EXPECT_EQ(sheet->Range("A6")->Value(), runtime::Variant("_PACE_CONTROL_INFORMATION_"));
  EXPECT_EQ(sheet->Range("B4")->Value(), runtime::Variant(120.0));
  EXPECT_EQ(sheet->Range("B5")->Value(), runtime::Variant(98.5));
  EXPECT_EQ(sheet->Range("B7")->Value(), runtime::Variant(5.0));
  EXPECT_EQ(sheet->Range("B8")->Value(), runtime::Variant("None"));
  EXPECT_EQ(sheet->Range("B9")->Value(), runtime::Variant(1.0));
  EXPECT_EQ(sheet->Range("B10")->Value(), runtime::Variant(0.0));
  EXPECT_EQ(sheet->Range("A12")->Value(), runtime::Variant("EntityListEnd"));
  // "EntityListEnd" has no tab after it, so there is no second field to fill B12.
  EXPECT_TRUE(sheet->Range("B12")->Value().IsEmpty());

  const RangePtr fileName = sheet->Range("B13");
  EXPECT_EQ(fileName->Text(), "Cells");
  EXPECT_EQ(fileName->Value(), runtime::Variant("Cells"));
  // The ="Cells" form is a formula whose value is the quoted text: Formula() gives it with its
  // equals sign and quotes, Text() and Value() without.
  EXPECT_EQ(fileName->Formula(), runtime::Variant("=\"Cells\""));
  EXPECT_EQ(sheet->Range("A14")->Text(), "_PACE_CONTROL_INFORMATION_");
  // Column C comes from the three-field lines of the report. Row 14 is the closing marker, which
  // counts as a row although no line end follows it.
  EXPECT_EQ(sheet->UsedRange()->Address(), "$A$1:$C$14");
  EXPECT_TRUE(book->ImportNotes().empty());
}

TEST_F(TextImport, AnyLineEndGivesTheSameSheet) {
  const std::string crlf(kSpool);
  std::string lf;
  std::string cr;
  std::string mixed;
  for (size_t i = 0, line = 0; i < crlf.size(); ++i) {
    // In kSpool a carriage return stands only before a line feed, so dropping it and replacing the
    // line feed alters nothing but the line ends.
    if (crlf[i] == '\r') continue;
    if (crlf[i] == '\n') {
      lf += "\n";
      cr += "\r";
      mixed += (line++ % 3 == 0) ? "\r\n" : (line % 3 == 1 ? "\n" : "\r");
      continue;
    }
    lf += crlf[i];
    cr += crlf[i];
    mixed += crlf[i];
  }
  const std::string expected = Dump(OpenText(crlf, "crlf.txt")->ActiveSheet());
  EXPECT_EQ(Dump(OpenText(lf, "lf.txt")->ActiveSheet()), expected);
  EXPECT_EQ(Dump(OpenText(cr, "cr.txt")->ActiveSheet()), expected);
  EXPECT_EQ(Dump(OpenText(mixed, "mixed.txt")->ActiveSheet()), expected);
  // A blank line is an empty row; a final line end adds none.
  EXPECT_EQ(Dump(OpenText("a\r\n\r\nb\r\n", "blank.txt")->ActiveSheet()), "A1=3:a\nA3=3:b\n");
}

// The table marks the borders between the kinds. Up to 15 significant digits make a number, so
// leading zeros and zeros ending a fraction do not count, while 1000000000000000 has 16 and stays
// text. Of the fields starting with "=", only one quoted string is a formula, with inner quotes
// doubled. A field that is no UTF-8 is read as Windows-1252 while another in the same file keeps
// its UTF-8, so the encoding is not settled per file.
TEST_F(TextImport, FieldsBecomeNumbersDatesFormulasOrText) {
  struct Case {
    const char* field;
    internal::CellKind kind;
    // What the cell displays, as UTF-8, which can differ from the field: "7." shows as "7" and
    // "0.00001" as "1E-05".
    const char* shown;
  } cases[] = {
      {"123456789012345", internal::CellKind::Number, "123456789012345"},
      {"1234567890123456", internal::CellKind::Text, "1234567890123456"},  // 16 digits: kept whole
      {"1000000000000000", internal::CellKind::Text, "1000000000000000"},
      {"0.1234567890123456", internal::CellKind::Text, "0.1234567890123456"},
      {"0.000000000000000012345", internal::CellKind::Number, "1.2345E-17"},
      {"1.50000000000000000000", internal::CellKind::Number, "1.5"},
      {"000123", internal::CellKind::Number, "123"},
      {"-0.5", internal::CellKind::Number, "-0.5"},
      {".5", internal::CellKind::Number, "0.5"},
      {"7.", internal::CellKind::Number, "7"},
      {"-0", internal::CellKind::Number, "0"},
      {"-000.10", internal::CellKind::Number, "-0.1"},
      {"0.0", internal::CellKind::Number, "0"},
      {"00", internal::CellKind::Number, "0"},
      {"-.5", internal::CellKind::Number, "-0.5"},
      {"0.00001", internal::CellKind::Number, "1E-05"},
      {"0.0001", internal::CellKind::Number, "0.0001"},
      {"100000000000000", internal::CellKind::Number, "100000000000000"},
      {"100000000000000.0", internal::CellKind::Number, "100000000000000"},
      {"0.5", internal::CellKind::Number, "0.5"},
      {"-12.75", internal::CellKind::Number, "-12.75"},
      {"0", internal::CellKind::Number, "0"},
      {"1,5", internal::CellKind::Text, "1,5"},
      {"1e5", internal::CellKind::Text, "1e5"},
      {"+5", internal::CellKind::Text, "+5"},
      {" 5", internal::CellKind::Text, " 5"},
      {"-", internal::CellKind::Text, "-"},
      {"None", internal::CellKind::Text, "None"},
      {"2024/03/05", internal::CellKind::Date, "2024/03/05"},
      {"2024/03/05 10:20:30", internal::CellKind::Date, "2024/03/05 10:20:30"},
      {"2024/02/30", internal::CellKind::Text, "2024/02/30"},
      {"1899/12/31", internal::CellKind::Text, "1899/12/31"},
      {"2024-03-05", internal::CellKind::Date, "2024-03-05"},
      {"=\"0123\"", internal::CellKind::Formula, "0123"},
      {"=\"a\"\"b\"", internal::CellKind::Formula, "a\"b"},
      {"=\"\"", internal::CellKind::Formula, ""},
      {"=\"a\"b\"", internal::CellKind::Text, "=\"a\"b\""},
      {"=SUM(A1:A3)", internal::CellKind::Text, "=SUM(A1:A3)"},
      {"=HYPERLINK(\"http://x\")", internal::CellKind::Text, "=HYPERLINK(\"http://x\")"},
      {"a\x01"
       "b",
       internal::CellKind::Text,
       "a\x01"
       "b"},
      {"caf\xe9", internal::CellKind::Text, "caf\xc3\xa9"},  // Windows-1252
      {"\x80 \x81", internal::CellKind::Text, "\xe2\x82\xac \xc2\x81"},
      {"\xc3\xa9t\xc3\xa9", internal::CellKind::Text, "\xc3\xa9t\xc3\xa9"},  // UTF-8 kept
  };
  std::string text;
  // The field goes to column B, behind an "x" in column A. A field must therefore hold no tab or
  // line end.
  for (const Case& c : cases) text += std::string("x\t") + c.field + "\n";
  const WorksheetPtr sheet = OpenText(text)->ActiveSheet();
  const internal::SheetData& data = sheet->State().data;
  int32_t row = 1;
  for (const Case& c : cases) {
    const internal::FoundCell cell = data.Find(row, 2);
    ASSERT_TRUE(cell) << c.field;
    EXPECT_EQ(cell->kind, c.kind) << c.field;
    EXPECT_EQ(sheet->Cells(row, 2)->Text(), c.shown) << c.field;
    // A value keeps the text it was read from, whatever it shows.
    const bool converted = c.kind == internal::CellKind::Number || c.kind == internal::CellKind::Date;
    // "000123" shows as 123 but reads back as "000123". Formulas and text have no separate source
    // form here: ="0123" gives 0123, and a Windows-1252 field gives its UTF-8 text.
    EXPECT_EQ(sheet->Cells(row, 2)->TextAsRead(), converted ? c.field : c.shown) << c.field;
    ++row;
  }
  // Row 30 is the thirtieth case, "2024/03/05 10:20:30"; a case inserted above it moves the date
  // and breaks this check.
  EXPECT_EQ(sheet->Range("B30")->Value().Type(), runtime::vbDate);
}

TEST_F(TextImport, DatesAndTimesBecomeDateValuesShownAsTheyWereRead) {
  struct Case {
    const char* field;
    // Days as a date serial, the time of day being the fraction. Day 0 is 1899-12-30, so
    // 1900-03-01 is 1 + 31 + 28 + 1 = 61; 7:08:09 is 25689 seconds, or 25689 / 86400 of a day.
    double serial;
    // Picked from the field's own shape: "8:00" gives "h:mm" but "08:00" gives "hh:mm", and the
    // separator stays a dash or a slash. That is why the shown text can be compared with the field
    // itself.
    const char* format;
  } cases[] = {
      {"08:00", 8 / 24.0, "hh:mm"},
      {"8:00", 8 / 24.0, "h:mm"},
      {"00:00", 0, "hh:mm"},
      {"23:59:59", 86399 / 86400.0, "hh:mm:ss"},
      {"7:08:09", (7 * 3600 + 8 * 60 + 9) / 86400.0, "h:mm:ss"},
      {"2026-12-13", 46369, "yyyy-mm-dd"},
      {"2026-12-13 08:00", 46369 + 8 / 24.0, "yyyy-mm-dd hh:mm"},
      {"2026-12-13 08:00:30", 46369 + (8 * 3600 + 30) / 86400.0, "yyyy-mm-dd hh:mm:ss"},
      {"2026/12/13", 46369, "yyyy/mm/dd"},
      {"2026/12/13 08:00", 46369 + 8 / 24.0, "yyyy/mm/dd hh:mm"},
      {"2004/01/05 07:08:09", 37991 + (7 * 3600 + 8 * 60 + 9) / 86400.0, "yyyy/mm/dd hh:mm:ss"},
      {"2024-02-29", 45351, "yyyy-mm-dd"},
      {"1900-03-01", 61, "yyyy-mm-dd"},
  };
  std::string text;
  for (const Case& c : cases) text += std::string(c.field) + "\n";
  const WorksheetPtr sheet = OpenText(text)->ActiveSheet();
  int32_t row = 1;
  for (const Case& c : cases) {
    const RangePtr cell = sheet->Cells(row++, 1);
    const runtime::Variant value = cell->Value();
    ASSERT_EQ(value.Type(), runtime::vbDate) << c.field;
    // The tolerance is about a ten-thousandth of a second, far finer than the one-second steps of
    // the fields, yet it allows for rounding in the fractions.
    EXPECT_NEAR(runtime::CDate(value).Serial(), c.serial, 1e-9) << c.field;
    EXPECT_EQ(cell->NumberFormat(), c.format) << c.field;
    EXPECT_EQ(cell->Text(), c.field);
  }
}

// Each field breaks one form or range: minute 75, hour 24, a one-digit minute, second 60, month
// 13, 29 February in a year without one, mixed separators, or a space at either end. A bad time
// spoils a good date too: "2026-12-13 25:00" stays text as a whole.
TEST_F(TextImport, NearDatesAndTimesStayText) {
  const char* const fields[] = {
      "8:75",      "24:61",      "24:00",      "12:5",          "123:00",           "08:00:60",  "08:00:",
      "08h00",     "2026-13-01", "2026-02-29", "2026-12-32",    "2026-12-13T08:00", "2026/12-13", "2026-12-13 ",
      "12/13",     "13/12/2026", "1899-12-31", "2026-12-13 25:00", "20040105T07:08:09", "08:00 AM", " 08:00",
  };
  std::string text;
  for (const char* field : fields) text += std::string(field) + "\n";
  const WorksheetPtr sheet = OpenText(text)->ActiveSheet();
  int32_t row = 1;
  for (const char* field : fields) {
    const RangePtr cell = sheet->Cells(row++, 1);
    // Comparing with a string Variant checks the kind as well as the characters: a converted cell
    // would hold a date or a number.
    EXPECT_EQ(cell->Value(), runtime::Variant(field)) << field;
    EXPECT_EQ(cell->NumberFormat(), "General") << field;
  }
}

TEST_F(TextImport, NumbersFollowTheRegionalDecimalSymbol) {
  runtime::RegionalSettings comma;
  comma.DecimalSymbol = ",";
  comma.DigitGroupingSymbol = ".";
  // Must be in place before the text is opened, and still be there when Text() is asked for, as
  // the decimal symbol is used both for reading and for showing.
  runtime::testing::ScopedRegional regional(comma);
  const WorksheetPtr sheet = OpenText("1,5\t1.5\t-2,25\t01,50\n")->ActiveSheet();
  EXPECT_EQ(sheet->Range("A1")->Value(), runtime::Variant(1.5));
  EXPECT_EQ(sheet->Range("A1")->Text(), "1,5");
  // The dot is the grouping symbol here, yet "1.5" is not read as 15: grouped digits are not taken
  // as a number.
  EXPECT_EQ(sheet->Range("B1")->Value(), runtime::Variant("1.5"));
  EXPECT_EQ(sheet->Range("C1")->Value(), runtime::Variant(-2.25));
  EXPECT_EQ(sheet->Range("D1")->Value(), runtime::Variant(1.5));
  EXPECT_EQ(sheet->Range("D1")->TextAsRead(), "01,50");
}

TEST_F(TextImport, ANumbersFormGoesWithItsValue) {
  // Sorted, a number takes its form along; a new value starts without one.
  const WorksheetPtr sheet = OpenText("0003\t3.0\n01\t1.00\n2\t2\n")->ActiveSheet();
  // Sorted by value the keys run 1, 2, 3, so "01" comes first. Compared as text, "0003" would stay
  // on top and nothing would move.
  sheet->Range("A1:B3")->Sort(runtime::Variant(sheet->Range("A1")));
  for (const auto& [cell, text] : {std::pair{"A1", "01"}, {"B1", "1.00"}, {"A2", "2"}, {"A3", "0003"}, {"B3", "3.0"}}) {
    EXPECT_EQ(sheet->Range(cell)->TextAsRead(), text) << cell;
  }
  // The same number is written again, so only the loss of the kept form can turn "3.0" into "3".
  sheet->Range("B3")->Value(runtime::Variant(3.0));
  EXPECT_EQ(sheet->Range("B3")->TextAsRead(), "3");

  // 300 forms, one a line after "0.50": the sheet keeps 255 forms, the
  // numbers past them read as their General text.
  std::string text = "0.50\n";
  for (int zeros = 1; zeros <= 300; ++zeros) text += std::string(static_cast<size_t>(zeros), '0') + "1\n";
  const WorksheetPtr many = OpenText(text, "many.txt")->ActiveSheet();
  // "0.50" uses the first form and the lines with 1 to 254 zeros the other 254. The line with 255
  // zeros would need form 256, so it reads as "1", as does the one with 300. A line with n zeros
  // is in row n + 1.
  for (const int zeros : {1, 254, 255, 300}) {
    EXPECT_EQ(many->Cells(zeros + 1, 1)->TextAsRead(),
              zeros <= 254 ? std::string(static_cast<size_t>(zeros), '0') + "1" : std::string("1"))
        << zeros;
  }
}

// One field a line, each "." turned into the regional decimal symbol.
internal::SheetData ImportLines(const std::vector<std::string>& fields, char decimal) {
  runtime::RegionalSettings settings;
  settings.DecimalSymbol = std::string(1, decimal);
  // The grouping symbol changes along with the decimal one, so that the two are never the same
  // character.
  settings.DigitGroupingSymbol = decimal == ',' ? "." : ",";
  runtime::testing::ScopedRegional regional(settings);
  std::string text;
  for (std::string field : fields) {
    // Works on the loop's own copy, so the caller's fields keep their dots and can still be handed
    // to strtod.
    std::replace(field.begin(), field.end(), '.', decimal);
    text += field + "\n";
  }
  internal::SheetData data;
  std::vector<std::string> notes;
  internal::TextImporter importer(data, notes);
  importer.Feed(text);
  // Must come before the data is used: it tells the importer that no more text follows.
  importer.Finish();
  return data;
}

// Every number read is the double nearest its decimal text, to the last bit,
// in either regional form.
TEST_F(TextImport, NumbersReadToTheNearestDouble) {
  // A fixed seed, and plain remainders instead of a library distribution, give the same fields on
  // each run and with any standard library, so a failure can be repeated.
  std::mt19937 random(7);
  auto digits = [&](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  std::vector<std::string> fields = {"0.1", "0.3", "2.675", "1.005", "999999999999999", "0.000000000000000000001",
                                     "0.0000000000000000000001", "0.00000000000000000000000123", "4503599627370497",
                                     "123456789.012345", "-0.000001"};
  for (int i = 0; i < 3000; ++i) {
    // Whole and fraction digits add up to at most 15, the limit for a number: with 10 whole
    // digits, random() % 6 gives 0 to 5 more. Zeros right after the point are added only when the
    // whole part is 0, where they are not significant: 3 of them and the digits 47 make "0.00047".
    const size_t whole = random() % 16;
    const size_t leading = whole == 0 && random() % 2 == 0 ? random() % 12 : 0;
    const size_t fraction = random() % (16 - whole);
    std::string field = random() % 2 ? "-" : "";
    field += whole ? digits(whole) : "0";
    // No point is written when nothing follows it. A field can come out as "-0"; the comparison
    // below takes it, since -0.0 equals 0.0.
    if (fraction || leading) field += "." + std::string(leading, '0') + digits(fraction);
    fields.push_back(field);
  }
  for (const char decimal : {'.', ','}) {
    const internal::SheetData data = ImportLines(fields, decimal);
    for (size_t i = 0; i < fields.size(); ++i) {
      const internal::FoundCell cell = data.Find(static_cast<int32_t>(i) + 1, 1);
      ASSERT_TRUE(cell) << fields[i];
      if (fields[i] == "4503599627370497") {  // 16 digits: text
        EXPECT_EQ(cell->kind, internal::CellKind::Text);
        continue;
      }
      ASSERT_EQ(cell->kind, internal::CellKind::Number) << fields[i];
      // The comparison is exact on purpose, as one wrong last bit is what it looks for. strtod
      // gets the field with its dot in both rounds, so both forms are held to the same value.
      EXPECT_EQ(cell->number, std::strtod(fields[i].c_str(), nullptr)) << fields[i] << " with " << decimal;
    }
  }
}

// Numbers with more fraction digits than a power of ten a double holds (all
// below 1, with 15 significant digits at most): the same cells in either
// regional form, from the smallest normal numbers down past the subnormal
// ones, where the field stays text.
TEST_F(TextImport, LongFractionsReadTheSameInEitherForm) {
  // Placing the digits: seven zeros and these 300 after the point put 22250738585072 at
  // 2.2250738585072e-308. The last case has 601 zeros before its 1, which is 1e-602; the smallest
  // double above zero is about 4.9e-324.
  const std::string zeros300(300, '0');
  const struct {
    std::string field;
    internal::CellKind kind;
    double number;  // a Number's value
  } cases[] = {
      {"0.00000000000000000000001", internal::CellKind::Number, 1e-23},
      {"-0.000000000123456789012345", internal::CellKind::Number, -1.23456789012345e-10},
      {".000000000000000000000000000000000000000000000000123", internal::CellKind::Number, 1.23e-49},
      {"000.000000000000000000000000500", internal::CellKind::Number, 5e-25},
      {"-." + zeros300 + "987654321", internal::CellKind::Number, -9.87654321e-301},
      {"0.0000000" + zeros300 + "22250738585072", internal::CellKind::Number, 2.2250738585072e-308},
      {"0.0000000" + zeros300 + "0022250738585072", internal::CellKind::Number, 2.2250738585072e-310},
      {"0.00000000000000000000" + zeros300 + "4940656458412", internal::CellKind::Number, 4.940656458412e-321},
      {"-0.0000000000000000000000" + zeros300 + "1", internal::CellKind::Number, -1e-323},
      {"0.0" + zeros300 + zeros300 + "1", internal::CellKind::Text, 0},
  };
  std::vector<std::string> fields;
  for (const auto& c : cases) fields.push_back(c.field);
  for (const char decimal : {'.', ','}) {
    const internal::SheetData data = ImportLines(fields, decimal);
    int32_t row = 1;
    for (const auto& c : cases) {
      // Names the case in a failure message, cut to 40 characters because some fields are hundreds
      // of zeros long.
      SCOPED_TRACE(c.field.substr(0, 40) + " with " + decimal);
      const internal::FoundCell cell = data.Find(row++, 1);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->kind, c.kind);
      // The text case has no number to compare; its 0 in the table is a filler.
      if (c.kind == internal::CellKind::Number) {
        EXPECT_EQ(cell->number, c.number);
      }
    }
  }
}

TEST_F(TextImport, EmptyFieldsLeaveCellsEmptyAndFieldsStartAtColumnA) {
  const WorksheetPtr sheet = OpenText("\t\tc\t\te\t\n")->ActiveSheet();
  // The tabs before "c" still count as empty fields, so it lands in column C, and the tab after
  // "e" adds no cell.
  EXPECT_EQ(Dump(sheet), "C1=3:c\nE1=3:e\n");
}

TEST_F(TextImport, AFieldOverTheCellLimitIsCutAndNoted) {
  const std::string longField(40000, 'x');
  const WorkbookPtr book = OpenText("a\n\t" + longField + "\n");
  EXPECT_EQ(book->ActiveSheet()->Range("B2")->Text(), std::string(32767, 'x'));
  ASSERT_EQ(book->ImportNotes().size(), 1u);
  // The note counts rows and columns from 1 and gives the length before the cut.
  EXPECT_EQ(book->ImportNotes()[0], "Row 2, column 2: 40000 characters cut to 32767");
  // Cut at a character, never inside one.
  const WorkbookPtr wide = OpenText(std::string(32766, 'y') + "\xc3\xa9\xc3\xa9", "wide.txt");
  // 32766 one-byte characters and two of two bytes make 32768 characters. The limit counts
  // characters, so the first "é" is kept whole as number 32767; a cut at byte 32767 would split
  // it.
  EXPECT_EQ(wide->ActiveSheet()->Range("A1")->Text(), std::string(32766, 'y') + "\xc3\xa9");
}

TEST_F(TextImport, TooManyLinesOrFieldsAreRefusedAndAddNoWorkbook) {
  // The "a" line and the empty ones make exactly kMaxRows lines, since the final line end adds
  // none. One more line end, below, is one row too many even though that row is empty.
  OpenText("a" + std::string(kMaxRows, '\n'), "full.txt");
  EXPECT_EQ(app_->Workbooks()->Count(), 1);

  const runtime::ComError rows = ErrorRaisedBy([&] { OpenText("a" + std::string(kMaxRows + 1, '\n'), "over.txt"); });
  EXPECT_EQ(rows.Number(), kErrApplication);
  EXPECT_NE(rows.Description().find("1,048,576"), std::string::npos);
  // kMaxColumns tabs put the "x" one column past the last.
  const runtime::ComError columns = ErrorRaisedBy([&] { OpenText(std::string(kMaxColumns, '\t') + "x", "wide.txt"); });
  EXPECT_EQ(columns.Number(), kErrApplication);
  EXPECT_EQ(app_->Workbooks()->Count(), 1);
  // The refused files came later, so a half-opened one would show here as the active workbook.
  EXPECT_EQ(app_->ActiveWorkbook()->Name(), "full.txt");
}

// Cells far apart take much more than their bytes in the text: a text that
// would make the sheet take more than its budget is refused, whole; the same
// cells side by side are read.
TEST_F(TextImport, ATextThatWouldTakeTooMuchMemoryIsRefused) {
  auto import = [](const std::string& text) {
    internal::SheetData data;
    std::vector<std::string> notes;
    // The third argument is the memory budget in bytes: 1 << 20 is the 1 MiB named in the message
    // below.
    internal::TextImporter importer(data, notes, size_t{1} << 20);
    importer.Feed(text);
    importer.Finish();
    return data.RowCount();
  };
  std::string apart;
  std::string together;
  // Both texts hold 4000 filled cells, one on each of 4000 lines or ten on each of 400, so the
  // layout and not the number of cells decides which is refused.
  for (int32_t row = 0; row < 4000; ++row) {
    // Each cell alone in its column over its band of rows.
    apart += std::string(static_cast<size_t>(row % internal::kBandRows), '\t') + "1\n";
    if (row % 10 == 0) together += "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n";
  }
  EXPECT_EQ(import(together), 400);
  const runtime::ComError error = ErrorRaisedBy([&] { import(apart); });
  EXPECT_EQ(error.Number(), kErrApplication);
  EXPECT_EQ(error.Description(), "The text needs more memory than a workbook may take (1 MiB); it is not opened");
}

TEST_F(TextImport, PiecesOfAnySizeReadAsTheWhole) {
  // The tail adds the hard cases: a lone carriage return followed by a CR LF pair, which makes an
  // empty row, and a last line with no line end, which has to be complete after Finish().
  const std::string text = std::string(kSpool) + "\r\nlast\r\r\nx\ty";
  auto dump = [&](size_t split) {
    internal::SheetData data;
    std::vector<std::string> notes;
    internal::TextImporter importer(data, notes);
    importer.Feed(std::string_view(text).substr(0, split));
    importer.Feed(std::string_view(text).substr(split));
    importer.Finish();
    std::string out;
    for (int32_t row = 1; row <= data.RowCount(); ++row) {
      data.ForEachStored(row, 1, kMaxColumns, [&](int32_t column, const internal::Cell& cell) {
        out += std::to_string(row) + "," + std::to_string(column) + ":" + internal::DisplayText(data, cell) + ";";
      });
    }
    return out;
  };
  // Splitting at the end leaves the second piece empty, so this is the text fed in one go.
  const std::string whole = dump(text.size());
  // Tries each position, including between the two characters of a line end, where a reader that
  // forgot the first would add a row, and inside the quoted formula.
  for (size_t split = 0; split < text.size(); ++split) ASSERT_EQ(dump(split), whole) << split;
}

TEST_F(TextImport, AMillionCellsHoldAtMostFortyBytesEach) {
  std::string text;
  text.reserve(11'000'000);
  for (int row = 0; row < 100000; ++row) {
    for (int column = 0; column < 10; ++column) {
      if (column > 0) text += '\t';
      // Even columns hold numbers, odd ones text. In the last row, 99999, column C is 999990 + 2
      // with 2 * 7 behind the point, so 999992.14, and column B is 999991 % 5000, so "Cell-4991".
      // The 500,000 text cells repeat just 2,500 different texts.
      if (column % 2 == 0) {
        text += std::to_string(row * 10 + column) + "." + std::to_string(column * 7 % 100);
      } else {
        text += "Cell-" + std::to_string((row * 10 + column) % 5000);
      }
    }
    text += "\r\n";
  }
  const WorkbookPtr book = OpenText(text, "million.txt");
  const WorksheetPtr sheet = book->ActiveSheet();
  EXPECT_EQ(sheet->UsedRange()->Address(), "$A$1:$J$100000");
  EXPECT_EQ(sheet->Range("B100000")->Value(), runtime::Variant("Cell-4991"));
  EXPECT_EQ(sheet->Range("C100000")->Value(), runtime::Variant(999992.14));
  // Measures the whole workbook, so its texts and bookkeeping must fit into the 40 bytes per cell
  // too.
  EXPECT_LE(book->MemoryUsage(), 40u * 1000000u);
}

}  // namespace
}  // namespace spreadsheet
