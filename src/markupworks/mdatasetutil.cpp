/*
 * Turns values into the text of named XML types and back, and checks and walks the XML nodes that
 * carry them. TypeOf maps a type name to a family; Read and Write switch on that family, and the
 * public functions around them settle Null, Empty and unknown types and turn a runtime conversion
 * error into a numbered error naming the value and the type. Where the family is already known,
 * integer and double texts first try PlainInteger or PlainDecimal and fall back to Read when these
 * give nothing. Nothing is kept between calls except the per-thread table of InternString.
 */
#include "markupworks/mdatasetutil.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "markupworks/mxmlproc.hpp"
#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/text.hpp"
#include "toolbase/gutility.hpp"
#include "toolbase/mutility_cdata.hpp"

namespace markupworks::MDatasetUtil {

namespace {

using runtime::Variant;
using runtime::xml::Node;

struct TypeEntry {
  std::string_view name;
  XmlType family;
};

// TypeOf searches this table from the top. A name that is not listed, such as "date", becomes
// Unknown, which neither reads nor writes; only a Null still passes for it when reading.
constexpr TypeEntry kTypes[] = {
    {"string", XmlType::String},     {"string.ansi", XmlType::String},
    {"char", XmlType::String},       {"uuid", XmlType::String},
    {"url", XmlType::String},        {"uri", XmlType::String},
    {"bin.hex", XmlType::String},    {"float", XmlType::Float},
    {"r8", XmlType::Float},          {"float.ieee.754.64", XmlType::Float},
    {"double", XmlType::Double},     {"r4", XmlType::Single},
    {"float.ieee.754.32", XmlType::Single},
    {"datetime.iso8601", XmlType::DateTimeIso},
    {"date.iso8601", XmlType::DateIso},
    {"time.iso8601", XmlType::TimeIso},
    {"time", XmlType::Time},         {"i8", XmlType::Currency},
    {"ui8", XmlType::Currency},      {"ui4", XmlType::Currency},
    {"boolean", XmlType::Boolean},   {"int", XmlType::Int},
    {"i4", XmlType::Int},            {"i2", XmlType::Int16},
    {"i1", XmlType::Int8},           {"ui1", XmlType::Byte},
    {"ui2", XmlType::UInt16},        {"number", XmlType::Number},
};


// The value as the messages show it: Null and what has no text form as "".
std::string MessageText(const Variant& value) {
  // The callers are about to raise their own error, so a failing CStr must not take its place.
  try {
    if (value.IsNull()) return {};
    return runtime::CStr(value);
  } catch (const runtime::ComError&) {
    return {};
  }
}

[[noreturn]] void CannotCoerceToVariant(const Variant& value, std::string_view typeName) {
  MXMLProc::RaiseProcError(XMLProcCantCoerceToVariant, "DatasetUtil.CoerceToVariant",
                           "Cannot coerce '" + MessageText(value) + "' from XML type " + std::string(typeName) +
                               " to variant type.");
}

[[noreturn]] void CannotCoerceToXML(const Variant& value, std::string_view typeName) {
  MXMLProc::RaiseProcError(XMLProcCantCoerceToXML, "DatasetUtil.FormatXMLValue",
                           "Cannot coerce '" + MessageText(value) + "' from variant type " +
                               std::string(runtime::TypeName(value)) + " to XML type " + std::string(typeName));
}

// Yes and no in any case are settled first; other strings go to CBool, which takes "1" and raises
// for "maybe".
Variant ReadBoolean(const Variant& value) {
  if (value.Type() == runtime::vbString) {
    const std::string lower = runtime::LCase(runtime::CStr(value));
    if (lower == "yes") return true;
    if (lower == "no") return false;
  }
  return runtime::CBool(value);
}

// Raises the runtime's own errors and leaves it to the two CoerceToVariant overloads to turn them
// into error 7. The integer families share CLng without a check of the narrower range, so "300"
// read as i1 gives 300; the ranges are applied in Write.
Variant Read(const Variant& value, XmlType family) {
  switch (family) {
    case XmlType::String: return runtime::CStr(value);
    case XmlType::Float:
    case XmlType::Double: return toolbase::GUtility.StrToDbl(runtime::CStr(value));
    case XmlType::Single: return toolbase::GUtility.StrToSng(runtime::CStr(value));
    case XmlType::DateTimeIso:
    case XmlType::DateIso:
    // With true the compact form is read, such as 20240131T13:05:09; the plain "time" family below
    // passes false and takes 2024/01/31 13:05:09.
    case XmlType::TimeIso: return toolbase::GUtility.NativeDateTime(runtime::CStr(value), true);
    case XmlType::Time: return toolbase::GUtility.NativeDateTime(runtime::CStr(value), false);
    case XmlType::Currency: return runtime::CCur(value);
    case XmlType::Boolean: return ReadBoolean(value);
    case XmlType::Int:
    case XmlType::Int16:
    case XmlType::Int8:
    case XmlType::Byte:
    case XmlType::UInt16: return runtime::CLng(value);
    case XmlType::Number:
    case XmlType::Unknown: break;
  }
  // Both callers refuse Number and Unknown before calling, so this only closes the switch.
  runtime::RaisePlatformError(runtime::errTypeMismatch);
}

// The upper bound is exclusive, so callers pass one more than the largest value: with -128 and
// 128, 127 is in range and 128 is not.
bool InRange(const Variant& value, double low, double high) {
  const double number = runtime::CDbl(value);
  return low <= number && number < high;
}

// std::nullopt when the value does not pass the type's test.
std::optional<std::string> Write(const Variant& value, XmlType family) {
  // A string that looks like a number counts as numeric, so "42" can be written as i4.
  const bool numeric = family != XmlType::String && runtime::IsNumeric(value);
  switch (family) {
    case XmlType::String: return runtime::CStr(value);
    case XmlType::Float:
      if (!numeric) return std::nullopt;
      // The value goes through text to a Double and back to text. The last CStr follows the
      // regional settings: 2.5 is written "2,5" where the comma is the decimal sign.
      return runtime::CStr(toolbase::GUtility.StrToDbl(runtime::CStr(value)));
    case XmlType::Single:
      if (!numeric) return std::nullopt;
      return runtime::CStr(toolbase::GUtility.StrToSng(runtime::CStr(value)));
    case XmlType::DateTimeIso:
    case XmlType::DateIso:
    case XmlType::TimeIso: {
      if (!runtime::IsDate(value)) return std::nullopt;
      // The backslash makes T a literal character. The colon stands for the regional time
      // separator, so 13:05:09 comes out as 13.05.09 where that is a point.
      const std::string_view pattern = family == XmlType::DateTimeIso ? "yyyymmdd\\Thh:nn:ss"
                                       : family == XmlType::DateIso   ? "yyyymmdd"
                                                                     : "hh:nn:ss";
      return runtime::Format(runtime::CDate(value), pattern);
    }
    case XmlType::Currency:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CCur(value));
    case XmlType::Boolean:
      // Takes a real Boolean and nothing else: the Long 1 is refused, although CBool could convert
      // it.
      if (value.Type() != runtime::vbBoolean) return std::nullopt;
      return runtime::CBool(value) ? "1" : "0";
    case XmlType::Int:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case XmlType::Int16:
      if (!numeric) return std::nullopt;
      // No InRange is needed here or for Byte: CInt and CByte raise on overflow, for example for
      // 32768 and 256, and FormatXMLValue treats that like std::nullopt.
      return runtime::CStr(runtime::CInt(value));
    case XmlType::Int8:
      if (!numeric || !InRange(value, -128, 128)) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case XmlType::Byte:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CByte(value));
    case XmlType::UInt16:
      if (!numeric || !InRange(value, 0, 65536)) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case XmlType::Number:
      if (!numeric) return std::nullopt;
      return runtime::CStr(value);
    case XmlType::Double:
    case XmlType::Time:
    case XmlType::Unknown: break;
  }
  return std::nullopt;
}

// The callback that JoinCdataSections calls on bad content. Step 1 is a child that is neither
// section nor comment, 2 a section that does not end in "]" before the next, 3 a next section that
// does not begin with "]>".
[[noreturn]] void NestedCdataError(int step) {
  MXMLProc::RaiseProcError(XMLProcCdataParseFailed, "MDatasetUtil.ConcatCdataNodes",
                           "Error Parsing Nested CDATA(" + std::to_string(step) + ")");
}

std::string ReplaceAll(std::string text, char from, std::string_view to) {
  if (text.find(from) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<int32_t> PlainInteger(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty()) return std::nullopt;
  constexpr uint64_t kLargest = uint64_t{1} << 31;  // the magnitude of INT32_MIN
  uint64_t magnitude = 0;
  for (const char c : digits) {
    // A character below '0' wraps round to a huge unsigned number, so the one comparison below
    // refuses characters on both sides of the digits.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    // Cannot overflow: magnitude is at most 2^31 when a round begins, and ten times that fits
    // easily in 64 bits.
    magnitude = magnitude * 10 + digit;
    // Leading zeros keep it small; anything past the range stays past it.
    if (magnitude > kLargest) return std::nullopt;
  }
  // 2147483648 has a place in 32 bits only with the minus sign.
  if (magnitude == kLargest && !negative) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

// Reads the text once into an integer mantissa and a power of ten, checking its form on the way.
// "-1.25" gives 125 and -2, so 125 / 100 = 1.25, then the sign. Texts of the right form that are
// outside the exact range are parsed again by from_chars.
std::optional<double> PlainDecimal(std::string_view text) {
  // Digits that make at most 2^53 and a power of ten up to 22 are both exact
  // doubles, so one multiplication or division gives the correctly rounded
  // value, the one from_chars finds by its longer road. Most server numbers
  // are such.
  constexpr uint64_t kExactLimit = uint64_t{1} << 53;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMaxPower = 22;
  // Up to 19 digits the mantissa cannot wrap; past them the longer road.
  constexpr size_t kMostDigits = 19;
  const bool negative = text.starts_with('-');
  size_t at = negative ? 1 : 0;
  uint64_t mantissa = 0;
  size_t count = 0;
  int power = 0;
  // Adds a run of digits to the mantissa and tells whether there was at least one. The digits
  // before and after the point go into the same mantissa. It may wrap on a long run, but count is
  // then above kMostDigits and the mantissa goes unused.
  auto digits = [&](bool fraction) {
    const size_t start = at;
    for (; at < text.size(); ++at) {
      const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned{'0'};
      if (digit > 9) break;
      mantissa = mantissa * 10 + digit;
    }
    count += at - start;
    // Each fraction digit lowers the power by one. The cap of 20 keeps the cast within int; a run
    // that long is past kMostDigits anyway, so the capped power is not used.
    if (fraction) power -= static_cast<int>(std::min(at - start, kMostDigits + 1));
    return at > start;
  };
  if (!digits(false)) return std::nullopt;
  // The point is stepped over before the fraction is read, and digits must follow it: "1." ends
  // here, as ".5" did one line above.
  if (at < text.size() && text[at] == '.' && (++at, !digits(true))) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool negativeExponent = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const size_t start = at;
    int exponent = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      // Stops growing at six digits, so a long exponent cannot overflow int. It is then far beyond
      // 22 either way, and from_chars reads the real exponent from the text.
      if (exponent < 100000) exponent = exponent * 10 + (text[at] - '0');
    }
    if (at == start) return std::nullopt;
    power += negativeExponent ? -exponent : exponent;
  }
  // From here on the whole text is known to have the plain form. from_chars alone would also take
  // "inf", "nan" or ".5".
  if (at != text.size()) return std::nullopt;
  // Leading zeros count as digits too, so a long run of them sends even a small number to
  // from_chars, which is slower but gives the same value.
  const bool exact = count <= kMostDigits && mantissa <= kExactLimit;
  if (exact && power >= -kMaxPower && power <= kMaxPower) {
    const double magnitude = power < 0 ? static_cast<double>(mantissa) / kPowers[-power]
                                       : static_cast<double>(mantissa) * kPowers[power];
    // "-0" is zero, unsigned, as the general road reads it.
    return negative && mantissa != 0 ? -magnitude : magnitude;
  }
  double value = 0;
  auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || stop != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  // Since -0.0 == 0 holds, this also removes the sign of a negative zero.
  return value == 0 ? 0.0 : value;
}

XmlType TypeOf(std::string_view typeName) {
  for (const TypeEntry& entry : kTypes) {
    if (runtime::EqualsIgnoreCase(entry.name, typeName)) return entry.family;
  }
  return XmlType::Unknown;
}

// The plain readers are a short cut, not the rule: what they refuse goes on to Read, which
// converts it or raises. What they accept must therefore equal Read's result to the bit, or the
// two overloads would differ. typeName is used in the message alone.
Variant CoerceToVariant(std::string_view text, XmlType type, std::string_view typeName) {
  switch (type) {
    case XmlType::String: return Variant(text);
    case XmlType::Int:
    case XmlType::Int16:
    case XmlType::Int8:
    case XmlType::Byte:
    case XmlType::UInt16:
      if (auto number = PlainInteger(text)) return *number;
      break;
    case XmlType::Float:
    case XmlType::Double:
      if (auto number = PlainDecimal(text)) return *number;
      break;
    case XmlType::Unknown:
    case XmlType::Number: CannotCoerceToVariant(Variant(text), typeName);
    default: break;
  }
  const Variant value(text);
  try {
    return Read(value, type);
  } catch (const runtime::ComError&) {
    CannotCoerceToVariant(value, typeName);
  }
}

Variant CoerceToVariant(const Variant& value, std::string_view typeName) {
  // Comes before the type lookup, so a Null passes even with an unknown type name.
  if (value.IsNull()) return Variant::Null();
  const XmlType family = TypeOf(typeName);
  if (family == XmlType::Unknown || family == XmlType::Number) CannotCoerceToVariant(value, typeName);
  // Comes after the type check, so an Empty is refused for "number" but passes for "i4".
  if (value.IsEmpty()) return {};
  try {
    return Read(value, family);
  } catch (const runtime::ComError&) {
    CannotCoerceToVariant(value, typeName);
  }
}

std::string FormatXMLValue(const Variant& value, std::string_view typeName) {
  std::optional<std::string> text;
  // A value can be refused in two ways, by std::nullopt from Write or by a runtime error in a
  // conversion; both end in the same error 8.
  try {
    text = Write(value, TypeOf(typeName));
  } catch (const runtime::ComError&) {
    text.reset();
  }
  if (!text) CannotCoerceToXML(value, typeName);
  // *text is not a plain local variable, so without std::move the string would be copied.
  return std::move(*text);
}

void CheckElementTag(const Node& node, std::string_view tag) {
  if (!node) MXMLProc::RaiseProcError(XMLProcNullElement, "MDatasetUtil.CheckElementTag", {}, std::string(tag));
  // Kept in a local so that the pointer given to TextRef stays valid for the whole call.
  const std::string actual = node.nodeName();
  CheckElementTag(node.nodeType(), runtime::xml::TextRef(actual.c_str()), tag);
}

void RaiseUnexpectedTag(std::string_view name, std::string_view tag) {
  MXMLProc::RaiseProcError(XMLProcUnexpectedTag, "MDatasetUtil.CheckElementTag",
                           "Require an XML <" + std::string(tag) + "> element  but got <" + std::string(name) +
                               "> instead.");
}

bool CheckYesNo(std::string_view value, bool fDefault) {
  if (value.empty()) return fDefault;
  if (runtime::EqualsIgnoreCase(value, "yes")) return true;
  if (runtime::EqualsIgnoreCase(value, "no")) return false;
  MXMLProc::RaiseProcError(XMLProcInvalidYesNo, "MDatasetUtil.CheckYesNo", {}, std::string(value));
}

std::string_view YesNoText(bool flag) { return flag ? "yes" : "no"; }

// Passes over text, comments and other nodes, so line breaks and indents between elements do not
// matter.
Node FirstChildElement(const Node& node) {
  Node child = node.firstChild();
  while (child && child.nodeType() != runtime::xml::NODE_ELEMENT) child = child.nextSibling();
  return child;
}

Node NextSiblingElement(const Node& node) {
  Node sibling = node.nextSibling();
  while (sibling && sibling.nodeType() != runtime::xml::NODE_ELEMENT) sibling = sibling.nextSibling();
  return sibling;
}

// Looks no further than the first element: a MEMBER that follows another element gives false.
bool HasMemberChild(const Node& node) {
  const Node first = FirstChildElement(node);
  return first && first.nodeName() == "MEMBER";
}

std::string ConcatCdataNodes(const Node& node) { return toolbase::MUtility::JoinCdataSections(node, NestedCdataError); }

std::string ChildCDATAText(const Node& node) { return CrLfLineEnds(ConcatCdataNodes(node)); }

std::string CrLfLineEnds(std::string text) { return ReplaceAll(std::move(text), '\n', "\r\n"); }

void ValidateDocument(const Node& document) {
  constexpr std::string_view kSource = "CXMLDataset.ValidateDocument";
  if (!document) MXMLProc::RaiseProcError(XMLProcNullElement, kSource);
  const Node root = FirstChildElement(document);
  // A document without a root ends here as well, with 26.
  if (!root || runtime::UCase(runtime::Trim(root.nodeName())) != "RESPONSE") {
    MXMLProc::RaiseProcError(XMLProcServerNoResponse, kSource);
  }
  // Any child node will do, text included: <response>x</response> passes.
  if (!root.hasChildNodes()) MXMLProc::RaiseProcError(XMLProcServerEmptyResponse, kSource);
}

std::string EscToTokenDelimiter(std::string text) {
  // Most values hold no escape: finding none is quicker than replacing.
  const size_t first = text.find(kTokenDelimiterEsc);
  if (first != std::string::npos) std::replace(text.begin() + first, text.end(), kTokenDelimiterEsc, kTokenDelimiter);
  return text;
}

// Meant for a single value before the row is joined; on a joined row it would replace the
// separators too.
std::string TokenDelimiterToEsc(std::string text) {
  std::replace(text.begin(), text.end(), kTokenDelimiter, kTokenDelimiterEsc);
  return text;
}

// The string "3" is a name, while the number 3 is a position.
bool IsPositionKey(const Variant& key) { return key.Type() != runtime::vbString && runtime::IsNumeric(key); }

std::shared_ptr<const std::string> InternString(std::string_view text) {
  // One table per thread needs no lock, but equal texts of two threads are two copies. Entries are
  // not removed before the thread ends, so the table grows with every new text.
  thread_local std::unordered_map<std::string_view, std::shared_ptr<const std::string>> table;
  if (auto found = table.find(text); found != table.end()) return found->second;
  auto stored = std::make_shared<const std::string>(text);
  // The key must view the stored string, not the argument, whose characters may be gone after the
  // call. The pointer in the same entry keeps the viewed characters alive.
  table.emplace(*stored, stored);
  return stored;
}

}  // namespace markupworks::MDatasetUtil
