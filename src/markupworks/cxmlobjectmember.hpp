// One value of a dataset object given in the member form: a MEMBER element
// with a name and a value typed by the member's declaration.
#pragma once

#include <memory>
#include <string>

#include "markupworks/cxmldatamemberdecl.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLClassDecl;

class CXMLObjectMember : public runtime::Object {
public:
  bool IsUpdated() const noexcept { return false; }
  // 15 when empty.
  const std::string& Name() const;
  const runtime::Variant& Value() const noexcept { return value_; }
  void Value(runtime::Variant value) { value_ = std::move(value); }
  // The declaration's type; 16 when there is none.
  std::string DataType() const;

  // Reads a MEMBER element of an object of the class: 15 without a name, 5
  // for a name the class does not declare, 7 for a value that does not
  // convert. An absent Value leaves the value Empty.
  void InitFromDOM(const runtime::xml::Node& element, const CXMLClassDecl& classDecl);
  // A new MEMBER element, not attached: Name, and Value unless it is Null or Empty.
  runtime::xml::Node DOMify(const runtime::xml::Document& document) const;

private:
  std::string name_;
  runtime::Variant value_;
  std::shared_ptr<CXMLDataMemberDecl> decl_;
};

}  // namespace markupworks
