// The rows of a long text, as a table of texts, modes and chunk sizes.
#include "storekit/long_text_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"

namespace storekit {

namespace {

using runtime::testing::ErrorRaisedBy;
using Rows = std::vector<LongTextRow>;

// Runs one table through both modes and compares whole row lists, so ordinals, contents and the
// bulk flag are all pinned. The checks after the table cover the switch from single inserts to
// bulk.
TEST(LongTextRows, ChunksAndLines) {
  const std::string hundred(100, 'x');
  struct Case {
    std::string text;
    bool lines;
    std::string delimiter;
    int32_t size;
    Rows rows;
    bool bulk;
  };
  // The expected bulk flag is true for line mode with a text, even for a single line, and false
  // for these short chunked texts. The text "\r\n" yields one empty row: the delimiter is found at
  // 0, and start then equals the text's size, 2.
  const std::vector<Case> cases = {
      {"", false, "\r\n", 10, {{1, ""}}, false},
      {"", true, "\r\n", 10, {{1, ""}}, false},
      {std::string(30, 'a'), false, "\r\n", 10, {{1, std::string(10, 'a')}, {2, std::string(10, 'a')}, {3, std::string(10, 'a')}}, false},
      {std::string(30, 'a') + "b", false, "\r\n", 10,
       {{1, std::string(10, 'a')}, {2, std::string(10, 'a')}, {3, std::string(10, 'a')}, {4, "b"}}, false},
      {"a\r\n\r\nb", true, "\r\n", 10, {{1, "a"}, {2, ""}, {3, "b"}}, true},
      {"a\r\nbc", true, "\r\n", 10, {{1, "a"}, {2, "bc"}}, true},
      {"a\r\nbc\r\n", true, "\r\n", 10, {{1, "a"}, {2, "bc"}}, true},
      {"\r\n", true, "\r\n", 10, {{1, ""}}, true},
      {"a;b", true, "", 10, {{1, "a;b"}}, true},
      // A chunk boundary inside "é" (2 bytes) or "€" (3 bytes) moves back.
      {"ab\xc3\xa9" "cd", false, "", 3, {{1, "ab"}, {2, "\xc3\xa9" "c"}, {3, "d"}}, false},
      {"\xe2\x82\xac\xe2\x82\xac", false, "", 4, {{1, "\xe2\x82\xac"}, {2, "\xe2\x82\xac"}}, false},
  };
  for (const Case& c : cases) {
    const LongTextPlan plan = PlanLongTextRows(c.text, c.lines, c.delimiter, c.size);
    EXPECT_EQ(plan.rows, c.rows) << c.text;
    EXPECT_EQ(plan.bulk, c.bulk) << c.text;
  }
  // 100 bytes at size 10 make exactly kMostSingleInserts rows, which is still not bulk; the extra
  // "z" makes row 11 and tips it over.
  EXPECT_EQ(PlanLongTextRows(hundred, false, "", 10).rows.size(), 10u);
  EXPECT_FALSE(PlanLongTextRows(hundred, false, "", 10).bulk);
  const LongTextPlan eleven = PlanLongTextRows(hundred + "z", false, "", 10);
  EXPECT_TRUE(eleven.bulk);
  EXPECT_EQ(eleven.rows.back(), (LongTextRow{11, "z"}));
}

// Covers both refusals, and shows that a text too long for one row is refused in line mode only.
TEST(LongTextRows, UnknownLengthAndLongLinesAreRefused) {
  for (const bool lines : {false, true}) {
    // The size is checked before the mode is looked at, so both passes expect the same error. The
    // last argument must come back as the error's source.
    const runtime::ComError unknown = ErrorRaisedBy([&] { PlanLongTextRows("text", lines, "\r\n", 0, "X.Y.Save"); });
    EXPECT_EQ(unknown.Number(), runtime::errInvalidProcedureCall);
    EXPECT_EQ(unknown.Description(), "The length of PM_StringTable.StringData is unknown");
    EXPECT_EQ(unknown.Source(), "X.Y.Save");
  }
  const runtime::ComError line = ErrorRaisedBy([] { PlanLongTextRows("short\r\nmuch too long\r\n", true, "\r\n", 5); });
  EXPECT_EQ(line.Number(), runtime::errInvalidProcedureCall);
  EXPECT_EQ(line.Description(), "Line 2 is longer than 5 characters");
  // The same 13 bytes in chunk mode become pieces of 5, 5 and 3.
  EXPECT_EQ(PlanLongTextRows("much too long", false, "\r\n", 5).rows.size(), 3u) << "chunks are cut, not refused";
}

}  // namespace
}  // namespace storekit
