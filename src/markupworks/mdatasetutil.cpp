#include "markupworks/mdatasetutil.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "markupworks/mxmlproc.hpp"
#include "markupworks/neighbour_calls.hpp"
#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/format.hpp"
#include "runtime/text.hpp"

namespace markupworks::MDatasetUtil {

namespace {

using runtime::Variant;
using runtime::xml::Node;

enum class Family {
  Unknown,
  String,
  Float,     // double both ways
  Double,    // read only
  Single,
  DateTimeIso,
  DateIso,
  TimeIso,
  Time,      // read only
  Currency,
  Boolean,
  Int,
  Int16,
  Int8,
  Byte,
  UInt16,
  Number,    // written only
};

struct TypeEntry {
  std::string_view name;
  Family family;
};

constexpr TypeEntry kTypes[] = {
    {"string", Family::String},     {"string.ansi", Family::String},
    {"char", Family::String},       {"uuid", Family::String},
    {"url", Family::String},        {"uri", Family::String},
    {"bin.hex", Family::String},    {"float", Family::Float},
    {"r8", Family::Float},          {"float.ieee.754.64", Family::Float},
    {"double", Family::Double},     {"r4", Family::Single},
    {"float.ieee.754.32", Family::Single},
    {"datetime.iso8601", Family::DateTimeIso},
    {"date.iso8601", Family::DateIso},
    {"time.iso8601", Family::TimeIso},
    {"time", Family::Time},         {"i8", Family::Currency},
    {"ui8", Family::Currency},      {"ui4", Family::Currency},
    {"boolean", Family::Boolean},   {"int", Family::Int},
    {"i4", Family::Int},            {"i2", Family::Int16},
    {"i1", Family::Int8},           {"ui1", Family::Byte},
    {"ui2", Family::UInt16},        {"number", Family::Number},
};

Family FamilyOf(std::string_view typeName) {
  for (const TypeEntry& entry : kTypes) {
    if (runtime::EqualsIgnoreCase(entry.name, typeName)) return entry.family;
  }
  return Family::Unknown;
}

// The value as the messages show it: Null and what has no text form as "".
std::string MessageText(const Variant& value) {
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

Variant ReadBoolean(const Variant& value) {
  if (value.Type() == runtime::vbString) {
    const std::string lower = runtime::LCase(runtime::CStr(value));
    if (lower == "yes") return true;
    if (lower == "no") return false;
  }
  return runtime::CBool(value);
}

Variant Read(const Variant& value, Family family) {
  switch (family) {
    case Family::String: return runtime::CStr(value);
    case Family::Float:
    case Family::Double: return neighbour::StrToDbl(runtime::CStr(value));
    case Family::Single: return neighbour::StrToSng(runtime::CStr(value));
    case Family::DateTimeIso:
    case Family::DateIso:
    case Family::TimeIso: return neighbour::NativeDateTime(runtime::CStr(value), true);
    case Family::Time: return neighbour::NativeDateTime(runtime::CStr(value), false);
    case Family::Currency: return runtime::CCur(value);
    case Family::Boolean: return ReadBoolean(value);
    case Family::Int:
    case Family::Int16:
    case Family::Int8:
    case Family::Byte:
    case Family::UInt16: return runtime::CLng(value);
    case Family::Number:
    case Family::Unknown: break;
  }
  runtime::RaisePlatformError(runtime::errTypeMismatch);
}

bool InRange(const Variant& value, double low, double high) {
  const double number = runtime::CDbl(value);
  return low <= number && number < high;
}

// std::nullopt when the value does not pass the type's test.
std::optional<std::string> Write(const Variant& value, Family family) {
  const bool numeric = family != Family::String && runtime::IsNumeric(value);
  switch (family) {
    case Family::String: return runtime::CStr(value);
    case Family::Float:
      if (!numeric) return std::nullopt;
      return runtime::CStr(neighbour::StrToDbl(runtime::CStr(value)));
    case Family::Single:
      if (!numeric) return std::nullopt;
      return runtime::CStr(neighbour::StrToSng(runtime::CStr(value)));
    case Family::DateTimeIso:
    case Family::DateIso:
    case Family::TimeIso: {
      if (!runtime::IsDate(value)) return std::nullopt;
      const std::string_view pattern = family == Family::DateTimeIso ? "yyyymmdd\\Thh:nn:ss"
                                       : family == Family::DateIso   ? "yyyymmdd"
                                                                     : "hh:nn:ss";
      return runtime::Format(runtime::CDate(value), pattern);
    }
    case Family::Currency:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CCur(value));
    case Family::Boolean:
      if (value.Type() != runtime::vbBoolean) return std::nullopt;
      return runtime::CBool(value) ? "1" : "0";
    case Family::Int:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case Family::Int16:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CInt(value));
    case Family::Int8:
      if (!numeric || !InRange(value, -128, 128)) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case Family::Byte:
      if (!numeric) return std::nullopt;
      return runtime::CStr(runtime::CByte(value));
    case Family::UInt16:
      if (!numeric || !InRange(value, 0, 65536)) return std::nullopt;
      return runtime::CStr(runtime::CLng(value));
    case Family::Number:
      if (!numeric) return std::nullopt;
      return runtime::CStr(value);
    case Family::Double:
    case Family::Time:
    case Family::Unknown: break;
  }
  return std::nullopt;
}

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

Variant CoerceToVariant(const Variant& value, std::string_view typeName) {
  if (value.IsNull()) return Variant::Null();
  const Family family = FamilyOf(typeName);
  if (family == Family::Unknown || family == Family::Number) CannotCoerceToVariant(value, typeName);
  if (value.IsEmpty()) return {};
  try {
    return Read(value, family);
  } catch (const runtime::ComError&) {
    CannotCoerceToVariant(value, typeName);
  }
}

std::string FormatXMLValue(const Variant& value, std::string_view typeName) {
  std::optional<std::string> text;
  try {
    text = Write(value, FamilyOf(typeName));
  } catch (const runtime::ComError&) {
    text.reset();
  }
  if (!text) CannotCoerceToXML(value, typeName);
  return std::move(*text);
}

void CheckElementTag(const Node& node, std::string_view tag) {
  constexpr std::string_view kSource = "MDatasetUtil.CheckElementTag";
  if (!node) MXMLProc::RaiseProcError(XMLProcNullElement, kSource, {}, std::string(tag));
  const std::string actual = node.nodeName();
  if (node.nodeType() == runtime::xml::NODE_ELEMENT && actual == tag) return;
  MXMLProc::RaiseProcError(XMLProcUnexpectedTag, kSource,
                           "Require an XML <" + std::string(tag) + "> element  but got <" + actual + "> instead.");
}

bool CheckYesNo(std::string_view value, bool fDefault) {
  if (value.empty()) return fDefault;
  if (runtime::EqualsIgnoreCase(value, "yes")) return true;
  if (runtime::EqualsIgnoreCase(value, "no")) return false;
  MXMLProc::RaiseProcError(XMLProcInvalidYesNo, "MDatasetUtil.CheckYesNo", {}, std::string(value));
}

std::string_view YesNoText(bool flag) { return flag ? "yes" : "no"; }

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

bool HasMemberChild(const Node& node) {
  const Node first = FirstChildElement(node);
  return first && first.nodeName() == "MEMBER";
}

std::string ConcatCdataNodes(const Node& node) {
  std::vector<Node> sections;
  for (Node child = node.firstChild(); child;) {
    Node next = child.nextSibling();
    switch (child.nodeType()) {
      case runtime::xml::NODE_CDATA_SECTION: sections.push_back(std::move(child)); break;
      case runtime::xml::NODE_COMMENT: node.removeChild(child); break;
      default: NestedCdataError(1);
    }
    child = std::move(next);
  }
  if (sections.size() == 1) return sections.front().nodeValue();

  std::string joined;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string content = sections[i].nodeValue();
    if (i + 1 < sections.size() && !content.ends_with(']')) NestedCdataError(2);
    if (i > 0 && !content.starts_with("]>")) NestedCdataError(3);
    joined += content;
  }
  return joined;
}

std::string ChildCDATAText(const Node& node) { return ReplaceAll(ConcatCdataNodes(node), '\n', "\r\n"); }

void ValidateDocument(const Node& document) {
  constexpr std::string_view kSource = "CXMLDataset.ValidateDocument";
  if (!document) MXMLProc::RaiseProcError(XMLProcNullElement, kSource);
  const Node root = FirstChildElement(document);
  if (!root || runtime::UCase(runtime::Trim(root.nodeName())) != "RESPONSE") {
    MXMLProc::RaiseProcError(XMLProcServerNoResponse, kSource);
  }
  if (!root.hasChildNodes()) MXMLProc::RaiseProcError(XMLProcServerEmptyResponse, kSource);
}

std::string EscToTokenDelimiter(std::string text) {
  std::replace(text.begin(), text.end(), kTokenDelimiterEsc, kTokenDelimiter);
  return text;
}

std::string TokenDelimiterToEsc(std::string text) {
  std::replace(text.begin(), text.end(), kTokenDelimiter, kTokenDelimiterEsc);
  return text;
}

bool IsPositionKey(const Variant& key) { return key.Type() != runtime::vbString && runtime::IsNumeric(key); }

std::shared_ptr<const std::string> InternString(std::string_view text) {
  thread_local std::unordered_map<std::string_view, std::shared_ptr<const std::string>> table;
  if (auto found = table.find(text); found != table.end()) return found->second;
  auto stored = std::make_shared<const std::string>(text);
  table.emplace(*stored, stored);
  return stored;
}

}  // namespace markupworks::MDatasetUtil
