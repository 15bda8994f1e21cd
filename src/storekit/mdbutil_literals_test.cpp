// SQL literals and argument lists with the user's decimal separator ",",
// the field value readers, the printable row block, and the server's time
// and sequences read through them.
#include "storekit/mdbutil_literals.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "askwire/cxml_query.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "storekit/gdbutil.hpp"
#include "storekit/test_support.hpp"

namespace storekit {

namespace {

using runtime::Variant;
using runtime::testing::At;
using runtime::testing::ErrorOf;
using testing::ScriptedBoxes;
using testing::SqlRequest;
using testing::StandIn;

TEST(Literals, BuildersAndArgumentsWithACommaForDecimals) {
  const runtime::testing::ScopedRegional regional(runtime::testing::Continental());
  // Three entries leave the last name without a value. The expected text ends with two blanks, one
  // from " = " and one from the padding. Being a vector, it also takes the span overload, where
  // the other DBSetArgs case uses the initializer list.
  const std::vector<Variant> odd{"Status", "Done", "Ord"};
  const struct {
    const char* name;
    // A function and not a finished text, so that each case is built inside the loop, right where
    // its name is added to the failure message.
    std::function<std::string()> build;
    std::string sql;
  } cases[] = {
      {"DBLiteral", [] { return GDBUtil.DBLiteral("SYSDATE - 1")->Value(); }, "SYSDATE - 1"},
      {"DBStr", [] { return GDBUtil.DBStr("O'Brien")->Value(); }, "'O''Brien'"},
      {"DBStr of nothing", [] { return GDBUtil.DBStr("")->Value(); }, "NULL"},
      {"DBOrd 0", [] { return GDBUtil.DBOrd(0)->Value(); }, "NULL"},
      {"DBOrd", [] { return GDBUtil.DBOrd(-12)->Value(); }, "-12"},
      {"DBInt 0", [] { return GDBUtil.DBInt(0)->Value(); }, "NULL"},
      {"DBInt 0 with iNull -1", [] { return GDBUtil.DBInt(0, -1)->Value(); }, "0"},
      {"DBInt iNull", [] { return GDBUtil.DBInt(-1, -1)->Value(); }, "NULL"},
      {"DBFloat", [] { return GDBUtil.DBFloat(2.5)->Value(); }, "2.5"},
      {"DBFloat 0", [] { return GDBUtil.DBFloat(0.0)->Value(); }, "NULL"},
      {"DBFloat iNull", [] { return GDBUtil.DBFloat(-1.0, -1)->Value(); }, "NULL"},
      {"DBDateString", [] { return GDBUtil.DBDateString("2004-01-31", "YYYY-MM-DD")->Value(); },
       "TO_DATE('2004-01-31','YYYY-MM-DD')"},
      {"DBDateString without a format", [] { return GDBUtil.DBDateString("31.01.2004", "")->Value(); },
       "TO_DATE('31.01.2004',NULL)"},
      {"DBDateString without a date", [] { return GDBUtil.DBDateString("", "YYYY")->Value(); }, "NULL"},
      {"DateToDBString, whatever the time separator",
       [] { return GDBUtil.DateToDBString(At(2004, 1, 31, 13, 5, 9))->Value(); },
       "TO_DATE('2004-01-31 13:05:09','YYYY-MM-DD HH24:MI:SS')"},
      {"DateToDBString of the zero date", [] { return GDBUtil.DateToDBString(runtime::Date())->Value(); }, "NULL"},
      {"CurrentDateTime", [] { return GDBUtil.CurrentDateTime()->Value(); }, "TRUNC(SYSDATE,'MI')"},
      {"NextInSequence", [] { return GDBUtil.NextInSequence("SQ_ClientMachine")->Value(); },
       "SQ_ClientMachine.NEXTVAL"},
      {"DBArg of a literal", [] { return GDBUtil.DBArg(Variant(GDBUtil.CurrentDateTime())); }, "TRUNC(SYSDATE,'MI')"},
      {"DBArg of Null", [] { return GDBUtil.DBArg(Variant::Null()); }, "NULL"},
      {"DBArg of a Double", [] { return GDBUtil.DBArg(Variant(2.5)); }, "2.5"},
      {"DBArg of a Single", [] { return GDBUtil.DBArg(Variant(-0.25f)); }, "-0.25"},
      {"DBArg of a Currency", [] { return GDBUtil.DBArg(Variant(runtime::Currency{12345})); }, "1.2345"},
      {"DBArg of a Date", [] { return GDBUtil.DBArg(Variant(At(2004, 1, 31, 13, 5, 9))); },
       "TO_DATE('2004-01-31 13:05:09','YYYY-MM-DD HH24:MI:SS')"},
      {"DBArg of a text", [] { return GDBUtil.DBArg(Variant("It's")); }, "'It''s'"},
      {"DBArg of an empty text", [] { return GDBUtil.DBArg(Variant("")); }, "NULL"},
      {"DBArg of True", [] { return GDBUtil.DBArg(Variant(true)); }, "'Y'"},
      {"DBArg of False", [] { return GDBUtil.DBArg(Variant(false)); }, "'N'"},
      {"DBArg of Empty", [] { return GDBUtil.DBArg(Variant()); }, ""},
      {"DBArg of an Integer", [] { return GDBUtil.DBArg(Variant(int16_t{-7})); }, "-7"},
      {"DBArg of a Byte", [] { return GDBUtil.DBArg(Variant(uint8_t{200})); }, "200"},
      {"DBArgs", [] { return GDBUtil.DBArgs({5, "Don't", Variant::Null()}); }, " 5,'Don''t',NULL "},
      {"DBArgs with decimals", [] { return GDBUtil.DBArgs({1.5, runtime::Currency{25000}}); }, " 1.5,2.5 "},
      {"DBArgs of none", [] { return GDBUtil.DBArgs(std::vector<Variant>{}); }, "  "},
      {"DBSetArgs", [] { return GDBUtil.DBSetArgs({"Status", "Done", "Ord", 7}); }, " Status = 'Done',Ord = 7 "},
      {"DBSetArgs of odd length", [&] { return GDBUtil.DBSetArgs(odd); }, " Status = 'Done',Ord =  "},
      {"PadStr", [] { return GDBUtil.PadStr("x"); }, " x "},
  };
  // DBArgs of none expects two blanks: the list is empty, yet the padding is still put on both
  // sides. Empty gives no text at all, unlike Null and the empty text, which give NULL.
  for (const auto& c : cases) {
    EXPECT_EQ(c.build(), c.sql) << c.name;
  }
}

// Runs under the comma setting as well, because the readers follow the user's separator where the
// SQL builders do not: CVString turns 2.5 into "2,5", and CVDbl reads "2,5" back as 2.5.
TEST(Literals, FieldValueReaders) {
  const runtime::testing::ScopedRegional regional(runtime::testing::Continental());
  const struct {
    const char* name;
    // The readers return different types; wrapping each result in a Variant lets one table hold
    // them. The comparison then works on Variants, so an expected value is written in the reader's
    // own return type, such as 3.0 for CVDbl.
    std::function<Variant()> read;
    Variant expected;
  } cases[] = {
      {"CVString of Null", [] { return Variant(GDBUtil.CVString(Variant::Null())); }, Variant("")},
      {"CVString trims blanks", [] { return Variant(GDBUtil.CVString(Variant("  a b  "))); }, Variant("a b")},
      {"CVString of a number", [] { return Variant(GDBUtil.CVString(Variant(2.5))); }, Variant("2,5")},
      {"CVId of Null", [] { return Variant(GDBUtil.CVId(Variant::Null())); }, Variant(0)},
      {"CVId of a text", [] { return Variant(GDBUtil.CVId(Variant("42"))); }, Variant(42)},
      {"CVInt of Null", [] { return Variant(GDBUtil.CVInt(Variant::Null(), -1)); }, Variant(-1)},
      {"CVInt of (NaN)", [] { return Variant(GDBUtil.CVInt(Variant(" (NaN) "), -1)); }, Variant(-1)},
      {"CVInt of a text", [] { return Variant(GDBUtil.CVInt(Variant("12"))); }, Variant(12)},
      {"CVInt rounds halves to even", [] { return Variant(GDBUtil.CVInt(Variant(2.5))); }, Variant(2)},
      {"CVDbl of a user's number", [] { return Variant(GDBUtil.CVDbl(Variant("2,5"))); }, Variant(2.5)},
      {"CVDbl of a Double", [] { return Variant(GDBUtil.CVDbl(Variant(0.125))); }, Variant(0.125)},
      {"CVDbl of Null", [] { return Variant(GDBUtil.CVDbl(Variant::Null(), 3)); }, Variant(3.0)},
      {"CVDateTime of Null", [] { return Variant(GDBUtil.CVDateTime(Variant::Null())); }, Variant(runtime::Date())},
      {"CVDateTime of a date", [] { return Variant(GDBUtil.CVDateTime(Variant(At(2004, 1, 31)))); },
       Variant(At(2004, 1, 31))},
      {"CVBoolean of Y", [] { return Variant(GDBUtil.CVBoolean(Variant("Y"))); }, Variant(true)},
      {"CVBoolean of y", [] { return Variant(GDBUtil.CVBoolean(Variant("y"))); }, Variant(false)},
      {"CVBoolean of Null", [] { return Variant(GDBUtil.CVBoolean(Variant::Null())); }, Variant(false)},
      {"CVBoolean of a number", [] { return Variant(GDBUtil.CVBoolean(Variant(1))); }, Variant(false)},
  };
  // CVInt of 2.5 expects 2, since halves go to the even neighbour. CVBoolean expects false for "y"
  // and for 1, because only the exact "Y" counts.
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(), c.expected) << c.name;
  }

  // Null and "(NaN)" have a replacement value, but other unreadable input raises. The 1e12 case is
  // a valid number above 2147483647, the largest Long, so it ends in an overflow and not in a type
  // mismatch.
  const struct {
    const char* name;
    std::function<void()> read;
    int32_t error;
  } failures[] = {
      {"CVId of a word", [] { GDBUtil.CVId(Variant("abc")); }, runtime::errTypeMismatch},
      {"CVInt of a word", [] { GDBUtil.CVInt(Variant("abc")); }, runtime::errTypeMismatch},
      {"CVInt beyond a Long", [] { GDBUtil.CVInt(Variant(1e12)); }, runtime::errOverflow},
      {"CVDbl of a word", [] { GDBUtil.CVDbl(Variant("abc")); }, runtime::errTypeMismatch},
      {"CVDateTime of a word", [] { GDBUtil.CVDateTime(Variant("abc")); }, runtime::errTypeMismatch},
  };
  for (const auto& f : failures) {
    // ErrorOf runs the function and hands back the number of the error it raised, so a reader that
    // quietly returned a value would fail here.
    EXPECT_EQ(ErrorOf(f.read), f.error) << f.name;
  }
}

TEST(Literals, GenerateRecordStringRightAlignsTheNames) {
  StandIn standIn;
  // One character more than the 32 of the name column; the field of 32 M's sits exactly on the
  // limit. Neither may get blanks, and the longer name must not be cut.
  const std::string longName(33, 'L');
  // The row covers a number, a NULL, a value with a quote and the two long names. The doubled
  // quote in the SQL is a single one in the answer, and the block prints it that way.
  const auto q = GDBUtil.ExecuteQuery("SELECT 5 AS ID, NULL AS NOTHING_HERE, 'a''b' AS " + longName +
                                      ", 'x' AS " + std::string(32, 'M') + " FROM DUAL");
  // Stops here when the query failed, as the lines below use the pointer.
  ASSERT_NE(q, nullptr);
  // Blanks and name add up to 32: 30 + 2 for ID and 20 + 12 for NOTHING_HERE. The NULL is printed
  // as an empty pair of quotes.
  EXPECT_EQ(GDBUtil.GenerateRecordString(q), "\r\n" + std::string(30, ' ') + "ID: '5'" + "\r\n" +
                                                 std::string(20, ' ') + "NOTHING_HERE: ''" + "\r\n" + longName +
                                                 ": 'a'b'" + "\r\n" + std::string(32, 'M') + ": 'x'");
  // The answer has a single row, so one step leaves no current row. Reading a field then raises,
  // while a null query raises another error before any field is looked at.
  q->MoveNext();
  EXPECT_EQ(ErrorOf([&] { GDBUtil.GenerateRecordString(q); }), askwire::adErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([] { GDBUtil.GenerateRecordString(nullptr); }), runtime::errObjectNotSet);
}

TEST(Literals, ServerTimeAndSequences) {
  StandIn standIn;
  ScriptedBoxes boxes;
  const runtime::Date now = GDBUtil.GetCurrentDateTime();
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest("SELECT TRUNC(SYSDATE,'MI') FROM DUAL"));
  // A failed query would give the zero date, so a date after the start of 2024 shows that the
  // server's clock was really read.
  EXPECT_GT(now.Serial(), At(2024, 1, 1).Serial());
  EXPECT_EQ(runtime::Second(now), 0) << "cut to the minute";

  // OnlyRequest expects a single request in the journal, so the one for the time has to go first.
  standIn.ClearRequests();
  const int32_t first = GDBUtil.GetNextInSequence("PM_STRINGTABLE_SQ");
  // Looked at before the second draw, which would put another request into the journal.
  EXPECT_EQ(standIn.OnlyRequest(), SqlRequest("SELECT PM_STRINGTABLE_SQ.NEXTVAL FROM DUAL"));
  EXPECT_GT(first, 0);
  // Each call draws a new value from the server; nothing is kept on this side, unlike the
  // existence checks.
  EXPECT_EQ(GDBUtil.GetNextInSequence("PM_STRINGTABLE_SQ"), first + 1);
  EXPECT_TRUE(boxes.Shown().empty());

  // The expected number is taken from a provoked assertion instead of being written down, so the
  // test follows the utility library if its number changes.
  const int32_t assertion = ErrorOf([] { toolbase::GUtility.GlobalAssertion(false, "DBUtil", "MDBUtil", "x"); });
  // The unknown sequence makes the query fail, the default of 0 comes back, and 0 does not pass
  // the test for a positive value.
  EXPECT_EQ(ErrorOf([] { GDBUtil.GetNextInSequence("NO_SUCH_SQ"); }), assertion);
  // One box in all: ExecuteQuery shows its failure, while neither assertion adds a box. The count
  // is asserted because the next line reads the first text.
  ASSERT_EQ(boxes.Shown().size(), 1u) << "the failed query is shown first";
  EXPECT_TRUE(boxes.Texts()[0].starts_with("Error ExecuteQuery:Error: ")) << boxes.Texts()[0];
}

}  // namespace
}  // namespace storekit
