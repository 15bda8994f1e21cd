// The recordset without a server: field list, rows, conversions, moving and
// the numbered failures.
#include "askwire/recordset.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/ascii.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"
#include "runtime/text.hpp"
#include "toolbase/mutility_locale.hpp"

namespace askwire {
namespace {

using runtime::Variant;
using runtime::testing::ErrorOf;

// A floating value's bits, so that -0.0 and 0.0 differ; 0 for any other type.
uint64_t Bits(const Variant& v) {
  // Callers compare the values with == first and their bits afterwards, so the 0 given for other
  // types adds nothing to that check and takes nothing from it.
  if (v.Type() == runtime::vbDouble) return std::bit_cast<uint64_t>(runtime::CDbl(v));
  // The 32 bits are widened after the cast: -0.0f gives 0x80000000 where 0.0f gives 0.
  if (v.Type() == runtime::vbSingle) return uint64_t{std::bit_cast<uint32_t>(runtime::CSng(v))};
  return 0;
}

// An open recordset with an integer, a double, a date and a text field.
struct Sample {
  // The fields go in before Open, because Append raises adErrObjectOpen on an open recordset.
  // Their order fixes the positions 0 to 3 by which Add and the tests reach them.
  Sample() {
    rs.Fields()->Append("TASK_ID", toolbase::adInteger, 0, kFieldAttributes);
    rs.Fields()->Append("Rate", toolbase::adDouble, 0, kFieldAttributes);
    rs.Fields()->Append("ENDED", toolbase::adDate, 0, kFieldAttributes);
    // The declared size of 4 is shorter than most texts the tests put here, and they must still
    // come back whole.
    rs.Fields()->Append("NAME", toolbase::adVarChar, 4, kFieldAttributes);
    rs.Open();
  }
  // Values go in by position. A list shorter than four leaves the remaining fields Null, as AddNew
  // made them; a fifth value would make Item raise adErrItemNotFound. The new row stays current
  // afterwards, so a reader has to call MoveFirst.
  void Add(const std::vector<Variant>& values) {
    rs.AddNew();
    for (size_t i = 0; i < values.size(); ++i) rs.Fields()->Item(static_cast<int32_t>(i))->Value(values[i]);
    rs.Update();
  }
  Recordset rs;
};

TEST(Recordset, HoldsRowsReadByPositionOrByNameWithoutRegardToCase) {
  Sample s;
  EXPECT_EQ(s.rs.State(), adStateOpen);
  // With no rows there is nothing between the two ends, so BOF and EOF hold at the same time.
  EXPECT_TRUE(s.rs.BOF());
  EXPECT_TRUE(s.rs.EOF_());
  EXPECT_EQ(s.rs.RecordCount(), 0);

  s.Add({101, 2.5, runtime::DateSerial(2024, 3, 4), "a text longer than its size"});
  // Null, Empty and the empty text are told apart here: the first two are stored as Null, while ""
  // remains a text of no length.
  s.Add({Variant::Null(), Variant(), Variant::Null(), ""});
  EXPECT_EQ(s.rs.RecordCount(), 2);
  s.rs.MoveFirst();
  const Fields& fields = *s.rs.Fields();
  EXPECT_EQ(fields.Count(), 4);
  // Item hands out shared pointers, so equality here means the very same Field object and not just
  // a field of the same name.
  EXPECT_EQ(fields.Item("task_id"), fields.Item(0));
  // A Variant index is taken by its content: a text is a name and a number is a position, so
  // "rate" and 1 both lead to the second field.
  EXPECT_EQ(fields.Item(Variant("rate")), fields.Item(Variant(1)));
  EXPECT_EQ(fields.Item("Name")->Value(), Variant("a text longer than its size")) << "kept whole";
  EXPECT_EQ(fields.Item("ended")->Value(), Variant(runtime::DateSerial(2024, 3, 4)));
  s.rs.MoveNext();
  EXPECT_TRUE(fields.Item("TASK_ID")->Value().IsNull());
  EXPECT_TRUE(fields.Item("RATE")->Value().IsNull()) << "Empty is stored as Null";
  EXPECT_EQ(fields.Item("NAME")->Value(), Variant(""));

  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(field->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"TASK_ID", "Rate", "ENDED", "NAME"}));
  EXPECT_EQ(fields.Item(3)->Type(), toolbase::adVarChar);
  EXPECT_EQ(fields.Item(3)->DefinedSize(), 4);
}

TEST(Recordset, FindsEachOfManyFieldsByNameAndOnlyItsOwn) {
  Recordset rs;
  Fields& fields = *rs.Fields();
  std::vector<std::string> names;
  // These 40 names share one long beginning and differ in their last one or two digits. With the
  // nine below the list holds 49 fields, which at half full at most needs an index of 128 slots or
  // more.
  for (int i = 0; i < 40; ++i) names.push_back("COLUMN_OF_A_LONG_REPORT_" + std::to_string(i));
  // Letters and the bytes beside them that no case folding may join.
  for (const char* name : {"@", "`", "[", "{", "Z_", "z^", "\xc3\x89", "\xc3\xa9", "A\xc1"}) names.push_back(name);
  // The bytes @ (0x40) and ` (0x60), like [ (0x5B) and { (0x7B), differ in bit 0x20 alone, the
  // same bit that tells A from a. A fold that set this bit in bytes other than letters would take
  // them for one name, and Append would raise adErrObjectInCollection here.
  for (const std::string& name : names) fields.Append(name, toolbase::adInteger);
  for (size_t i = 0; i < names.size(); ++i) {
    const auto position = static_cast<int32_t>(i);
    EXPECT_EQ(fields.Item(names[i]), fields.Item(position)) << names[i];
    EXPECT_EQ(fields.Item(runtime::AsciiLowerCopy(names[i])), fields.Item(position)) << names[i];
  }
  // The letter is folded while the byte 0xC1 beside it has to match exactly. The list below asks
  // for 0xE1, which is 0xC1 with bit 0x20 set, and must not find this field.
  EXPECT_EQ(fields.Item("a\xc1"), fields.Item("A\xc1"));
  // The absent names are near misses: the shared beginning alone, the number after the last one,
  // and the first byte of a two-byte name. An empty name is simply not found and has no error of
  // its own.
  for (const char* absent : {"", "COLUMN_OF_A_LONG_REPORT_", "COLUMN_OF_A_LONG_REPORT_40", "a\xe1", "\xc3"}) {
    EXPECT_EQ(ErrorOf([&] { fields.Item(absent); }), adErrItemNotFound) << absent;
  }
  EXPECT_EQ(ErrorOf([&] { fields.Append("column_of_a_long_report_7", toolbase::adInteger); }), adErrObjectInCollection);
  // Close raises an error on a closed recordset, so Open has to come first even though no row is
  // wanted.
  rs.Open();
  rs.Close();
  EXPECT_EQ(ErrorOf([&] { fields.Item("@"); }), adErrItemNotFound) << "closed with its list";
  // The same Fields object serves the next list. Had Close left the old names in the index, this
  // Append would be refused as a duplicate or the lookup would lead to a dropped field.
  fields.Append("@", toolbase::adInteger);
  EXPECT_EQ(fields.Item("@")->Name(), "@");
}

// Names of every length a word of the hash may end at, each found in any
// case and from a view whose following bytes differ from the appended name's;
// names that differ in their last byte only stay apart.
TEST(Recordset, FindsNamesOfEveryLengthByTheirOwnBytesOnly) {
  // Seventeen letters make names of 1 to 17 bytes, one more than two whole words of eight bytes.
  const std::string letters = "AbCdEfGhIjKlMnOpQ";
  Recordset rs;
  Fields& fields = *rs.Fields();
  std::vector<std::string> names;
  for (size_t length = 1; length <= letters.size(); ++length) {
    names.push_back(letters.substr(0, length));
    // Each length gets a twin that differs in its last byte: length 3 gives "AbC" and "Ab_". The
    // list thus holds 34 names, with the pair for a length at neighbouring positions.
    names.push_back(letters.substr(0, length - 1) + "_");
  }
  for (const std::string& name : names) fields.Append(name, toolbase::adInteger);
  for (size_t i = 0; i < names.size(); ++i) {
    const auto position = static_cast<int32_t>(i);
    for (const std::string& asked : {runtime::AsciiLowerCopy(names[i]), runtime::UCase(names[i])}) {
      // The view ends before the Z bytes, whereas an appended std::string is followed by its
      // closing zero. A hash that read a whole word at the end of a short name without cutting off
      // what follows would miss the field.
      const std::string buffer = asked + "ZZZZZZZZ";
      EXPECT_EQ(fields.Item(std::string_view(buffer).substr(0, asked.size())), fields.Item(position)) << asked;
    }
  }
  // The first name is one byte longer than the longest held; the others have the length of a held
  // name and differ from it in the last byte. A match on the beginning or on the length would find
  // them.
  for (const char* absent : {"AbCdEfGhIjKlMnOpQr", "AbCdEfGhIjKlMnOpR", "AbCdEfGhX", "AbCX", "X"}) {
    EXPECT_EQ(ErrorOf([&] { fields.Item(absent); }), adErrItemNotFound) << absent;
  }
}

TEST(Recordset, ConvertsTextToTheFieldsTypeInTheServersFormWhateverTheRegionalSettings) {
  struct Case {
    int32_t type;
    std::string text;
    Variant value;
  };
  // The value 2.5 goes into an integer field as 2 and raises no error; this case alone does not
  // tell rounding half to even from cutting off. Text fields keep "2.5" and the empty text
  // untouched.
  const Case cases[] = {
      {toolbase::adInteger, "42", 42},
      {toolbase::adInteger, "-2147483648", INT32_MIN},
      {toolbase::adInteger, "1,000", 1000},
      {toolbase::adInteger, "2.5", 2},
      {toolbase::adDouble, "2.5", 2.5},
      {toolbase::adDouble, "-0.000125", -0.000125},
      {toolbase::adDouble, "1e3", 1000.0},
      {toolbase::adDouble, "1,234.5", 1234.5},
      {toolbase::adDouble, "3", 3.0},
      {toolbase::adVarChar, "2.5", "2.5"},
      {toolbase::adLongVarChar, "", ""},
  };
  // Under the second pair of settings the comma is the decimal sign, so a reading led by the
  // settings would take "1,000" as 1. The expected values are the same for both passes.
  for (const std::string decimal : {".", ","}) {
    runtime::RegionalSettings settings;
    settings.DecimalSymbol = decimal;
    // The two symbols swap roles together, so they differ in either pass.
    settings.DigitGroupingSymbol = decimal == "," ? "." : ",";
    runtime::testing::ScopedRegional regional(settings);
    for (const Case& c : cases) {
      Recordset rs;
      rs.Fields()->Append("F", c.type, 0, kFieldAttributes);
      rs.Open();
      rs.AddNew();
      rs.Fields()->Item(0)->Value(Variant(c.text));
      EXPECT_EQ(rs.Fields()->Item(0)->Value(), c.value) << c.text << " with decimal " << decimal;
      // FromText is held to the same expected value as the way through a field, so the two cannot
      // drift apart unnoticed.
      EXPECT_EQ(Field::FromText(c.type, c.text), c.value) << c.text << " with decimal " << decimal;
    }
  }
}

// The quick road for server decimals against the general rule, to the bit.
TEST(Recordset, ZeroWrittenNegativeReadsAsTheGeneralRuleReadsIt) {
  for (const std::string text : {"-0", "-0.0", "-0e5", "-0.000000000000000000000000000000"}) {
    const double quick = runtime::CDbl(Field::FromText(toolbase::adDouble, text));
    const double general = runtime::CDbl(toolbase::MUtility::StrToType(text, toolbase::adDouble));
    // The bits are compared because == takes -0.0 and 0.0 as equal. The sign check below then
    // fixes which zero is meant: text gives the positive one, while a double set as -0.0 keeps its
    // sign, as the read-back test further down shows.
    EXPECT_EQ(std::bit_cast<uint64_t>(quick), std::bit_cast<uint64_t>(general)) << text;
    EXPECT_FALSE(std::signbit(quick)) << text;
  }
}

TEST(Recordset, RefusesValuesTypesAndUsesItCannotServe) {
  Sample s;
  // The row just added stays current, so the bad values below reach the conversion and do not fail
  // earlier with adErrNoCurrentRecord.
  s.Add({1, 1.0, Variant::Null(), "x"});
  const Fields& fields = *s.rs.Fields();
  // The calls run in order on the one Sample, so a refused call must leave it fit for the next.
  // "12abc" may not be read as 12, 99999999999 is above the integer limit of 2147483647, position
  // 4 is one past the last field, and Move checks its start (0 to 2) even for a count of 0.
  const struct {
    const char* what;
    int32_t error;
    std::function<void()> call;
  } cases[] = {
      {"text that is no number", adErrDataConversion, [&] { fields.Item(0)->Value(Variant("12abc")); }},
      {"a number out of range", adErrDataConversion, [&] { fields.Item(0)->Value(Variant("99999999999")); }},
      {"a date that is no date", adErrDataConversion, [&] { fields.Item(2)->Value(Variant("not a date")); }},
      {"an unknown name", adErrItemNotFound, [&] { fields.Item("NOTHING"); }},
      {"a position past the end", adErrItemNotFound, [&] { fields.Item(4); }},
      {"appending while open", adErrObjectOpen, [&] { s.rs.Fields()->Append("X", toolbase::adInteger); }},
      {"opening twice", adErrObjectOpen, [&] { s.rs.Open(); }},
      {"a bad Move start", adErrInvalidArgument, [&] { s.rs.Move(0, 3); }},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
  // Two sets of this field were refused above, so the old value has to survive a failed
  // conversion.
  EXPECT_EQ(fields.Item(0)->Value(), Variant(1)) << "a value that does not convert changes nothing";

  Recordset closed;
  EXPECT_EQ(ErrorOf([&] { closed.Fields()->Append("T", 0); }), adErrInvalidArgument) << "type 0";
  // The same name is accepted now, which shows that the refused Append before it left nothing in
  // the list.
  closed.Fields()->Append("T", toolbase::adInteger);
  EXPECT_EQ(ErrorOf([&] { closed.Fields()->Append("t", toolbase::adDouble); }), adErrObjectInCollection);
  EXPECT_EQ(closed.State(), adStateClosed);
  // Even the questions raise an error: RecordCount does not answer 0 nor EOF_ true on a closed
  // recordset, and Close cannot be repeated. In the last call Item(0) succeeds, since the field
  // list is usable while closed, and it is Value that raises.
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { closed.RecordCount(); }, [&] { closed.EOF_(); }, [&] { closed.BOF(); }, [&] { closed.MoveFirst(); },
           [&] { closed.AddNew(); }, [&] { closed.Filter(); }, [&] { closed.Close(); },
           [&] { closed.Fields()->Item(0)->Value(); }}) {
    EXPECT_EQ(ErrorOf(use), adErrObjectClosed);
  }
}

TEST(Recordset, MovesStopAtBofAndEofAndGoNoFurther) {
  Sample s;
  // Row n holds the number n, so a value read back names the row the move has reached.
  for (int i = 1; i <= 3; ++i) s.Add({i, Variant::Null(), Variant::Null(), Variant::Null()});
  // One Field serves for the whole test: it reads whichever row is current at the time of the
  // call.
  const Field& id = *s.rs.Fields()->Item(0);
  s.rs.MoveLast();
  EXPECT_EQ(id.Value(), Variant(3));
  s.rs.MoveNext();
  EXPECT_TRUE(s.rs.EOF_());
  EXPECT_EQ(ErrorOf([&] { id.Value(); }), adErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { s.rs.MoveNext(); }), adErrNoCurrentRecord);
  // The refused MoveNext left the position at EOF, so one step back lands on the last row and not
  // on the one before it.
  s.rs.MovePrevious();
  EXPECT_EQ(id.Value(), Variant(3));
  s.rs.MoveFirst();
  s.rs.MovePrevious();
  EXPECT_TRUE(s.rs.BOF());
  EXPECT_EQ(ErrorOf([&] { s.rs.MovePrevious(); }), adErrNoCurrentRecord);

  // Counts are added to the start row: -1 from the last row is 3 - 1 = 2, and 2 from the current
  // first row is 1 + 2 = 3. Going too far is no error: 1 + 5 = 6 lies past row 3 and stops at EOF,
  // 3 - 5 = -2 stops at BOF.
  const struct {
    int32_t count, start;
    int32_t id;  // 0: BOF, 4: EOF
  } moves[] = {{1, adBookmarkFirst, 2}, {-1, adBookmarkLast, 2}, {0, adBookmarkLast, 3}, {5, adBookmarkFirst, 4},
               {-5, adBookmarkLast, 0}, {2, adBookmarkCurrent, 3}};
  for (const auto& m : moves) {
    // A move from the current row depends on where the case before it ended, here BOF, so it is
    // given the first row to start from.
    if (m.start == adBookmarkCurrent) s.rs.MoveFirst();
    s.rs.Move(m.count, m.start);
    if (m.id == 0) {
      EXPECT_TRUE(s.rs.BOF()) << m.count << " from " << m.start;
    } else if (m.id == 4) {
      EXPECT_TRUE(s.rs.EOF_()) << m.count << " from " << m.start;
    } else {
      EXPECT_EQ(id.Value(), Variant(m.id)) << m.count << " from " << m.start;
    }
  }
}

// Each type's values come back as they were set, to the bit, whatever was
// read before: a row read, changed and read again shows the change, and
// other rows keep theirs.
TEST(Recordset, EveryTypeReadsBackAsSetAfterChangesAndMoves) {
  struct Case {
    int32_t type;
    std::vector<Variant> values;  // one row each
  };
  const auto object = std::make_shared<Recordset>();
  // Each list needs two values or more, since values[1] is read after the first row was changed.
  // The last value is the one written over the first row, so a list ending in Null also tests a
  // change to Null. The text with a zero byte gives its length, because a plain literal would end
  // at that byte.
  const Case cases[] = {
      {toolbase::adSmallInt, {int16_t{-32768}, Variant::Null(), int16_t{-1}}},
      {toolbase::adInteger, {INT32_MIN, -1, Variant::Null()}},
      {toolbase::adUnsignedTinyInt, {uint8_t{255}, uint8_t{0}}},
      {toolbase::adBoolean, {true, false, Variant::Null()}},
      {toolbase::adSingle, {-0.0f, 1.5e-30f}},
      {toolbase::adDouble, {-0.0, 4.9e-324, -1e308}},
      {toolbase::adCurrency, {runtime::Currency{-922337203685477580}, runtime::Currency{1}}},
      {toolbase::adDate, {runtime::Date(-657434.5), runtime::Date(2958465.99999)}},
      {toolbase::adVarChar, {"", std::string("a\0b", 3), Variant::Null(), std::string(300, 'x')}},
      {toolbase::adVariant, {"text", 7, Variant(object), 2.5, Variant::Null()}},
  };
  for (const Case& c : cases) {
    Recordset rs;
    rs.Fields()->Append("F", c.type);
    rs.Fields()->Append("G", toolbase::adVarChar);
    rs.Open();
    const Field& f = *rs.Fields()->Item(0);
    for (const Variant& value : c.values) {
      rs.AddNew();
      // This read may leave a value behind in the field, which the set that follows has to
      // replace.
      f.Value();  // read while Null, before it is set
      rs.Fields()->Item(0)->Value(value);
      // RecordCount already includes the row AddNew has just made, so the first text is "row 1",
      // as checked below. The next AddNew keeps this row although Update was not called.
      rs.Fields()->Item(1)->Value(Variant("row " + std::to_string(rs.RecordCount())));
    }
    const std::string what = "type " + std::to_string(c.type);
    rs.MoveFirst();
    for (const Variant& value : c.values) {
      EXPECT_EQ(f.Value(), value) << what;
      EXPECT_EQ(Bits(f.Value()), Bits(value)) << what;
      rs.MoveNext();
    }
    // The first row changed after its value was read: the change shows there
    // only, and the text beside it stays.
    rs.MoveFirst();
    // The value is read before it is changed, so the next read in the same row must not hand out
    // the earlier one.
    EXPECT_EQ(f.Value(), c.values[0]) << what;
    rs.Fields()->Item(0)->Value(c.values.back());
    EXPECT_EQ(f.Value(), c.values.back()) << what;
    EXPECT_EQ(rs.Fields()->Item(1)->Value(), Variant("row 1")) << what;
    rs.MoveNext();
    // This row lies beside the changed one and must still hold what it was given at first.
    EXPECT_EQ(f.Value(), c.values[1]) << what;
    rs.MoveFirst();
    EXPECT_EQ(f.Value(), c.values.back()) << what;
    EXPECT_EQ(Bits(f.Value()), Bits(c.values.back())) << what;
  }
}

// A value written out as text reads as its Variant's text (CStr, nothing for
// Null) under either regional settings, for every stored type and for values
// held aside; a value CStr refuses raises the same, and so does a read at EOF.
TEST(Recordset, AValueAppendedAsTextIsItsVariantsText) {
  struct Case {
    int32_t type;
    std::vector<Variant> values;
  };
  // Texts such as "7" and "0.5" are converted when set, so what is written out later is the stored
  // number's text and not the text that went in.
  const Case cases[] = {
      {toolbase::adSmallInt, {int16_t{-32768}, Variant::Null()}},
      {toolbase::adInteger, {INT32_MIN, INT32_MAX, 0, Variant::Null(), "7"}},
      {toolbase::adUnsignedTinyInt, {uint8_t{255}}},
      {toolbase::adBoolean, {true, false}},
      {toolbase::adSingle, {1.5e-30f, 0.1f}},
      {toolbase::adDouble, {-0.0, 0.731, 1e20, 4.9e-324, -1e308, 1.0 / 3, Variant::Null(), "0.5"}},
      {toolbase::adCurrency, {runtime::Currency{-922337203685477580}}},
      {toolbase::adDate,
       {runtime::Date(45292.000428), runtime::DateSerial(2024, 2, 3), runtime::Date(), runtime::Date(-1.25),
        Variant::Null()}},
      {toolbase::adVarChar, {"", std::string("a\0|b", 4), std::string(300, 'x'), Variant::Null()}},
      // Every value of a Variant field is held aside.
      {toolbase::adVariant, {"text", 7, 2.5, runtime::DateSerial(2024, 2, 3), Variant::Null()}},
  };
  for (const bool continental : {false, true}) {
    const runtime::testing::ScopedRegional regional(continental ? runtime::testing::Continental()
                                                                : runtime::Regional());
    for (const Case& c : cases) {
      Recordset rs;
      rs.Fields()->Append("F", c.type);
      rs.Open();
      Field& f = *rs.Fields()->Item(0);
      for (const Variant& value : c.values) {
        rs.AddNew();
        f.Value(value);
      }
      rs.MoveFirst();
      for (; !rs.EOF_(); rs.MoveNext()) {
        // Starting from "x|" shows that the text is added to the end and replaces nothing; for
        // Null the string stays "x|".
        std::string text = "x|";
        // The text is asked for before Value() is read in this row, so it cannot lean on a value
        // left by that read.
        f.AppendValueText(text);
        const Variant& value = f.Value();
        // The expected text comes from CStr under the settings in force, so both passes can share
        // one table without spelling out any number or date.
        EXPECT_EQ(text, "x|" + (value.IsNull() ? std::string() : runtime::CStr(value)))
            << "type " << c.type << (continental ? ", continental" : "");
      }
      // The loop has ended at EOF, so the field has no row to write from.
      EXPECT_EQ(ErrorOf([&] {
                  std::string text;
                  f.AppendValueText(text);
                }),
                adErrNoCurrentRecord);
    }
  }
  Recordset rs;
  rs.Fields()->Append("F", toolbase::adDouble);
  rs.Open();
  rs.AddNew();
  // The double field takes infinity without an error; the refusal comes later, when its text is
  // wanted. The check compares the two errors with each other and names no number.
  rs.Fields()->Item(0)->Value(INFINITY);
  std::string text;
  EXPECT_EQ(ErrorOf([&] { rs.Fields()->Item(0)->AppendValueText(text); }),
            ErrorOf([&] { runtime::CStr(rs.Fields()->Item(0)->Value()); }));
}

// A row added in one step holds what setting each field in turn holds,
// whether its value has the field's type already, needs converting, is a
// text or is Null; a row with a value that does not convert adds nothing to
// any field, before or after that value.
TEST(Recordset, ARowAddedInOneStepHoldsWhatSettingEachFieldHolds) {
  struct Case {
    int32_t type;
    RowCell cell;
  };
  const auto value = [](Variant v) { return RowCell{std::move(v), {}, false}; };
  // The cell holds a view and no copy, so the characters must outlive it. The callers here pass
  // literals, which do.
  const auto text = [](std::string_view t) { return RowCell{Variant(), t, true}; };
  // The table lists inputs alone; what each should become is worked out below by setting the
  // fields singly. 0.30000000000000004 is the double next to 0.3, so a conversion that is off by
  // one bit would show.
  const Case cases[] = {
      {toolbase::adInteger, value(INT32_MIN)},
      {toolbase::adInteger, value(int16_t{-7})},
      {toolbase::adInteger, value(2.5)},
      {toolbase::adInteger, value("1,000")},
      {toolbase::adInteger, text("42")},
      {toolbase::adInteger, text("-2147483648")},
      {toolbase::adInteger, text("1,000")},
      {toolbase::adInteger, text(" 42")},
      {toolbase::adInteger, text("2.5")},
      {toolbase::adInteger, value(Variant::Null())},
      {toolbase::adInteger, value(Variant())},
      {toolbase::adSmallInt, value(int16_t{-32768})},
      {toolbase::adSmallInt, value(int32_t{12})},
      {toolbase::adUnsignedTinyInt, value(uint8_t{255})},
      {toolbase::adUnsignedTinyInt, value(int32_t{3})},
      {toolbase::adBoolean, value(false)},
      {toolbase::adBoolean, value(int32_t{5})},
      {toolbase::adSingle, value(-0.0f)},
      {toolbase::adSingle, value(0.1)},
      {toolbase::adDouble, value(-0.0)},
      {toolbase::adDouble, value(int32_t{3})},
      {toolbase::adDouble, text("1.5")},
      {toolbase::adDouble, text("-0")},
      {toolbase::adDouble, text("0.30000000000000004")},
      {toolbase::adDouble, text("1,234.5")},
      {toolbase::adDouble, text("1e3")},
      {toolbase::adSmallInt, text("12")},
      {toolbase::adDate, text("2024/03/04")},
      {toolbase::adCurrency, value(runtime::Currency{-922337203685477580})},
      {toolbase::adCurrency, value(1.23456)},
      {toolbase::adDate, value(runtime::Date(2958465.99999))},
      {toolbase::adDate, value(45000.5)},
      {toolbase::adDate, value(Variant::Null())},
      {toolbase::adVarChar, text("a text")},
      {toolbase::adVarChar, value("a text")},
      {toolbase::adVarChar, value(int32_t{5})},
      {toolbase::adVarChar, value(Variant::Null())},
      {toolbase::adVarChar, value(Variant())},
      {toolbase::adVariant, value(int32_t{5})},
      {toolbase::adVariant, value("x")},
      {toolbase::adVariant, text("y")},
      {toolbase::adVariant, value(Variant::Null())},
  };
  for (const Case& c : cases) {
    // Both recordsets have the same two fields. The second, an integer, shows that whatever way
    // the first cell goes in, the cell after it still reaches its own field.
    Recordset added;
    Recordset set;
    for (Recordset* rs : {&added, &set}) {
      rs->Fields()->Append("F", c.type);
      rs->Fields()->Append("N", toolbase::adInteger);
      rs->Open();
    }
    const RowCell row[] = {c.cell, value(int32_t{1})};
    added.AddRow(row);
    set.AddNew();
    // A text cell is set as a Variant made of its text, which is the meaning RowCell promises for
    // it.
    set.Fields()->Item(0)->Value(c.cell.isText ? Variant(c.cell.text) : c.cell.value);
    set.Fields()->Item(1)->Value(int32_t{1});
    const Variant expected = set.Fields()->Item(0)->Value();
    // The case number is the distance from the start of the array, which works because c is a
    // reference into it and not a copy.
    const std::string what = "type " + std::to_string(c.type) + ", case " + std::to_string(&c - cases);
    EXPECT_EQ(added.RecordCount(), 1) << what;
    EXPECT_EQ(added.Fields()->Item(0)->Value(), expected) << what;
    EXPECT_EQ(Bits(added.Fields()->Item(0)->Value()), Bits(expected)) << what;
    EXPECT_EQ(added.Fields()->Item(1)->Value(), Variant(1)) << what;
  }

  Recordset rs;
  // The names come out as F0 to F4, and the order of types here must match the order of cells in
  // `good` and `bad`.
  for (const int32_t type : {toolbase::adInteger, toolbase::adDouble, toolbase::adSmallInt, toolbase::adVarChar,
                             toolbase::adDate}) {
    rs.Fields()->Append("F" + std::to_string(rs.Fields()->Count()), type);
  }
  rs.Open();
  const runtime::Date day(45000.0);
  const auto good = [&](int32_t n) {
    return std::vector<RowCell>{value(n), value(n * 0.5), value(int16_t{1}), text("row"), value(day)};
  };
  rs.AddRow(good(1));
  // The refused cell stands third in the first row (40000 is above the 32767 a small integer
  // holds), last in the second and fourth, and second in the third. Cells before it convert well,
  // so they would already be in their fields if AddRow stored while it converted.
  const std::vector<RowCell> bad[] = {
      {value(9), value(9.0), value(int32_t{40000}), text("bad"), value(Variant::Null())},
      {value(9), value(9.0), value(int16_t{9}), text("bad"), value("no date")},
      {value(9), text("no number"), value(int16_t{9}), text("bad"), value(Variant::Null())},
      {text("9"), text("9.5"), value(int16_t{9}), text("bad"), value("no date")},
  };
  for (const std::vector<RowCell>& row : bad) {
    EXPECT_EQ(ErrorOf([&] { rs.AddRow(row); }), adErrDataConversion);
    EXPECT_EQ(rs.RecordCount(), 1);
  }
  // A good row after the refusals brings any remains to light: a 9 or "bad" left in one field
  // would be read back below in place of the second row's value.
  rs.AddRow(good(2));
  ASSERT_EQ(rs.RecordCount(), 2);
  rs.MoveFirst();
  for (const int32_t n : {1, 2}) {
    const std::vector<Variant> expected = {n, n * 0.5, int16_t{1}, "row", day};
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(rs.Fields()->Item(static_cast<int32_t>(i))->Value(), expected[i]) << "row " << n << ", field " << i;
    }
    rs.MoveNext();
  }
}

// Enough rows that every field's values span many blocks: each row reads
// back its own, and a change at a block's edge stays in its row.
TEST(Recordset, ALongAnswerReadsBackEveryRowAcrossItsBlocks) {
  // 70000 rows exceed 65536, so even values of one byte each run into a second block.
  constexpr int32_t kRows = 70000;
  // Rows divisible by five have no text, so Nulls and texts alternate along the whole answer and a
  // text credited to the wrong row would be noticed.
  const auto text = [](int32_t row) { return row % 5 == 0 ? Variant::Null() : Variant("row " + std::to_string(row)); };
  Sample s;
  // Halves of whole numbers are exact in a double, so the rates can be compared with == later.
  for (int32_t row = 0; row < kRows; ++row) s.Add({row, row * 0.5, Variant::Null(), text(row)});
  ASSERT_EQ(s.rs.RecordCount(), kRows);
  const Field& id = *s.rs.Fields()->Item("TASK_ID");
  const Field& rate = *s.rs.Fields()->Item("Rate");
  const Field& name = *s.rs.Fields()->Item("NAME");
  const auto expectRow = [&](int32_t row) {
    EXPECT_EQ(id.Value(), Variant(row)) << row;
    EXPECT_EQ(rate.Value(), Variant(row * 0.5)) << row;
    EXPECT_EQ(name.Value(), text(row)) << row;
  };
  s.rs.MoveFirst();
  for (int32_t row = 0; row < kRows; ++row, s.rs.MoveNext()) expectRow(row);
  EXPECT_TRUE(s.rs.EOF_());

  // 8192 and 16384 values of 8 and 4 bytes, 65536 of one, fill a block.
  const std::set<int32_t> edges = {8191, 8192, 16384, 65535, 65536};
  s.rs.MoveFirst();
  for (int32_t row = 0; row < kRows; ++row, s.rs.MoveNext()) {
    if (!edges.contains(row)) continue;
    // Row 0 is not among the edges, so the negative number always differs from the one it
    // replaces.
    s.rs.Fields()->Item("TASK_ID")->Value(-row);
    s.rs.Fields()->Item("NAME")->Value(Variant::Null());
  }
  s.rs.MoveFirst();
  for (int32_t row = 0; row < kRows; ++row, s.rs.MoveNext()) {
    if (!edges.contains(row)) {
      expectRow(row);
      continue;
    }
    EXPECT_EQ(id.Value(), Variant(-row));
    // This field was not written in the edge rows, so it must keep its value while its neighbours
    // changed.
    EXPECT_EQ(rate.Value(), Variant(row * 0.5));
    EXPECT_TRUE(name.Value().IsNull());
  }
}

// Whole blocks of 64 KB are kept when a recordset closes and taken again by
// the next of the same shape; a text longer than a block is not one.
TEST(Recordset, ItsWholeBlocksAreKeptForTheNextRecordset) {
  if (!detail::KeepsBlocks()) GTEST_SKIP() << "the system gave no room to keep blocks in";
  // A block counts as soon as it is begun: 20000 integers at 8192 a block fill two (16384) and
  // begin a third. 70000 need nine, since eight hold 65536, and their 70000 states need two. A
  // text of 65537 bytes is one byte too long for a block, so none is kept for it.
  const struct {
    int32_t type;
    int32_t rows;
    size_t textBytes;  // 0: the row's number
    size_t blocks;     // whole blocks the values fill
  } cases[] = {
      {toolbase::adInteger, 20000, 0, 3},      // 8192 values a block; the states' first block never doubles to one
      {toolbase::adInteger, 70000, 0, 9 + 2},  // and 65536 states a block
      {toolbase::adVarChar, 5, 65535, 5},      // a text a block
      {toolbase::adVarChar, 5, 65536, 5},
      {toolbase::adVarChar, 5, 65537, 0},  // a block of its own size
  };
  for (const auto& c : cases) {
    const auto fill = [&](Recordset& rs) {
      rs.Fields()->Append("V", c.type, 0, kFieldAttributes);
      rs.Open();
      for (int32_t row = 0; row < c.rows; ++row) {
        rs.AddNew();
        // The letter changes from row to row, so two texts that swapped places would be found.
        rs.Fields()->Item(0)->Value(c.textBytes ? Variant(std::string(c.textBytes, 'a' + row % 26)) : Variant(row));
      }
    };
    Recordset first;
    fill(first);
    // The count is taken after filling, because the fill may itself have used up blocks kept from
    // earlier. What matters is the difference from here on, not the number itself.
    const size_t whileOpen = detail::KeptBlocks();
    first.Close();
    EXPECT_EQ(detail::KeptBlocks(), whileOpen + c.blocks) << c.rows << " rows of " << c.textBytes;
    Recordset next;
    fill(next);
    // The second recordset must take back just as many blocks as the first let go, which brings
    // the count to where it stood before the Close.
    EXPECT_EQ(detail::KeptBlocks(), whileOpen) << c.rows << " rows of " << c.textBytes;
    int32_t row = 0;
    for (next.MoveFirst(); !next.EOF_(); next.MoveNext(), ++row) {
      const Variant expected = c.textBytes ? Variant(std::string(c.textBytes, 'a' + row % 26)) : Variant(row);
      if (next.Fields()->Item(0)->Value() != expected) ADD_FAILURE() << "row " << row << " of " << c.rows;
    }
  }
}

// The blocks a closed recordset lets go serve the next one, here and on
// other threads at once: none goes to two recordsets, and none keeps an
// earlier answer's values.
TEST(Recordset, BlocksLetGoServeTheNextRecordsetAndNoTwoAtOnce) {
  constexpr int32_t kRows = 20000;  // three blocks and more of every column
  const auto fill = [](Sample& s, int32_t seed) {
    // The seed shifts each value, so recordsets filled with different seeds disagree in every row:
    // row 0 holds "r0" for seed 0 and "r1" for seed 1. A value left by another recordset is
    // thereby told from the right one.
    for (int32_t row = 0; row < kRows; ++row) {
      s.Add({row + seed, (row + seed) * 0.5, Variant::Null(), Variant("r" + std::to_string(row + seed))});
    }
  };
  const auto holds = [](Sample& s, int32_t seed) {
    int32_t row = 0;
    for (s.rs.MoveFirst(); !s.rs.EOF_(); s.rs.MoveNext(), ++row) {
      if (s.rs.Fields()->Item(0)->Value() != Variant(row + seed) ||
          s.rs.Fields()->Item(1)->Value() != Variant((row + seed) * 0.5) || !s.rs.Fields()->Item(2)->Value().IsNull() ||
          s.rs.Fields()->Item(3)->Value() != Variant("r" + std::to_string(row + seed))) {
        return false;
      }
    }
    // The count guards against a recordset that ends early with the rows it has all correct.
    return row == kRows;
  };
  const auto rounds = [&](int32_t seed) {
    bool all = true;
    for (int32_t round = 0; round < 4; ++round) {
      Sample kept, next;
      fill(kept, seed);
      {
        // This recordset ends with its scope, without a Close, before `next` is filled, so its
        // blocks are free to be used there. `kept` stays open throughout and must not lose one of
        // its own.
        Sample dropped;
        fill(dropped, seed + 1);
      }
      fill(next, seed + 2);
      all = all && holds(kept, seed) && holds(next, seed + 2);
      // Closing `next` lets its blocks go while `kept` is still open, and the second look at
      // `kept` shows that none of them was shared.
      next.rs.Close();
      all = all && holds(kept, seed);
    }
    return all;
  };
  bool other = false;
  // The two threads use numbers far apart, up to 20001 here and from 1000000 there, so a block
  // handed to both would show foreign values. `other` is written by the thread and read after
  // join, so the two accesses cannot overlap.
  std::thread thread([&] { other = rounds(1000000); });
  EXPECT_TRUE(rounds(0));
  thread.join();
  EXPECT_TRUE(other);
}

TEST(Recordset, ATextChangedInARowReadBeforeKeepsTheOtherRowsTexts) {
  Sample s;
  s.Add({1, 1.0, Variant::Null(), "first"});
  s.Add({2, 2.0, Variant::Null(), "second"});
  const Field& name = *s.rs.Fields()->Item("NAME");
  s.rs.MoveFirst();
  EXPECT_EQ(name.Value(), Variant("first"));
  // The new text has 19 bytes where the old one had 5, so it cannot simply take the old one's
  // place without reaching beyond it.
  s.rs.Fields()->Item("NAME")->Value(Variant("a longer first text"));
  EXPECT_EQ(name.Value(), Variant("a longer first text"));
  s.rs.MoveNext();
  EXPECT_EQ(name.Value(), Variant("second"));
  s.rs.Fields()->Item("NAME")->Value(Variant::Null());
  EXPECT_TRUE(name.Value().IsNull());
  // Coming back shows that the changed text outlasts both the move and the Null set in the row
  // after it.
  s.rs.MoveFirst();
  EXPECT_EQ(name.Value(), Variant("a longer first text"));

  // Closed and opened again with the same list: none of the old rows or reads.
  s.rs.Close();
  // Close dropped the list that owned the field behind `name`, so that reference must not be used
  // from here on. In the new list NAME stands at position 0 and no longer at 3.
  s.rs.Fields()->Append("NAME", toolbase::adVarChar);
  s.rs.Open();
  s.rs.AddNew();
  EXPECT_TRUE(s.rs.Fields()->Item("NAME")->Value().IsNull());
}

TEST(Recordset, CloseDropsRowsAndFieldsAndTheFilterIsKeptTextOnly) {
  Sample s;
  s.Add({1, 2.0, Variant::Null(), "a"});
  // The only row has TASK_ID 1 and fails these criteria, yet it is still counted below.
  s.rs.Filter("TASK_ID > 5");
  EXPECT_EQ(s.rs.Filter(), "TASK_ID > 5");
  EXPECT_EQ(s.rs.RecordCount(), 1) << "the filter hides no row";
  // The pointer is copied so that the field outlives the list Close drops; a plain reference would
  // be left without an object.
  const std::shared_ptr<Field> kept = s.rs.Fields()->Item(0);

  s.rs.Close();
  EXPECT_EQ(s.rs.Fields()->Count(), 0);
  s.rs.Fields()->Append("OTHER", toolbase::adVarChar, 10);
  s.rs.Open();
  // A current row is made first, so that the failure below can come only from the field's own
  // list. The new list also has a field at position 0, so the position by itself would not reveal
  // that `kept` is an old one.
  s.rs.AddNew();
  EXPECT_EQ(ErrorOf([&] { kept->Value(); }), adErrItemNotFound) << "a field of the earlier list is gone";
  EXPECT_EQ(s.rs.Filter(), "");
}

}  // namespace
}  // namespace askwire
