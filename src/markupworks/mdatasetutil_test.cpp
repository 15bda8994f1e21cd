/*
 * Tests the conversions, node checks and text rules of MDatasetUtil through its public functions,
 * mostly with tables of cases. Refusals are caught with ErrorRaisedBy and compared by error number
 * and, in many tests, by source and description. Number reading is also compared between the two
 * CoerceToVariant overloads, to the bit, on chosen and on random texts. Two tests put their own
 * regional settings in force while they run, to show what follows those settings and what does
 * not.
 */
#include "markupworks/mdatasetutil.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "runtime/com_error.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/scoped_regional.hpp"

namespace markupworks {
namespace {

using MDatasetUtil::CoerceToVariant;
using MDatasetUtil::FormatXMLValue;
using runtime::Variant;
using runtime::testing::ErrorRaisedBy;

// A Date is a count of days with the time as a fraction of a day, so adding the two serials gives
// the moment: 13:05:09 adds about 0.545.
runtime::Date At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return runtime::Date(runtime::DateSerial(year, month, day).Serial() +
                       runtime::TimeSerial(hour, minute, second).Serial());
}

TEST(CoerceToVariant, ReadsEachTypeFamily) {
  struct Case {
    Variant value;
    std::string_view type;
    Variant expected;
  };
  // Currency counts ten-thousandths, so 123 is 1230000. The mixed case of the type names tests the
  // lookup. The last two rows fix the order of the checks: Null passes even for an unknown type,
  // Empty passes for a known one.
  const Case cases[] = {
      {"12", "I4", int32_t{12}},
      {"-7", "int", int32_t{-7}},
      {"300", "i1", int32_t{300}},  // read as a 32-bit integer, unchecked
      {"2.5", "float", 2.5},
      {"2.5", "FLOAT.IEEE.754.64", 2.5},
      {"1e3", "double", 1000.0},
      {"0.25", "Float.IEEE.754.32", 0.25f},
      {"12.5", "r4", 12.5f},
      {"123", "i8", runtime::Currency{1230000}},
      {"YES", "boolean", true},
      {"no", "boolean", false},
      {"1", "boolean", true},
      {"abc|def", "string", "abc|def"},
      {"x", "UUID", "x"},
      {"20240131T13:05:09", "datetime.iso8601", At(2024, 1, 31, 13, 5, 9)},
      {"20240131", "date.iso8601", At(2024, 1, 31)},
      {"2024/01/31 13:05:09", "time", At(2024, 1, 31, 13, 5, 9)},
      {Variant::Null(), "no such type", Variant::Null()},
      {Variant(), "i4", Variant()},
  };
  for (const Case& c : cases) EXPECT_EQ(CoerceToVariant(c.value, c.type), c.expected) << c.type;
}

TEST(CoerceToVariant, ServerNumbersIgnoreTheRegionalDecimal) {
  runtime::RegionalSettings german;
  german.DecimalSymbol = ",";
  german.DigitGroupingSymbol = ".";
  // Stays in force to the end of the test. The Variant overload called below goes straight to
  // StrToDbl and does not try PlainDecimal.
  runtime::testing::ScopedRegional scoped(german);
  EXPECT_EQ(CoerceToVariant("2,5", "r8"), Variant(2.5));
}

TEST(CoerceToVariant, RefusesUnknownTypesAndBadText) {
  struct Case {
    Variant value;
    std::string_view type;
    std::string_view description;
  };
  // "date" is no entry of the type table, although "date.iso8601" is. The Empty for "number" shows
  // that the type is refused before emptiness is looked at; its message shows the value as ''.
  const Case cases[] = {
      {"2024", "date", "Cannot coerce '2024' from XML type date to variant type."},
      {Variant(), "number", "Cannot coerce '' from XML type number to variant type."},
      {"maybe", "boolean", "Cannot coerce 'maybe' from XML type boolean to variant type."},
      {"", "int", "Cannot coerce '' from XML type int to variant type."},
      {"12abc", "r8", "Cannot coerce '12abc' from XML type r8 to variant type."},
  };
  for (const Case& c : cases) {
    const runtime::ComError e = ErrorRaisedBy([&] { CoerceToVariant(c.value, c.type); });
    EXPECT_EQ(e.Number(), 25007);
    EXPECT_EQ(e.Source(), "DatasetUtil.CoerceToVariant");
    EXPECT_EQ(e.Description(), c.description);
  }
}

// A value as its type and exact bits, or the error number raised instead.
std::string Outcome(const std::function<Variant()>& read) {
  try {
    const Variant value = read();
    // The bits tell +0 from -0 and one double from its neighbour, where == or a rounded text might
    // not. The type name in front keeps a Long from matching a Double of the same value.
    return fmt::format("{} {}", runtime::TypeName(value), std::bit_cast<uint64_t>(runtime::CDbl(value)));
  } catch (const runtime::ComError& e) {
    return "error " + std::to_string(e.Number());
  }
}

// What an answer's text gives when its type was looked up once, against the
// general rule (StrToDbl and the runtime's conversions), to the bit: the sign
// of a zero too.
std::string TypedOutcome(std::string_view text, MDatasetUtil::XmlType type, std::string_view typeName) {
  return Outcome([&] { return CoerceToVariant(text, type, typeName); });
}

// Wrapping the text in a Variant picks the overload that does not use the plain readers, which
// makes it the yardstick for TypedOutcome.
std::string GeneralOutcome(std::string_view text, std::string_view typeName) {
  return Outcome([&] { return CoerceToVariant(Variant(text), typeName); });
}

TEST(CoerceToVariant, ServerNumbersReadAsTheGeneralRuleReadsThem) {
  // The chosen texts sit at the limits of PlainDecimal. 9007199254740992 is 2^53, the largest
  // exact mantissa, and 9007199254740993 must take the longer road; 1e22 is the last exact power
  // and 1e23 is past it. 18446744073709551617 is 2^64 + 1 and wraps the mantissa to 1, so only its
  // count of 20 digits keeps it from being read as 1. Texts such as "1.", ".5" and "0x10" are
  // refused by PlainDecimal, and there the fallback has to give what the general rule gives.
  const std::string_view decimals[] = {
      "0", "-0", "0.0", "-0.0", "2.5", "0.1", "0.3", "-1.25", "365.731", "1e3", "1E-3", "2.5e+2", "123456789012345",
      "9007199254740992", "9007199254740993", "9007199254740993.0", "0.000000000000000000001", "1e22", "1e23",
      "4.9e-324", "1.7976931348623157e308", "1e400", "12345678901234567890.5", "1e", "1.", ".5", "+1", "1x", "--1",
      "1e+", "0x10", " 1", "",
      "0000000000000000000001.5", "0.00000000000000000001", "1234567890123456789", "12345678901234567890",
      "18446744073709551617", "9.007199254740993", "1.8446744073709551617e1",
  };
  for (std::string_view text : decimals) {
    EXPECT_EQ(TypedOutcome(text, MDatasetUtil::XmlType::Float, "float"), GeneralOutcome(text, "float")) << text;
  }
  // Zero written negative, on the quick road and past its exact range.
  for (std::string_view text : {"-0", "-0.0", "-0e5", "-00.000e-3", "-0.000000000000000000000000000000"}) {
    // Checked by itself, because the comparison below would also hold if both overloads gave -0.
    // The last text has more than 19 digits and so tests the sign on the from_chars road.
    EXPECT_FALSE(std::signbit(runtime::CDbl(CoerceToVariant(text, MDatasetUtil::XmlType::Float, "float")))) << text;
    EXPECT_EQ(TypedOutcome(text, MDatasetUtil::XmlType::Float, "float"), GeneralOutcome(text, "float")) << text;
  }
  // Both 32-bit limits and the numbers just past them. 4294967338 is 2^32 + 42 and would come out
  // as 42 if it were cut to 32 bits. The zero-padded texts show that length alone does not put a
  // number out of range.
  const std::string_view integers[] = {"0",           "-0",          "42",   "-2147483648", "2147483647",
                                       "2147483648",  "-2147483649", "007",  "1.5",         "",
                                       "-",           "+1",          "1 ",   "4294967338",  "99999999999999999999",
                                       "000000000000000000042",      "-00000000002147483648"};
  for (std::string_view text : integers) {
    EXPECT_EQ(TypedOutcome(text, MDatasetUtil::XmlType::Int, "int"), GeneralOutcome(text, "int")) << text;
  }

  // Random decimals of every length around the limits of the quick road.
  std::mt19937_64 random(20240131);
  // The fixed seed gives the same texts on every run, so a failure can be repeated. One or two
  // runs of 1 to 18 digits make up to 36 in all, on both sides of the limit of 19, and exponents
  // up to 39 go past the largest exact power, 22.
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const auto digits = [&](int most) {
      for (int n = 1 + static_cast<int>(random() % most); n > 0; --n) text += static_cast<char>('0' + random() % 10);
    };
    digits(18);
    if (random() % 2) {
      text += '.';
      digits(18);
    }
    if (random() % 3 == 0) {
      text += random() % 2 ? "e-" : "e";
      text += std::to_string(random() % 40);
    }
    // ASSERT stops at the first difference, where EXPECT could print thousands.
    ASSERT_EQ(TypedOutcome(text, MDatasetUtil::XmlType::Float, "float"), GeneralOutcome(text, "float")) << text;
  }
}

TEST(FormatXMLValue, WritesEachTypeFamily) {
  runtime::RegionalSettings settings;
  // Unusual signs make visible what follows the regional settings: 2.5 is written "2,5" and the
  // time 13.05.09, while 20240131 has no sign that could change.
  settings.TimeSeparator = ".";
  settings.DecimalSymbol = ",";
  runtime::testing::ScopedRegional scoped(settings);
  struct Case {
    Variant value;
    std::string_view type;
    std::string_view text;
  };
  // The integers for i1, ui2, ui1 and i2 are outermost values of their types, so a bound that is
  // off by one on that side fails here. "42" is a string and is accepted because it is numeric.
  const Case cases[] = {
      {true, "boolean", "1"},
      {false, "BOOLEAN", "0"},
      {int32_t{127}, "i1", "127"},
      {int32_t{-128}, "i1", "-128"},
      {int32_t{65535}, "ui2", "65535"},
      {int32_t{255}, "ui1", "255"},
      {int32_t{-32768}, "i2", "-32768"},
      {"42", "i4", "42"},
      {2.5, "r8", "2,5"},
      {0.5f, "r4", "0,5"},
      {int32_t{7}, "ui4", "7"},
      {2.5, "number", "2,5"},
      {"a|b", "string", "a|b"},
      {At(2024, 1, 31, 13, 5, 9), "datetime.iso8601", "20240131T13.05.09"},
      {At(2024, 1, 31, 13, 5, 9), "date.iso8601", "20240131"},
      {At(2024, 1, 31, 13, 5, 9), "time.iso8601", "13.05.09"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatXMLValue(c.value, c.type), c.text) << c.type;
}

TEST(FormatXMLValue, RefusesValuesOutsideTheirType) {
  struct Case {
    Variant value;
    std::string_view type;
  };
  // The integers in the first two rows lie one past a bound. InRange refuses those for i1 and ui2,
  // while CByte and CInt raise for 256 and 32768; the caller must see the same error either way.
  // "double" and "time" can be read but not written, and the Long 1 is not a Boolean.
  const Case cases[] = {
      {int32_t{128}, "i1"},   {int32_t{65536}, "ui2"}, {int32_t{-1}, "ui2"},  {int32_t{256}, "ui1"},
      {int32_t{32768}, "i2"}, {1.0, "double"},         {1.0, "time"},         {"x", "i4"},
      {int32_t{1}, "boolean"}, {"soon", "datetime.iso8601"}, {1.0, "no such type"},
  };
  for (const Case& c : cases) {
    const runtime::ComError e = ErrorRaisedBy([&] { FormatXMLValue(c.value, c.type); });
    EXPECT_EQ(e.Number(), 25008) << c.type;
    EXPECT_EQ(e.Source(), "DatasetUtil.FormatXMLValue");
  }
  EXPECT_EQ(ErrorRaisedBy([] { FormatXMLValue(int32_t{128}, "i1"); }).Description(),
            "Cannot coerce '128' from variant type Long to XML type i1");
}

TEST(CheckYesNo, ReadsYesNoAndTheDefault) {
  // Each default is chosen so that it cannot hide a mistake: for "No" and "YES" it is the opposite
  // of the expected answer.
  EXPECT_TRUE(MDatasetUtil::CheckYesNo("", true));
  EXPECT_FALSE(MDatasetUtil::CheckYesNo("No", true));
  EXPECT_TRUE(MDatasetUtil::CheckYesNo("YES", false));
  const runtime::ComError e = ErrorRaisedBy([] { MDatasetUtil::CheckYesNo("maybe", true); });
  EXPECT_EQ(e.Number(), 25006);
  EXPECT_EQ(e.Source(), "MDatasetUtil.CheckYesNo");
  EXPECT_EQ(e.Description(), "Illegal XML value for (yes|no) attribute: 'maybe'.");
  EXPECT_EQ(MDatasetUtil::YesNoText(true), "yes");
  EXPECT_EQ(MDatasetUtil::YesNoText(false), "no");
}

TEST(CheckElementTag, NamesWhatItWantedAndWhatItGot) {
  runtime::xml::Document document;
  ASSERT_TRUE(document.loadXML("<RESPONSE><A/></RESPONSE>"));
  EXPECT_NO_THROW(MDatasetUtil::CheckElementTag(document.documentElement(), "RESPONSE"));

  // Tags are compared with regard to case, unlike type names, so "response" does not match
  // RESPONSE.
  runtime::ComError e = ErrorRaisedBy([&] { MDatasetUtil::CheckElementTag(document.documentElement(), "response"); });
  EXPECT_EQ(e.Number(), 25003);
  EXPECT_EQ(e.Description(), "Require an XML <response> element  but got <RESPONSE> instead.");

  e = ErrorRaisedBy([] { MDatasetUtil::CheckElementTag({}, "DATASET"); });
  EXPECT_EQ(e.Number(), 25004);
  EXPECT_EQ(e.Source(), "MDatasetUtil.CheckElementTag");
  EXPECT_EQ(e.Description(), "XML <DATASET> element is Nothing");
}

// The node whose children are the sections of `inner`.
struct Holder {
  // The V element gives the text a single root; several sections, or text alone, would not load as
  // a document.
  explicit Holder(std::string_view inner) { EXPECT_TRUE(document.loadXML("<V>" + std::string(inner) + "</V>")); }
  runtime::xml::Node node() const { return document.documentElement(); }
  runtime::xml::Document document;
};

TEST(ConcatCdataNodes, JoinsSplitSectionsAndRefusesOtherContent) {
  // The temporary Holder lives to the end of the full expression, so its document still exists
  // while the node is being joined.
  EXPECT_EQ(MDatasetUtil::ConcatCdataNodes(Holder("<![CDATA[a]]]><![CDATA[]>b]]>").node()), "a]]>b");
  EXPECT_EQ(MDatasetUtil::ConcatCdataNodes(Holder("").node()), "");

  // Named, because the node is looked at again after the call: of its three children, the comment
  // must be gone and the two sections left.
  Holder commented("<![CDATA[a]]]><!-- note --><![CDATA[]>b]]>");
  EXPECT_EQ(MDatasetUtil::ConcatCdataNodes(commented.node()), "a]]>b");
  EXPECT_EQ(commented.node().childNodes().length(), 2) << "comments are removed from the node";

  // The number tells which rule broke: 1 for text or an element among the children, 2 when the
  // first section does not end in "]", 3 when it does but the next one does not begin with "]>".
  const std::pair<std::string_view, std::string_view> failures[] = {
      {"<![CDATA[a]]>text", "Error Parsing Nested CDATA(1)"},
      {"<![CDATA[a]]><![CDATA[b]]>", "Error Parsing Nested CDATA(2)"},
      {"<![CDATA[a]]]><![CDATA[b]]>", "Error Parsing Nested CDATA(3)"},
      {"<X/>", "Error Parsing Nested CDATA(1)"},
  };
  for (const auto& [inner, text] : failures) {
    // A fresh document for each case, since joining can change the node it is given.
    Holder holder(inner);
    const runtime::ComError e = ErrorRaisedBy([&] { MDatasetUtil::ConcatCdataNodes(holder.node()); });
    EXPECT_EQ(e.Number(), 25028);
    EXPECT_EQ(e.Source(), "MDatasetUtil.ConcatCdataNodes");
    EXPECT_EQ(e.Description(), text);
  }
}

TEST(ChildCDATAText, MakesLineFeedsCrLf) {
  EXPECT_EQ(MDatasetUtil::ChildCDATAText(Holder("<![CDATA[x\ny\n]]>").node()), "x\r\ny\r\n");
}

TEST(ValidateDocument, AcceptsOnlyANonEmptyResponse) {
  // The second text shows that the case of the root does not matter and that text alone counts as
  // content.
  for (std::string_view ok : {"<RESPONSE><A/></RESPONSE>", "<response>x</response>"}) {
    runtime::xml::Document document;
    ASSERT_TRUE(document.loadXML(ok));
    EXPECT_NO_THROW(MDatasetUtil::ValidateDocument(document)) << ok;
  }
  const std::pair<std::string_view, int32_t> failures[] = {
      {"<ANSWER><A/></ANSWER>", 25026},
      {"<RESPONSE Id=\"1\"/>", 25027},
  };
  for (const auto& [text, number] : failures) {
    runtime::xml::Document document;
    ASSERT_TRUE(document.loadXML(text));
    const runtime::ComError e = ErrorRaisedBy([&] { MDatasetUtil::ValidateDocument(document); });
    EXPECT_EQ(e.Number(), number);
    EXPECT_EQ(e.Source(), "CXMLDataset.ValidateDocument");
  }
  // Two kinds of nothing: a document that was never loaded has no root and raises 26, while a null
  // node raises 4 before a root is looked for.
  runtime::xml::Document empty;
  EXPECT_EQ(ErrorRaisedBy([&] { MDatasetUtil::ValidateDocument(empty); }).Number(), 25026);
  EXPECT_EQ(ErrorRaisedBy([] { MDatasetUtil::ValidateDocument({}); }).Number(), 25004);
}

TEST(TokenDelimiter, EscapesAndUnescapesTheSeparator) {
  // The literal is split because a hex escape takes in all hex digits that follow: in "\x7fb" the
  // b would belong to the number.
  EXPECT_EQ(MDatasetUtil::EscToTokenDelimiter("a\x7f" "b"), "a|b");
  EXPECT_EQ(MDatasetUtil::TokenDelimiterToEsc("a|b|"), "a\x7f" "b\x7f");
  EXPECT_EQ(MDatasetUtil::EscToTokenDelimiter("plain"), "plain");
}

TEST(InternString, EqualTextsShareOneCopy) {
  const auto first = MDatasetUtil::InternString("ROW");
  // Built at run time, so its characters lie elsewhere than those of the literal, and only the
  // table can make the two pointers equal.
  const auto second = MDatasetUtil::InternString(std::string("RO") + "W");
  EXPECT_EQ(first.get(), second.get());
  EXPECT_NE(MDatasetUtil::InternString("row").get(), first.get());
}

}  // namespace
}  // namespace markupworks
