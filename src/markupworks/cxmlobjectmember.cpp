/*
 * Reads one named value from a MEMBER element and writes it back as one. InitFromDOM takes the
 * name, looks up its declaration in the class and converts the value's text by the declared type;
 * DOMify formats the value by that same type.
 */
#include "markupworks/cxmlobjectmember.hpp"

#include "markupworks/cxmlclassdecl.hpp"
#include "markupworks/mdatasetutil.hpp"
#include "markupworks/mxmlproc.hpp"

namespace markupworks {

const std::string& CXMLObjectMember::Name() const {
  if (name_.empty()) MXMLProc::RaiseProcError(XMLProcObjectMemberNoName, "CXMLObjectMember.Name.Get");
  return name_;
}

std::string CXMLObjectMember::DataType() const {
  if (!decl_ || decl_->DataType().empty()) {
    // Passes name_ itself, since Name() would raise its own error for a member that has no name
    // either.
    MXMLProc::RaiseProcError(XMLProcObjectMemberNoType, "CXMLObjectMember.Datatype.Get", {}, name_);
  }
  return decl_->DataType();
}

void CXMLObjectMember::InitFromDOM(const runtime::xml::Node& element, const CXMLClassDecl& classDecl) {
  constexpr std::string_view kRoutine = "CXMLObjectMember.InitFromDOM";
  MXMLProc::PassOn(kRoutine, [&] {
    MDatasetUtil::CheckElementTag(element, "MEMBER");
    name_ = element.getAttribute("Name").value_or("");
  });
  if (name_.empty()) MXMLProc::RaiseProcError(XMLProcObjectMemberNoName, kRoutine);
  MXMLProc::PassOn(kRoutine, [&] {
    // Has to precede the value: DataType() below reads decl_ and raises while it is not set.
    decl_ = classDecl.MemberDecls()->Item(runtime::Variant(name_));
    if (std::optional<std::string> value = element.getAttribute("Value")) {
      value_ = MDatasetUtil::CoerceToVariant(runtime::Variant(std::move(*value)), DataType());
    }
  });
}

runtime::xml::Node CXMLObjectMember::DOMify(const runtime::xml::Document& document) const {
  return MXMLProc::PassOn("CXMLObjectMember.DOMify", [&] {
    runtime::xml::Node element = document.createElement("MEMBER");
    element.setAttribute("Name", Name());
    // The type is asked for only when there is a value to write, so a member without value or
    // declaration can still be written.
    if (!value_.IsNull() && !value_.IsEmpty()) element.setAttribute("Value", MDatasetUtil::FormatXMLValue(value_, DataType()));
    return element;
  });
}

}  // namespace markupworks
