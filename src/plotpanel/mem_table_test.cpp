/*
 * Checks an in-memory table through its public calls: defining fields, editing and posting
 * records, converting values, sorting, notifying views and reporting memory. Tables are filled by
 * MakeTable or by Append and Post, and rows are compared as text through RowTexts, where a null
 * shows as "-" and columns are joined by "|". Refused calls run inside ErrorOf, which hands back
 * the error number. Value tests set regional settings for their own scope, because dates and some
 * number input depend on them while displayed numbers must not. Record numbers count from 1, but
 * the positions given to TextAt, ValueAt and IsNullAt count from 0.
 */
#include "plotpanel/mem_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "plotpanel/test_support.hpp"
#include "runtime/testing/dates.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"

namespace plotpanel {
namespace {

using runtime::Currency;
using runtime::Date;
using runtime::Variant;
using runtime::testing::At;
using runtime::testing::ErrorOf;
using runtime::testing::ScopedRegional;
using testing::MakeTable;
using testing::RowTexts;
using ::testing::ElementsAre;

// The comma as decimal symbol differs from plain notation, so a displayed number that wrongly
// followed these settings would stand out: 1.5 would come out as "1,5".
runtime::RegionalSettings DottedDates() {
  runtime::RegionalSettings settings;
  settings.ShortDateFormat = "dd.MM.yyyy";
  settings.DateSeparator = ".";
  settings.ShortTimeFormat = "hh:mm:ss";
  settings.DecimalSymbol = ",";
  settings.DigitGroupingSymbol = ".";
  return settings;
}

TEST(MemTableFields, AreFoundByNameInAnyCaseAndRefuseDuplicatesAndChangesWhileOpen) {
  MemTable table;
  table.AddField({"Cell", ftString, 0, "Cell name"});
  table.AddField({"VALUE", ftFloat});
  EXPECT_EQ(table.FieldIndex("cell"), 0);
  EXPECT_EQ(table.FieldIndex("value"), 1);
  EXPECT_EQ(table.FieldIndex("other"), -1);
  EXPECT_EQ(table.FieldByName("CELL").DisplayLabel(), "Cell name");
  EXPECT_EQ(table.FieldByName("Value").DisplayLabel(), "VALUE");  // no label: the name
  // CELL collides with Cell because the duplicate check ignores case, just as the lookups do.
  EXPECT_EQ(ErrorOf([&] { table.AddField({"CELL", ftInteger}); }), errDuplicateField);
  EXPECT_EQ(ErrorOf([&] { table.AddField({"X", ftUnknown}); }), errFieldType);
  EXPECT_EQ(ErrorOf([&] { table.AddField({"X", ftCursor}); }), errFieldType);
  EXPECT_EQ(ErrorOf([&] { table.FieldByName("other"); }), errFieldNotFound);
  table.Open();
  EXPECT_EQ(ErrorOf([&] { table.AddField({"X", ftInteger}); }), errDataSetOpen);
  EXPECT_EQ(ErrorOf([&] { table.ClearFields(); }), errDataSetOpen);
  // Still 2: none of the refused calls left a field behind or removed one.
  EXPECT_EQ(table.FieldCount(), 2);
}

TEST(MemTableStates, ClosingDiscardsRowsAndNothingIsReadOrWrittenOutsideARecord) {
  auto table = MakeTable({{"NAME", ftString}}, {{"a"}, {"b"}});
  EXPECT_EQ(table->RecordCount(), 2);
  table->Close();
  EXPECT_FALSE(table->Active());
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(ErrorOf([&] { table->Append(); }), errDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("NAME").AsString(); }), errDataSetClosed);
  // Reopening keeps the field definitions but starts without rows, so the failures below come from
  // the missing record and not from a closed table.
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecNo(), 0);
  EXPECT_TRUE(table->FieldByName("NAME").IsNull());  // an empty table reads null
  EXPECT_EQ(ErrorOf([&] { table->FieldByName("NAME").AsString("x"); }), errNotEditing);
  EXPECT_EQ(ErrorOf([&] { table->Post(); }), errNotEditing);
  EXPECT_EQ(ErrorOf([&] { table->TextAt(0, 0); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { table->RecNo(1); }), runtime::errSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([&] { table->TextAt(1, 0); }), runtime::errSubscriptOutOfRange);
}

TEST(MemTableStates, AppendEditPostAndCancel) {
  auto table = MakeTable({{"NAME", ftString}, {"N", ftInteger}});
  // The handle is taken once, before there is any record, and then writes into whichever record is
  // being edited, so it needs no renewing after Append, Cancel or First.
  MemField name = table->FieldByName("NAME");

  table->Edit();  // on an empty table: a new record
  EXPECT_EQ(table->State(), DataSetState::Insert);
  EXPECT_EQ(table->RecordCount(), 0);  // not counted before it is posted
  name.AsString("first");
  table->Append();  // posts the pending record first
  EXPECT_EQ(table->RecordCount(), 1);
  // This goes into the second, still unposted record; Cancel drops that record whole and leaves
  // the posted "first" alone.
  name.AsString("dropped");
  table->Cancel();
  EXPECT_EQ(table->State(), DataSetState::Browse);
  EXPECT_THAT(RowTexts(*table, "NAME"), ElementsAre("first"));

  table->First();
  table->Edit();
  name.AsString("changed");
  table->FieldByName("N").AsInteger(5);
  // Must undo both assignments: NAME returns to "first" and N to null, which is the "-" in the
  // expected row.
  table->Cancel();
  EXPECT_THAT(RowTexts(*table, "NAME;N"), ElementsAre("first|-"));
  table->Edit();
  name.AsString("changed");
  table->Post();
  EXPECT_THAT(RowTexts(*table, "NAME"), ElementsAre("changed"));
}

TEST(MemTableRecords, FirstNextEofAndRecNoWalkTheCurrentOrder) {
  auto table = MakeTable({{"N", ftInteger}}, {{3}, {1}, {2}});
  table->SortOn("N");
  std::vector<int32_t> seen;
  // Next on the last record sets Eof without moving, which ends the loop after three reads.
  for (table->First(); !table->Eof(); table->Next()) seen.push_back(table->FieldByName("N").AsInteger());
  EXPECT_THAT(seen, ElementsAre(1, 2, 3));
  EXPECT_EQ(table->RecNo(), 3);  // stays on the last record at the end
  // Going to a record by number clears the end mark left by the loop. Position 2 is the second row
  // in sorted order, which holds 2; the second row added holds 1.
  table->RecNo(2);
  EXPECT_EQ(table->FieldByName("N").AsInteger(), 2);
  EXPECT_FALSE(table->Eof());
}

TEST(MemTableRecords, AutoIncrementNumbersPostedRows) {
  auto table = MakeTable({{"_RowId_", ftAutoInc}, {"NAME", ftString}}, {{Variant(), "a"}, {Variant(), "b"}});
  table->Append();
  table->Cancel();  // a cancelled row takes no number
  // Numbering runs on from the highest number stored: c takes 3, which the cancelled row did not
  // use, d brings its own 10, and e therefore gets 11.
  testing::AddRows(*table, {{Variant(), "c"}, {Variant(int32_t{10}), "d"}, {Variant(), "e"}});
  EXPECT_THAT(RowTexts(*table, "_RowId_;NAME"), ElementsAre("1|a", "2|b", "3|c", "10|d", "11|e"));
}

// One value to store and the text it must show. A size of 0 puts no limit on a string's length,
// while 3 cuts "abcdef" to "abc".
struct ValueCase {
  TxFieldType type;
  int32_t size;
  Variant value;
  const char* text;  // display text; nullptr: the field stays null
};

class MemTableValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MemTableValues, ShowTheirDisplayText) {
  // Has to outlive both the assignment and the reads, since text is converted on the way in and
  // dates are formatted on the way out.
  const ScopedRegional regional{DottedDates()};
  const ValueCase& c = GetParam();
  auto table = MakeTable({{"F", c.type, c.size}});
  table->Append();
  table->Fields(0).Value(c.value);
  table->Post();
  if (c.text == nullptr) {
    EXPECT_TRUE(table->IsNullAt(0, 0));
    return;
  }
  EXPECT_FALSE(table->IsNullAt(0, 0));
  EXPECT_EQ(table->TextAt(0, 0), c.text);
  // Reads the same value a second way, through the current record, which must agree with reading
  // by position.
  table->First();
  EXPECT_EQ(table->Fields(0).AsString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Types, MemTableValues,
    ::testing::Values(
        ValueCase{ftString, 0, Variant("as stored "), "as stored "},
        ValueCase{ftString, 3, Variant("abcdef"), "abc"},
        ValueCase{ftString, 2, Variant("\xC3\xA4\xC3\xB6\xC3\xBC"), "\xC3\xA4\xC3\xB6"},  // characters, not bytes
        ValueCase{ftString, 0, Variant(""), nullptr},                                      // empty text is null
        ValueCase{ftString, 0, Variant::Null(), nullptr},
        ValueCase{ftString, 0, Variant(2.5), "2.5"},
        ValueCase{ftInteger, 0, Variant("-42"), "-42"},
        ValueCase{ftInteger, 0, Variant(2.5), "2"},  // half to even
        ValueCase{ftInteger, 0, Variant(3.5), "4"},
        ValueCase{ftInteger, 0, Variant(""), nullptr},
        ValueCase{ftSmallint, 0, Variant(int32_t{-32768}), "-32768"},
        ValueCase{ftLargeint, 0, Variant("1099511627776"), "1099511627776"},
        ValueCase{ftBoolean, 0, Variant(true), "True"},
        ValueCase{ftFloat, 0, Variant(1.5), "1.5"},  // plain "." whatever the regional symbol
        ValueCase{ftFloat, 0, Variant(0.1 + 0.2), "0.3"},
        ValueCase{ftFloat, 0, Variant(-2.25), "-2.25"},
        ValueCase{ftFloat, 0, Variant(1e20), "100000000000000000000"},
        ValueCase{ftFloat, 0, Variant(1.5e-7), "0.00000015"},
        ValueCase{ftFloat, 0, Variant(123456789.125), "123456789.125"},
        ValueCase{ftFloat, 0, Variant("1,5"), "1.5"},  // text reads with the regional symbol
        ValueCase{ftCurrency, 0, Variant(12.34567), "12.3457"},
        ValueCase{ftCurrency, 0, Variant(Currency{-50000}), "-5"},
        ValueCase{ftDate, 0, Variant(At(2004, 3, 7, 10, 20, 30)), "07.03.2004"},  // the day only
        ValueCase{ftTime, 0, Variant(At(2004, 3, 7, 10, 20, 30)), "10:20:30"},
        ValueCase{ftDateTime, 0, Variant(At(2004, 3, 7, 10, 20, 30)), "07.03.2004 10:20:30"},
        ValueCase{ftDateTime, 0, Variant(At(2004, 3, 7)), "07.03.2004"},
        ValueCase{ftDateTime, 0, Variant("07.03.2004 10:20"), "07.03.2004 10:20:00"}));

// A value that must be refused, with the error number expected. The two ways in are told apart
// because they read text differently: under DottedDates a float field takes "1,5" through Value
// but refuses it through AsString.
struct BadValueCase {
  TxFieldType type;
  Variant value;
  int32_t error;
  bool asText = false;  // through AsString, not Value
};

class MemTableBadValues : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(MemTableBadValues, AreRefusedAndLeaveTheFieldAsItWas) {
  const ScopedRegional regional{DottedDates()};
  const BadValueCase& c = GetParam();
  auto table = MakeTable({{"F", c.type}});
  table->Append();
  EXPECT_EQ(ErrorOf([&] {
              if (c.asText) {
                table->Fields(0).AsString(runtime::CStr(c.value));
              } else {
                table->Fields(0).Value(c.value);
              }
            }),
            c.error);
  // The refused assignment leaves the new record in editing, so it can still be posted, with its
  // field null.
  table->Post();
  EXPECT_TRUE(table->IsNullAt(0, 0));
}

// Range errors are kept apart from unreadable text: 40000 is past 32767 for ftSmallint, -1 is
// below zero for ftWord and 3000000000 is past 2147483647 for ftInteger, all overflows, while "4x"
// is a type mismatch.
INSTANTIATE_TEST_SUITE_P(
    Types, MemTableBadValues,
    ::testing::Values(BadValueCase{ftInteger, Variant("4x"), runtime::errTypeMismatch},
                      BadValueCase{ftInteger, Variant("2.5"), runtime::errTypeMismatch, true},
                      BadValueCase{ftFloat, Variant("1,5"), runtime::errTypeMismatch, true},  // not the field's form
                      BadValueCase{ftCurrency, Variant("1.000,5"), runtime::errTypeMismatch, true},
                      BadValueCase{ftFloat, Variant("1e999"), runtime::errOverflow, true},
                      BadValueCase{ftInteger, Variant("3000000000"), runtime::errOverflow},
                      BadValueCase{ftSmallint, Variant(int32_t{40000}), runtime::errOverflow},
                      BadValueCase{ftWord, Variant(int32_t{-1}), runtime::errOverflow},
                      BadValueCase{ftLargeint, Variant("99999999999999999999"), runtime::errOverflow},
                      BadValueCase{ftFloat, Variant("abc"), runtime::errTypeMismatch},
                      BadValueCase{ftDate, Variant("not a date"), runtime::errTypeMismatch},
                      BadValueCase{ftDate, Variant(1e9), runtime::errOverflow},
                      BadValueCase{ftInteger, Variant(At(2004, 3, 7)), runtime::errTypeMismatch}));

// Whatever the regional settings, a value's text set again gives the same
// value: numbers in plain decimal, dates and times in the regional forms.
TEST(MemTableText, ReadsBackAsTheSameValue) {
  for (const runtime::RegionalSettings& settings : {runtime::RegionalSettings{}, DottedDates()}) {
    const ScopedRegional regional{settings};
    // The second row starts out all null and receives the texts of the first. The time value lies
    // on the zero date, 30 December 1899, because time text carries no day and could not bring
    // another one back.
    auto table = MakeTable({{"I", ftInteger}, {"L", ftLargeint}, {"F", ftFloat}, {"C", ftCurrency}, {"B", ftBoolean},
                            {"D", ftDate}, {"T", ftTime}, {"DT", ftDateTime}, {"S", ftString}},
                           {{-7, Variant("-9007199254740993"), -1234.5678, Currency{-123456789}, true,
                             At(2004, 3, 7), At(1899, 12, 30, 23, 59, 58), At(2004, 12, 31, 0, 0, 1), "x"},
                            {}});
    // Record 2 is row 1 in the calls below, since record numbers start at 1 and row positions at
    // 0.
    table->RecNo(2);
    table->Edit();
    for (int32_t f = 0; f < table->FieldCount(); ++f) table->Fields(f).AsString(table->TextAt(f, 0));
    table->Post();
    for (int32_t f = 0; f < table->FieldCount(); ++f) {
      EXPECT_EQ(table->ValueAt(f, 1), table->ValueAt(f, 0)) << table->FieldDefAt(f).Name;
    }
  }
}

TEST(MemTableLargeIntegers, BeyondALongReadAsDoubles) {
  auto table = MakeTable({{"F", ftLargeint}}, {{Variant("1099511627776")}, {Variant(int32_t{7})}});
  // 1099511627776 is 2 to the 40th, too big for 32 bits, so it comes out as a double, still exact
  // at that size. The 7 in the same column stays a 32-bit integer, so a reader cannot expect one
  // variant type for the whole column.
  EXPECT_EQ(table->ValueAt(0, 0), Variant(1099511627776.0));
  EXPECT_EQ(table->ValueAt(0, 1), Variant(int32_t{7}));
}

TEST(MemTableSort, OrdersNullsFirstTextByBytesAndNumbersAndDatesByValue) {
  auto table = MakeTable({{"T", ftString}, {"N", ftFloat}, {"D", ftDateTime}},
                         {{"b", 10.0, Date(-1.25)},
                          {"a", 9.0, Date(-1.5)},
                          {Variant(), Variant(), Variant()},
                          {"B", -1.0, Date(-0.5)},
                          {"\xC3\xA4", 9.5, Date(0.0)}});
  // Byte order puts B (0x42) before a (0x61), and the two-byte character, which starts with 0xC3,
  // after the ASCII letters.
  table->SortOn("T");
  EXPECT_THAT(RowTexts(*table, "T"), ElementsAre("-", "B", "a", "b", "\xC3\xA4"));
  // Compared as text, "10" would come before "9"; by value it comes last.
  table->SortOn("N");
  EXPECT_THAT(RowTexts(*table, "N"), ElementsAre("-", "-1", "9", "9.5", "10"));
  // Before the zero date the time of day counts forward from a day counted
  // backward: -1.25 is 29 December 1899 06:00, before -1.5 (12:00), and
  // -0.5 is 30 December 12:00, after 0 (midnight).
  table->SortOn("D");
  EXPECT_THAT(RowTexts(*table, "T"), ElementsAre("-", "b", "a", "\xC3\xA4", "B"));
}

TEST(MemTableSort, IsStableOverSeveralFieldsAndRefusesUnknownOnes) {
  auto table = MakeTable({{"K", ftString}, {"N", ftInteger}, {"SEQ", ftInteger}},
                         {{"x", 2, 1}, {"y", 1, 2}, {"x", 1, 3}, {"x", 2, 4}, {"y", 1, 5}});
  table->SortOn(" K ;; N;");  // blanks and empty names are no fields
  // Rows 1 and 4 share x and 2 and keep the order they were added in, as do rows 2 and 5 with y
  // and 1.
  EXPECT_THAT(RowTexts(*table, "SEQ"), ElementsAre("3", "1", "4", "2", "5"));
  // SEQ exists, but the unknown second name must stop the sort before any row moves, so the
  // earlier order is checked again.
  EXPECT_EQ(ErrorOf([&] { table->SortOn("SEQ;missing"); }), errFieldNotFound);
  EXPECT_THAT(RowTexts(*table, "SEQ"), ElementsAre("3", "1", "4", "2", "5"));
}

// Random tables of every kind of stored value, wide and narrow ranges, with
// nulls, sorted on two fields beside a comparison sort of the same rows.
TEST(MemTableSort, AgreesWithAComparisonSortOnRandomTables) {
  // The fixed seed makes each run build the same tables, so a failing round can be repeated.
  std::mt19937_64 random(7);
  for (int round = 0; round < 30; ++round) {
    const int rows = 1 + static_cast<int>(random() % 600);
    const bool wide = round % 2 == 0;
    auto table = MakeTable({{"I", ftLargeint}, {"F", ftFloat}, {"T", ftString}, {"D", ftDateTime}});
    for (int r = 0; r < rows; ++r) {
      table->Append();
      // Wide rounds have hundreds of distinct values, so that three fields'
      // ranks no longer combine into one counting pass.
      if (random() % 5 != 0) {
        // Subtracting 25 gives both signs: narrow rounds store -25 to 24. Wide rounds then
        // multiply by 1000000007, which spreads the values up to about 100 trillion and still fits
        // 64 bits.
        const auto value = static_cast<int64_t>(random() % (wide ? 100000 : 50)) - 25;
        table->Fields(0).AsLargeInt(wide ? value * 1000000007LL : value);
      }
      if (random() % 5 != 0) {
        table->Fields(1).AsFloat(static_cast<double>(random() % (wide ? 100000 : 40)) / (wide ? 3.0 : 1.0) - 5);
      }
      if (random() % 5 != 0) table->Fields(2).AsString(std::string(1, static_cast<char>('a' + random() % 5)));
      // Quarter days from -2 to 1.75 fall on both sides of the zero date; before it, time order
      // and numeric order differ.
      if (random() % 5 != 0) table->Fields(3).AsDateTime(Date(static_cast<double>(random() % 16) / 4 - 2));
      table->Post();
    }
    for (const char* fields : {"I;T", "F;D", "T;F", "D;I", "I;F;T", "T;D;F"}) {
      // Taken anew for each field list, because the rows still stand as the previous list left
      // them and a stable sort must keep that order among ties.
      const std::vector<std::string> before = RowTexts(*table, "I;F;T;D");
      std::vector<size_t> expected(before.size());
      std::iota(expected.begin(), expected.end(), size_t{0});
      const std::vector<std::string> names = SplitFieldList(fields);
      // Builds one field's comparison key for a row position. The first part is false for a null,
      // so nulls sort first; number stays 0 for T and text stays empty for the other fields, so
      // the part that does not apply never decides.
      const auto key = [&](size_t position, const std::string& name) {
        const int32_t field = table->FieldIndex(name);
        const bool isNull = table->IsNullAt(field, static_cast<int32_t>(position));
        double number = 0;
        if (!isNull && name != "T") {
          number = table->FloatAt(field, static_cast<int32_t>(position));
          // Puts a serial in time order by adding the time of day to the whole part: -1.25 becomes
          // -0.75 and -1.5 becomes -0.5.
          if (name == "D") number = std::trunc(number) + std::fabs(number - std::trunc(number));
        }
        const std::string text = isNull || name != "T" ? "" : table->TextAt(field, static_cast<int32_t>(position));
        return std::make_tuple(!isNull, number, text);
      };
      // Must run before SortOn, because key reads the table by position and the sort changes the
      // positions. Afterwards expected[p] is the old position of the row that belongs at p.
      std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
        for (const std::string& name : names) {
          const auto ka = key(a, name);
          const auto kb = key(b, name);
          if (ka != kb) return ka < kb;
        }
        return false;
      });
      table->SortOn(fields);
      const std::vector<std::string> after = RowTexts(*table, "I;F;T;D");
      for (size_t p = 0; p < expected.size(); ++p) {
        ASSERT_EQ(after[p], before[expected[p]]) << "round " << round << " fields " << fields << " position " << p;
      }
    }
  }
}

TEST(MemTableSort, SortsWhatWasPostedAfterTheLastSort) {
  auto table = MakeTable({{"N", ftInteger}}, {{2}, {1}});
  table->SortOn("N");
  // A sort orders the rows present at that moment and is not kept up, so the new 0 stays last
  // until SortOn runs again.
  testing::AddRows(*table, {{0}});
  EXPECT_THAT(RowTexts(*table, "N"), ElementsAre("1", "2", "0"));  // appended at the end
  table->SortOn("N");
  EXPECT_THAT(RowTexts(*table, "N"), ElementsAre("0", "1", "2"));
}

TEST(MemTableNotifications, ReachViewsOnlyWhileControlsAreEnabled) {
  auto table = MakeTable({{"N", ftInteger}});
  std::vector<DataEvent> heard;
  const int64_t id = table->Subscribe([&](DataEvent event) { heard.push_back(event); });
  testing::AddRows(*table, {{1}});
  EXPECT_THAT(heard, ElementsAre(DataEvent::DataSetChanged, DataEvent::RecordChanged, DataEvent::RecordChanged));

  heard.clear();
  // Disabling nests: two calls need two EnableControls before views hear anything.
  table->DisableControls();
  table->DisableControls();
  testing::AddRows(*table, {{2}, {3}});
  table->SortOn("N");
  table->EnableControls();
  EXPECT_TRUE(heard.empty());  // still one DisableControls to undo
  EXPECT_TRUE(table->ControlsDisabled());
  table->EnableControls();
  EXPECT_THAT(heard, ElementsAre(DataEvent::DataSetChanged));  // one for everything meanwhile
  table->EnableControls();                                     // one too many does nothing
  EXPECT_FALSE(table->ControlsDisabled());

  heard.clear();
  // Controls are enabled again by now, so the silence below comes from Unsubscribe and not from a
  // leftover DisableControls.
  table->Unsubscribe(id);
  table->First();
  table->Next();
  EXPECT_TRUE(heard.empty());
}

TEST(MemTableStructure, CopiesFieldsAndLabelsWithoutRowsAndRecordsByPosition) {
  auto source = MakeTable({{"NAME", ftString, 4, "Name"}, {"N", ftInteger}, {"WHEN", ftDate}},
                          {{"abcd", 5, At(2004, 3, 7)}});
  MemTable copy;
  // Gives the copy a field of its own, so the count of 3 below shows that CopyStructure replaces
  // the old definitions and does not add to them.
  copy.AddField({"OLD", ftFloat});
  copy.CopyStructure(*source);
  EXPECT_FALSE(copy.Active());
  ASSERT_EQ(copy.FieldCount(), 3);
  EXPECT_EQ(copy.FieldDefAt(0).Size, 4);
  EXPECT_EQ(copy.Fields(0).DisplayLabel(), "Name");
  EXPECT_EQ(copy.FieldIndex("when"), 2);
  copy.Open();
  EXPECT_EQ(copy.RecordCount(), 0);
  copy.Append();
  // Fills the record being edited, so it stands between Append and Post. The second argument is
  // the source row, counted from 0.
  copy.CopyRecordFrom(*source, 0);
  copy.Post();
  EXPECT_EQ(RowTexts(copy, "NAME;N;WHEN"), RowTexts(*source, "NAME;N;WHEN"));
}

TEST(MemTableMemory, CountsWhatTheRowsTake) {
  auto table = MakeTable({{"T", ftString}, {"N", ftFloat}});
  const size_t empty = table->MemoryUsage();
  for (int i = 0; i < 1000; ++i) testing::AddRows(*table, {{"same text", 1.0}});
  // With the usual sizes a row takes at least 4 + 8 + 2 + 4 = 18 bytes, so a thousand rows must
  // add 18000 or more, even though they all hold the same text.
  EXPECT_GE(table->MemoryUsage(), empty + 1000 * (sizeof(uint32_t) + sizeof(double) + 2 + sizeof(uint32_t)));
  table->Close();
  EXPECT_EQ(table->MemoryUsage(), 0u);  // closing gives the memory back
}

}  // namespace
}  // namespace plotpanel
