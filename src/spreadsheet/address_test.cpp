/*
 * These tests pin down the text forms the address functions accept, the values they yield and the
 * spellings they write back. Most run a table of cases through one function, with the input
 * streamed into the failure message in several of them. Parsers signal a refusal with an empty
 * optional, the column converters with 0 or an empty string, and the name checks with false. The
 * tests share no state, so their order does not matter.
 */
#include "spreadsheet/address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace spreadsheet {
namespace {

TEST(Address, AreasReadAndWriteBack) {
  struct Case {
    const char* text;
    // Fields run top row, left column, bottom row, right column: "a1:f40" is {1, 1, 40, 6}, so
    // rows 1 to 40 and columns 1 to 6. Corners given in reverse or mixed, as in "B$3:$A5", come
    // out sorted.
    Area area;
    const char* written;
  } cases[] = {
      {"A1", {1, 1, 1, 1}, "$A$1"},
      {"$A$10", {10, 1, 10, 1}, "$A$10"},
      {"a1:f40", {1, 1, 40, 6}, "$A$1:$F$40"},
      {"F40:A1", {1, 1, 40, 6}, "$A$1:$F$40"},
      {"B$3:$A5", {3, 1, 5, 2}, "$A$3:$B$5"},
      {"$10:$13", {10, 1, 13, kMaxColumns}, "$10:$13"},
      {"13:10", {10, 1, 13, kMaxColumns}, "$10:$13"},
      {"A:G", {1, 1, kMaxRows, 7}, "$A:$G"},
      {"$C:$C", {1, 3, kMaxRows, 3}, "$C:$C"},
      {"XFD1048576", {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}, "$XFD$1048576"},
  };
  for (const Case& c : cases) {
    const auto area = ParseArea(c.text);
    // ASSERT leaves the test on a text that does not parse, so the empty optional is not
    // dereferenced below; the remaining cases are then skipped.
    ASSERT_TRUE(area) << c.text;
    EXPECT_EQ(*area, c.area) << c.text;
    EXPECT_EQ(FormatArea(*area), c.written) << c.text;
  }
}

// Both ends of a range must be of one kind: "A:G" and "13:10" are areas, but "A1:B", "A:1" and a
// lone "A" or "1" are not. Row 1048577 and column XFE lie one past the grid.
TEST(Address, TextsThatAreNoAreaAreRefused) {
  for (const char* text : {"",    "A", "1",  "A0",  "A01",      "XFE1", "A1048577", "A1:", ":A1",  "A1:B",
                           "A:1", "$", "A$", "$$1", "A1:B2:C3", "A 1",  "1A",       "A1B", "-1:2", "R1C1"}) {
    EXPECT_FALSE(ParseArea(text)) << text;
  }
}

TEST(Address, FullAddressesCarrySheetBookAndAreas) {
  auto parsed = ParseAddress("'My Sheet'!$A$1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sheet, "My Sheet");
  EXPECT_FALSE(parsed->book);

  // A doubled quote inside a quoted sheet name stands for one quote. Later areas may repeat the
  // sheet, provided it is the same one; "Sheet1!A1,Sheet2!B1" is refused below.
  parsed = ParseAddress("'O''Hare'!$A$10,'O''Hare'!B2:C3");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sheet, "O'Hare");
  ASSERT_EQ(parsed->areas.size(), 2u);
  EXPECT_EQ(parsed->areas[1], (Area{2, 2, 3, 3}));

  parsed = ParseAddress("[Book.xlsx]Sheet1!$A$1");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->book, "Book.xlsx");
  EXPECT_EQ(parsed->sheet, "Sheet1");

  parsed = ParseAddress("A1,B2:B4");
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->sheet);
  EXPECT_EQ(parsed->areas.size(), 2u);

  for (const char* bad :
       {"Sheet1!", "'Open!A1", "'A'B!A1", "Sheet1!A1,Sheet2!B1", "[Book.xlsx!A1", "Book.xlsx!Name", "A1,", ",A1"}) {
    EXPECT_FALSE(ParseAddress(bad)) << bad;
  }
}

// Letters count in base 26 without a zero digit: 27 is 1*26 + 1, "AA", and XFD is 24*676 + 6*26 +
// 4 = 16384.
TEST(Address, ColumnLettersBothWays) {
  struct Case {
    int32_t number;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnLetters(c.number), c.letters);
    EXPECT_EQ(ColumnNumber(c.letters), c.number);
  }
  EXPECT_EQ(ColumnNumber("xfd"), 16384);
  EXPECT_EQ(ColumnNumber("XFE"), 0);
  EXPECT_EQ(ColumnNumber("AAAA"), 0);
  EXPECT_EQ(ColumnLetters(0), "");
}

// A name may not read as a cell in either notation, so "AB12", "R1C1" and a bare "R" fail. "XFE1"
// passes because it lies outside the grid. The length limit is 255, and the lone byte 0xff is not
// valid UTF-8.
TEST(Address, NameRules) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"ControlStart", true},
      {"_x", true},
      {"\\x", true},
      {"HyperLIndiv3", true},
      {"a.b_c", true},
      {"Café", true},
      {"Отчёт", true},
      {"AB12", false},  // a cell
      {"ab12", false},
      {"XFD1048576", false},
      {"XFE1", true},      // beyond the last column
      {"A1048577", true},  // beyond the last row
      {"R1C1", false},
      {"r2c3", false},
      {"R", false},
      {"C", false},
      {"R5", false},
      {"C7", false},
      {"RC", false},
      {"RCX", true},
      {"1st", false},
      {".x", false},
      {"a b", false},
      {"a-b", false},
      {"x\\y", false},
      {"", false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
      {"a\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidName(c.name), c.valid) << c.name;
}

// Length 31 is the last accepted one. An apostrophe is allowed inside a name but not at either
// end, where it would be confused with the quoting.
TEST(Address, SheetNameRules) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"Sheet1", true},
      {"My Sheet", true},
      {"O'Hare", true},
      {std::string(31, 's'), true},
      {std::string(32, 's'), false},
      {std::string(31, 's') + "é", false},
      {"Отчёт за 31 день", true},
      {"", false},
      {"a:b", false},
      {"a\\b", false},
      {"a/b", false},
      {"a?b", false},
      {"a*b", false},
      {"a[b", false},
      {"a]b", false},
      {"'quoted", false},
      {"quoted'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidSheetName(c.name), c.valid) << c.name;
}

TEST(Address, SheetNamesAreQuotedWhenTheyNeedIt) {
  EXPECT_EQ(QuoteSheetName("Sheet1"), "Sheet1");
  EXPECT_EQ(QuoteSheetName("S1"), "'S1'");  // reads as a cell
  EXPECT_EQ(QuoteSheetName("My Sheet"), "'My Sheet'");
  EXPECT_EQ(QuoteSheetName("O'Hare"), "'O''Hare'");
  EXPECT_EQ(QuoteSheetName("2024"), "'2024'");
}

// Unusable characters become underscores. A leading digit gets one in front ("1st" to "_1st"), and
// a label that reads as a cell or row gets one behind ("A1" to "A1_").
TEST(Address, LabelsBecomeValidNames) {
  struct Case {
    const char* label;
    const char* name;
  } cases[] = {
      {"NumIndCols", "NumIndCols"},
      {"Busy Hour", "Busy_Hour"},
      {"1st", "_1st"},
      {"-x", "_x"},
      {"A1", "A1_"},
      {"R", "R_"},
      {"a.b", "a.b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeValidName(c.label), c.name) << c.label;
    // An empty label stays empty, which is not a valid name, so the validity check skips it.
    if (*c.name) {
      EXPECT_TRUE(IsValidName(MakeValidName(c.label))) << c.label;
    }
  }
  EXPECT_EQ(MakeValidName(std::string(300, 'x')).size(), 255u);
}

}  // namespace
}  // namespace spreadsheet
