// The small rules that the dataset model and the transport share: typed
// values from and to the text of an XML-Data type ("i4", "float",
// "datetime.iso8601", ...), element and yes/no checks, walking element
// children, joining CDATA sections, checking that a document is a
// data-server answer, the escape of "|" inside data strings (character 127),
// and a table that shares one copy of equal texts.
//
// Failures are the transport's numbered errors 25000 + code (see mxmlproc.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks::MDatasetUtil {

// The separator of the values of one row, and what stands for it inside a value.
inline constexpr char kTokenDelimiter = '|';
inline constexpr char kTokenDelimiterEsc = '\x7f';

// The families of XML-Data type names that read and write alike.
enum class XmlType {
  Unknown,
  String,       // string, string.ansi, char, uuid, url, uri, bin.hex
  Float,        // float, r8, float.IEEE.754.64
  Double,       // double: read only
  Single,       // r4, float.IEEE.754.32
  DateTimeIso,  // datetime.iso8601
  DateIso,      // date.iso8601
  TimeIso,      // time.iso8601
  Time,         // time: read only
  Currency,     // i8, ui8, ui4
  Boolean,      // boolean
  Int,          // int, i4
  Int16,        // i2
  Int8,         // i1
  Byte,         // ui1
  UInt16,       // ui2
  Number,       // number: written only
};

// The family of a type name, compared without regard to case.
XmlType TypeOf(std::string_view typeName);

// The value that the text of `value` means in the XML-Data type `typeName`.
// Null gives Null and Empty gives Empty for a known type; an unknown type or
// a text that does not convert raises 7.
runtime::Variant CoerceToVariant(const runtime::Variant& value, std::string_view typeName);
// The same for a text whose type was looked up once (typeName for the message).
runtime::Variant CoerceToVariant(std::string_view text, XmlType type, std::string_view typeName);
// The plain server forms of numbers, read without the regional rules to the
// value those give them: an optional "-" and decimal digits as a 32-bit
// integer; the same with an optional "." part and exponent as a double ("-0"
// is +0, as the general road makes it). std::nullopt for any other text, an
// integer out of range or a double that is not finite.
std::optional<int32_t> PlainInteger(std::string_view text);
std::optional<double> PlainDecimal(std::string_view text);
// The text of `value` in the XML-Data type; 8 when the value does not fit the
// type or the type is not written.
std::string FormatXMLValue(const runtime::Variant& value, std::string_view typeName);

// Returns when `node` is an element named `tag` (exactly); 4 for Nothing, 3
// for another node.
void CheckElementTag(const runtime::xml::Node& node, std::string_view tag);
// Its error 3, for a node of that name.
[[noreturn]] void RaiseUnexpectedTag(std::string_view name, std::string_view tag);
// The same check for a node already read: its nodeType and nodeName.
inline void CheckElementTag(runtime::xml::NodeType type, runtime::xml::TextRef name, std::string_view tag) {
  if (type != runtime::xml::NODE_ELEMENT || name != tag) RaiseUnexpectedTag(name.view(), tag);
}
// "yes" true, "no" false (any case), "" the default; 6 for anything else.
bool CheckYesNo(std::string_view value, bool fDefault);
std::string_view YesNoText(bool flag);

// Nothing when there is none.
runtime::xml::Node FirstChildElement(const runtime::xml::Node& node);
runtime::xml::Node NextSiblingElement(const runtime::xml::Node& node);
// True when the first element child is a MEMBER.
bool HasMemberChild(const runtime::xml::Node& node);

// The joined CDATA sections of the node. Comment children are removed from
// the node; any other child, or sections not split between "]" and "]>",
// raise 28 "Error Parsing Nested CDATA(1)", "(2)" or "(3)".
std::string ConcatCdataNodes(const runtime::xml::Node& node);
// ConcatCdataNodes with every line feed made CR LF.
std::string ChildCDATAText(const runtime::xml::Node& node);
// Every line feed made CR LF, as ChildCDATAText does.
std::string CrLfLineEnds(std::string text);

// Returns when `document` (a document node) holds a data-server answer: a
// root element named RESPONSE (blanks and case aside) with children. 4 for
// Nothing, 26 for another root, 27 for a root without children.
void ValidateDocument(const runtime::xml::Node& document);

// Character 127 to "|" and back, in place.
std::string EscToTokenDelimiter(std::string text);
std::string TokenDelimiterToEsc(std::string text);

// True when a collection key addresses an entry by position (a number, not
// text); text is a name.
bool IsPositionKey(const runtime::Variant& key);

// The thread's one stored copy of texts equal to `text`.
std::shared_ptr<const std::string> InternString(std::string_view text);

}  // namespace markupworks::MDatasetUtil
