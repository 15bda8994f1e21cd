/*
 * Saves objects as elements of an XML document and fills them from it again. SaveState and
 * RestoreState find or create an object's element below a PropertyBag element, make it the current
 * position and hand the bag to the object, which calls back into the write or read methods. Those
 * work on the direct children of the current element. A nested object gets a bag of its own that
 * shares the document but has its own position, so the outer position stays put. Property access
 * before a position is set raises an object-not-set error.
 */
#include "toolbase/xml_property_bag.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/com_error.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase {

namespace {

using runtime::Variant;
using runtime::xml::Node;

constexpr std::string_view kModule = "XMLPropertyBag";
constexpr std::string_view kRootName = "PropertyBag";
constexpr std::string_view kDataTypes = "urn:schemas-microsoft-com:datatypes";
constexpr std::string_view kBase64Type = "bin.base64";

// Being noreturn, it lets callers use a pointer or optional right after the check that raises.
[[noreturn]] void RaiseUsageError(std::string_view member, std::string_view argument) {
  MUtility::RaiseGlobalError(gblUsageError, MUtility::kLibraryTitle, kModule, member, {std::string(argument)});
}

// Well-formed UTF-8 of characters that XML 1.0 admits: no C0 controls but
// TAB, LF and CR, no U+FFFE or U+FFFF.
bool IsXmlText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // The high bits of the lead byte give the sequence length, and its low bits start the code. E2
    // 82 AC has length 3 and starts with 2; the next bytes add six bits each, giving 0x82 and then
    // 0x20AC.
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // refused without reading past it.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Indexed by sequence length: the smallest code that needs that many bytes. C0 80 decodes to
    // 0, which is below 0x80, and is refused. The entries for 0 and 1 are not reached, as length
    // is 2 to 4 here.
    static constexpr std::array<uint32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF) return false;  // overlong or beyond Unicode
    // D800 to DFFF are UTF-16 surrogates, which are not characters and may not appear in UTF-8.
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return false;
    i += length;
  }
  return true;
}

void RequireXmlText(std::string_view member, std::string_view text, std::string_view what) {
  if (IsXmlText(text)) return;
  RaiseUsageError(member, std::string(what) + " holds characters that XML cannot carry");
}

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs up to three bytes into 24 bits and cuts those into four digits of six bits. The bytes 4D
// 61 form the group 4D6100, whose first three digits are T, W and E; the missing third byte
// becomes "=", giving "TWE=".
std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes need 2 groups, so 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (n > 1) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) group |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      // n bytes fill n + 1 digits; the places after them are padding.
      text += k <= n ? kBase64Digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return text;
}

// White space between the digits is skipped, as other writers break lines.
std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> bytes;
  uint32_t group = 0;
  int digits = 0;
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Padding can only take the third or fourth place of a group. An earlier "=" goes to the digit
    // lookup, which does not know it and so raises.
    if (c == '=' && digits >= 2) {
      ++padding;
      ++digits;
      // Shifts as a digit would, so the bytes already collected end up in their usual places.
      group <<= 6;
    } else {
      const size_t value = kBase64Digits.find(c);
      if (value == std::string_view::npos || padding > 0) {
        runtime::RaisePlatformError(runtime::errTypeMismatch, "Utilities.XMLPropertyBag.ReadProperty",
                                    "The bin.base64 element holds text that is not Base64");
      }
      group = (group << 6) | static_cast<uint32_t>(value);
      ++digits;
    }
    if (digits < 4) continue;
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    // One "=" drops the last byte of the group and two drop the last two: "TWE=" gives 4D 61.
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
    // The padding count is deliberately absent from this reset: once a group was padded, anything
    // but white space after it raises.
    group = 0;
    digits = 0;
  }
  if (digits != 0) {
    runtime::RaisePlatformError(runtime::errTypeMismatch, "Utilities.XMLPropertyBag.ReadProperty",
                                "The bin.base64 element holds Base64 text cut short");
  }
  return bytes;
}

// The bytes of an array of bytes; nothing for any other array.
std::optional<std::vector<uint8_t>> BytesOf(const runtime::VariantArray& array) {
  // An array without items passes and gives an empty byte list, so it is written as an empty
  // Base64 element.
  if (array.Dimensions() > 1) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (const Variant& item : array.Items()) {
    if (item.Type() != runtime::vbByte) return std::nullopt;
    bytes.push_back(runtime::CByte(item));
  }
  return bytes;
}

// The reverse of BytesOf: one Variant per byte, in a zero-based array.
Variant ArrayOf(const std::vector<uint8_t>& bytes) {
  std::vector<Variant> items(bytes.begin(), bytes.end());
  return Variant(runtime::VariantArray::Of(std::move(items)));
}

// True when the element carries the data type "bin.base64": an attribute
// p:dt of that value whose prefix p the element binds to the data-types
// namespace, or does not bind at all (bound further up).
bool IsBase64Element(const Node& element) {
  const runtime::xml::NamedNodeMap attributes = element.attributes();
  for (int32_t i = 0; i < attributes.length(); ++i) {
    const Node attribute = attributes.item(i);
    const std::string name = attribute.nodeName();
    const size_t colon = name.find(':');
    // The prefix is free, only the part after the colon is fixed; an attribute named plain "dt"
    // does not count.
    if (colon == std::string::npos || name.substr(colon + 1) != "dt" || attribute.nodeValue() != kBase64Type) continue;
    const auto binding = element.getAttribute("xmlns:" + name.substr(0, colon));
    if (!binding || *binding == kDataTypes) return true;
  }
  return false;
}

// The first element below `root`, in document order, for which
// matches(element, parent) holds, with its parent.
template <typename Matches>
std::pair<Node, Node> FirstElement(const Node& root, Matches&& matches) {
  // Holds the path from the root to the parent of the current node. The walk uses this stack
  // instead of recursion, so deep nesting does not use up the call stack.
  std::vector<Node> ancestors{root};
  Node node = root.firstChild();
  for (;;) {
    if (!node) {
      // Only the root is left, so its children are used up and nothing matched; the pair holds two
      // empty nodes.
      if (ancestors.size() == 1) return {};
      // The children of the last ancestor are done, so the walk goes on beside it. The sibling
      // must be fetched before the pop removes that ancestor.
      node = ancestors.back().nextSibling();
      ancestors.pop_back();
      continue;
    }
    if (node.nodeType() != runtime::xml::NODE_ELEMENT) {
      node = node.nextSibling();
      continue;
    }
    if (matches(node, ancestors.back())) return {node, ancestors.back()};
    ancestors.push_back(node);
    node = node.firstChild();
  }
}

// An element without the attribute never matches, not even an empty name.
bool HasName(const Node& element, std::string_view sName) {
  const auto name = element.getAttribute("name");
  return name && *name == sName;
}

// A saved object's element: named sTypeName, directly under a PropertyBag
// element, and named sName when that is not empty.
std::pair<Node, Node> SavedObject(const runtime::xml::Document& document, std::string_view sTypeName,
                                  std::string_view sName) {
  return FirstElement(document, [&](const Node& element, const Node& parent) {
    // The parent test keeps out objects nested inside other saved objects, whose parent is the
    // outer object's element. With an empty sName the first element of the type matches, whether
    // it has a name or not.
    return element.nodeName() == sTypeName && parent.nodeType() == runtime::xml::NODE_ELEMENT &&
           parent.nodeName() == kRootName && (sName.empty() || HasName(element, sName));
  });
}

}  // namespace

// Guards access to the position and puts the calling member's name into the error source.
const Node& XMLPropertyBag::Current(std::string_view member) const {
  if (!document_ || !current_) {
    runtime::RaisePlatformError(runtime::errObjectNotSet, "Utilities.XMLPropertyBag." + std::string(member));
  }
  return current_;
}

// The element is already part of the document when it is returned, so callers check their values
// before asking for it.
Node XMLPropertyBag::NewChild(std::string_view name) {
  const Node& parent = Current("WriteProperty");
  return parent.appendChild(document_->createElement(name));
}

// Looks at direct children only, not deeper, and the first one wins when a name occurs twice.
// Without a match the returned node tests false.
Node XMLPropertyBag::ChildNamed(std::string_view member, std::string_view name) const {
  for (Node child = Current(member).firstChild(); child; child = child.nextSibling()) {
    if (child.nodeType() == runtime::xml::NODE_ELEMENT && child.nodeName() == name) return child;
  }
  return {};
}

// Makes the text through LocaleInfo, not through the general conversion in WriteProperty, because
// ReadFloatProperty reads it back through the same object. Dates work the same way.
void XMLPropertyBag::WriteFloatProperty(std::string_view PropertyName, double PropertyValue) {
  WriteProperty(PropertyName, Variant(MUtility::LocaleInfo()->FloatToString(PropertyValue)));
}

void XMLPropertyBag::WriteDateProperty(std::string_view PropertyName, runtime::Date PropertyValue) {
  WriteProperty(PropertyName, Variant(MUtility::LocaleInfo()->DateToString(PropertyValue)));
}

void XMLPropertyBag::WriteProperty(std::string_view PropertyName, const Variant& PropertyValue) {
  constexpr std::string_view kMember = "WriteProperty";
  // Called for its check alone; the branches below use document_ and current_ directly.
  Current(kMember);
  const auto marker = [&](std::string_view vartype) { NewChild(PropertyName).setAttribute("vartype", vartype); };
  switch (PropertyValue.Type()) {
    case runtime::vbEmpty: return marker("empty");
    case runtime::vbNull: return marker("null");
    case runtime::vbObject: {
      const std::shared_ptr<runtime::Object>& object = PropertyValue.AsObject();
      if (!object) return marker("nothing");
      const auto nested = std::dynamic_pointer_cast<IXMLPropertyBag>(object);
      if (!nested) RaiseUsageError(kMember, "Invalid PropertyValue type");
      // The property name becomes an attribute value here, not an element name, so its characters
      // are checked first.
      RequireXmlText(kMember, PropertyName, "PropertyName");
      // A nested object's element is named after its type and carries the property name in "name".
      // ReadProperty therefore has to compare both.
      const Node element = document_->createElement(nested->TypeName());
      element.setAttribute("name", PropertyName);
      current_.appendChild(element);
      // A second bag on the same document: the object writes below its own element while current_
      // of this bag stays where it is.
      XMLPropertyBag inner(document_, element);
      nested->WriteProperties(inner);
      return;
    }
    default: break;
  }
  // Array types combine this flag with the item type, so it is tested as a bit and not as a case
  // of the switch.
  if (PropertyValue.Type() & runtime::vbArray) {
    const auto bytes = BytesOf(PropertyValue.AsArray());
    if (!bytes) RaiseUsageError(kMember, "Invalid PropertyValue type");
    const Node element = NewChild(PropertyName);
    // The prefix is bound on the element itself, where IsBase64Element looks for it.
    element.setAttribute("xmlns:dt", kDataTypes);
    element.setAttribute("dt:dt", kBase64Type);
    element.text(EncodeBase64(*bytes));
    return;
  }
  std::string text;
  try {
    text = runtime::CStr(PropertyValue);
  } catch (const runtime::ComError&) {
    RaiseUsageError(kMember, "Invalid PropertyValue type");
  }
  // Comes before NewChild, so a refused text leaves no empty element behind.
  RequireXmlText(kMember, text, "PropertyValue");
  const Node element = NewChild(PropertyName);
  // Only text with an angle bracket, such as "a<b", goes into a CDATA section; other text is set
  // directly.
  if (text.find_first_of("<>") == std::string::npos) {
    element.text(text);
    return;
  }
  // The DOM writes a "]]>" inside as two adjacent sections, which read back
  // as one text.
  element.appendChild(document_->createCDATASection(text));
}

float XMLPropertyBag::ReadFloatProperty(std::string_view PropertyName, double DefaultValue) {
  const Node element = ChildNamed("ReadFloatProperty", PropertyName);
  const double value = element ? MUtility::LocaleInfo()->StringToFloat(element.text()) : DefaultValue;
  // The value is handled as a double and narrowed last, the default included, so a default of 0.1
  // comes back as the nearest float.
  return runtime::CSng(Variant(value));
}

runtime::Date XMLPropertyBag::ReadDateProperty(std::string_view PropertyName, runtime::Date DefaultValue) {
  const Node element = ChildNamed("ReadDateProperty", PropertyName);
  return element ? MUtility::LocaleInfo()->StringToDate(element.text()) : DefaultValue;
}

Variant XMLPropertyBag::ReadProperty(std::string_view PropertyName, const Variant& DefaultValue) {
  constexpr std::string_view kMember = "ReadProperty";
  Current(kMember);
  // An object passed as the default is the target to fill, not a fallback value.
  if (DefaultValue.Type() == runtime::vbObject) {
    if (auto nested = std::dynamic_pointer_cast<IXMLPropertyBag>(DefaultValue.AsObject())) {
      const std::string typeName = nested->TypeName();
      for (Node child = current_.firstChild(); child; child = child.nextSibling()) {
        if (child.nodeType() != runtime::xml::NODE_ELEMENT || child.nodeName() != typeName) continue;
        // Several objects of one type may lie side by side, so the name decides; the first match
        // is read and the search ends.
        if (!HasName(child, PropertyName)) continue;
        XMLPropertyBag inner(document_, child);
        nested->ReadProperties(inner);
        break;
      }
      // The caller's object was filled in place, so the result is an empty Variant, also when no
      // element matched and the object was left alone.
      return {};
    }
  }
  const Node element = ChildNamed(kMember, PropertyName);
  if (!element) return DefaultValue;
  if (IsBase64Element(element)) return ArrayOf(DecodeBase64(element.text()));
  // A stored value comes back as text whatever the type of the default, so callers convert it
  // themselves.
  return Variant(element.text());
}

void XMLPropertyBag::SaveState(const std::shared_ptr<IXMLPropertyBag>& RootObject, std::string_view sName) {
  if (RootObject) SaveState(*RootObject, sName);
}

void XMLPropertyBag::SaveState(IXMLPropertyBag& RootObject, std::string_view sName) {
  if (!document_) document_ = std::make_shared<runtime::xml::Document>();
  // Takes over the first PropertyBag element at any depth, so further objects join the same bag; a
  // new one is made only when there is none.
  Node root = FirstElement(*document_, [](const Node& element, const Node&) {
                return element.nodeName() == kRootName;
              }).first;
  if (!root) root = document_->appendChild(document_->createElement(kRootName));

  const std::string typeName = RootObject.TypeName();
  const Node element = document_->createElement(typeName);
  if (!sName.empty()) {
    RequireXmlText("SaveState", sName, "sName");
    element.setAttribute("name", sName);
  }
  // The new element is not in the tree yet, so the search can only find an earlier save. Replacing
  // that one keeps its place in the document and avoids a duplicate.
  const auto [existing, parent] = SavedObject(*document_, typeName, sName);
  if (existing) {
    parent.replaceChild(element, existing);
  } else {
    root.appendChild(element);
  }
  // Must precede WriteProperties, whose calls back into this bag append to the current element.
  current_ = element;
  RootObject.WriteProperties(*this);
}

void XMLPropertyBag::RestoreState(const std::shared_ptr<IXMLPropertyBag>& RootObject, std::string_view sName) {
  if (RootObject) RestoreState(*RootObject, sName);
}

void XMLPropertyBag::RestoreState(IXMLPropertyBag& RootObject, std::string_view sName) {
  if (!document_) runtime::RaisePlatformError(runtime::errObjectNotSet, "Utilities.XMLPropertyBag.RestoreState");
  const Node element = SavedObject(*document_, RootObject.TypeName(), sName).first;
  // Without a saved element the object keeps its values, and the current position does not move.
  if (!element) return;
  current_ = element;
  RootObject.ReadProperties(*this);
}

void XMLPropertyBag::DeleteObject(std::string_view sTypeName, std::string_view sName) {
  if (!document_) runtime::RaisePlatformError(runtime::errObjectNotSet, "Utilities.XMLPropertyBag.DeleteObject");
  // With an empty sName this is the first object of the type, and just that one is removed;
  // finding none is no error.
  const auto [element, parent] = SavedObject(*document_, sTypeName, sName);
  if (element) parent.removeChild(element);
}

// Before anything is saved or loaded there is no document, and the result is an empty string.
std::string XMLPropertyBag::Contents() const { return document_ ? document_->xml() : std::string(); }

void XMLPropertyBag::Contents(std::string_view xml) {
  // The old document and position are dropped before parsing, so text that fails to load does not
  // bring them back. After a successful load a SaveState or RestoreState must set the position
  // before properties are used.
  document_ = std::make_shared<runtime::xml::Document>();
  current_ = {};
  if (!document_->loadXML(xml)) RaiseUsageError("Contents", "Invalid XML string");
}

}  // namespace toolbase
