/*
 * Reads a DATAMEMBER element into typed values and writes it back. InitFromDOM takes the name and
 * type first and checks them, because ReadAttributes needs the type to coerce the limits, the
 * default and the value list. Absent attributes stay Null, or Empty for the value list, and DOMify
 * uses that to leave them out again. Flags are written only where they differ from what an absent
 * attribute means.
 */
#include "markupworks/cxmldatamemberdecl.hpp"

#include <vector>

#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"
#include "runtime/text.hpp"

namespace markupworks {

namespace {

using MDatasetUtil::CoerceToVariant;
using MDatasetUtil::FormatXMLValue;
using runtime::Variant;

constexpr std::string_view kRoutine = "CXMLDataMemberDecl.InitFromDOM";

// An absent attribute is Null; a present one is typed.
Variant Typed(const std::optional<std::string>& text, std::string_view typeName) {
  // Text that is present but empty is still coerced, so Min="" on a member of type int raises 7,
  // where a missing Min gives Null.
  if (!text) return Variant::Null();
  return CoerceToVariant(Variant(*text), typeName);
}

Variant TextOrNull(std::optional<std::string> text) {
  if (!text) return Variant::Null();
  return Variant(std::move(*text));
}

Variant ValueList(const std::optional<std::string>& text, std::string_view typeName) {
  if (!text || text->empty()) return {};
  std::vector<Variant> items;
  // Two blanks in a row leave an empty piece: "1  2" splits into "1", "" and "2", and for type int
  // the empty one cannot be coerced.
  for (const std::string& piece : runtime::Split(*text, " ")) items.push_back(CoerceToVariant(Variant(piece), typeName));
  return runtime::VariantArray::Of(std::move(items), 0);
}

// The text of a value for writing; Null stands as the empty text.
std::string TextOf(const Variant& value) { return value.IsNull() ? std::string() : runtime::CStr(value); }

void SetTyped(const runtime::xml::Node& element, std::string_view name, const Variant& value, std::string_view type) {
  if (value.IsNull() || value.IsEmpty()) return;
  element.setAttribute(name, FormatXMLValue(value, type));
}

}  // namespace

std::string CXMLDataMemberDecl::Description() const {
  if (description_.empty()) return "a valid " + name_;
  return description_;
}

void CXMLDataMemberDecl::InitFromDOM(const runtime::xml::Node& element) {
  MXMLProc::PassOn(kRoutine, [&] {
    MDatasetUtil::CheckElementTag(element, "DATAMEMBER");
    name_ = element.getAttribute("Name").value_or("");
    dataType_ = element.getAttribute("Type").value_or("");
  });
  // The two checks stand outside PassOn because they name kRoutine as their own source; raised
  // inside, the routine would appear in the chain twice.
  if (name_.empty()) MXMLProc::RaiseProcError(XMLProcClassMemberNoName, kRoutine);
  if (dataType_.empty()) MXMLProc::RaiseProcError(XMLProcClassMemberNoType, kRoutine, {}, name_);
  xmlType_ = MDatasetUtil::TypeOf(dataType_);
  MXMLProc::PassOn(kRoutine, [&] { ReadAttributes(element); });
}

void CXMLDataMemberDecl::ReadAttributes(const runtime::xml::Node& element) {
  description_ = element.getAttribute("Description").value_or("");
  minValue_ = Typed(element.getAttribute("Min"), dataType_);
  maxValue_ = Typed(element.getAttribute("Max"), dataType_);
  default_ = Typed(element.getAttribute("Default"), dataType_);
  // Precision and length are integers whatever the member's own type, so a string member with
  // Maxlength "20" gets the number 20.
  precision_ = Typed(element.getAttribute("Precision"), "i4");
  maxLength_ = Typed(element.getAttribute("Maxlength"), "i4");
  regExpr_ = TextOrNull(element.getAttribute("Regexpr"));
  mask_ = TextOrNull(element.getAttribute("Mask"));
  updatable_ = MDatasetUtil::CheckYesNo(element.getAttribute("Updatable").value_or(""), true);
  required_ = MDatasetUtil::CheckYesNo(element.getAttribute("Required").value_or(""), false);
  values_ = ValueList(element.getAttribute("Values"), dataType_);
}

runtime::xml::Node CXMLDataMemberDecl::DOMify(const runtime::xml::Document& document) const {
  return MXMLProc::PassOn("CXMLDataMemberDecl.DOMify", [&] {
    runtime::xml::Node element = document.createElement("DATAMEMBER");
    element.setAttribute("Name", name_);
    element.setAttribute("Type", dataType_);
    // Tests the field and not Description(), whose fallback "a valid " with the name would
    // otherwise be written as if it had been declared.
    if (!description_.empty()) element.setAttribute("Description", description_);
    SetTyped(element, "Min", minValue_, dataType_);
    SetTyped(element, "Max", maxValue_, dataType_);
    SetTyped(element, "Default", default_, dataType_);
    SetTyped(element, "Precision", precision_, "i4");
    SetTyped(element, "Maxlength", maxLength_, "i4");
    if (const std::string text = TextOf(regExpr_); !text.empty()) element.setAttribute("Regexpr", text);
    if (const std::string text = TextOf(mask_); !text.empty()) element.setAttribute("Mask", text);
    if (required_) element.setAttribute("Required", "yes");
    if (!updatable_) element.setAttribute("Updatable", "no");
    // An absent list is Empty and has no array bit, so AsArray is reached only with an array.
    if (values_.Type() & runtime::vbArray) {
      std::vector<std::string> texts;
      for (const Variant& item : values_.AsArray().Items()) texts.push_back(FormatXMLValue(item, dataType_));
      element.setAttribute("Values", runtime::Join(texts, " "));
    }
    return element;
  });
}

}  // namespace markupworks
