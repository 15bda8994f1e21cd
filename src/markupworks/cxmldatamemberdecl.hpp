// The declaration of one data member of a dataset class: a DATAMEMBER
// element of the answer's SCHEMA, with its name, XML-Data type and the
// optional limits, default, pattern, flags and value list, typed by the
// member's type. It can write itself back as a DATAMEMBER element.
#pragma once

#include <string>
#include <string_view>

#include "markupworks/mdatasetutil.hpp"
#include "runtime/object.hpp"
#include "runtime/variant.hpp"
#include "runtime/xml.hpp"

namespace markupworks {

class CXMLDataMemberDecl : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  // The XML-Data type name as declared ("STRING", "i4", ...).
  const std::string& DataType() const noexcept { return dataType_; }
  // The family of DataType, looked up once.
  MDatasetUtil::XmlType XmlType() const noexcept { return xmlType_; }
  // "a valid " & Name when none was declared.
  std::string Description() const;
  // Null when absent; typed by DataType.
  const runtime::Variant& MinValue() const noexcept { return minValue_; }
  const runtime::Variant& MaxValue() const noexcept { return maxValue_; }
  const runtime::Variant& Default() const noexcept { return default_; }
  // Null when absent; 32-bit integers.
  const runtime::Variant& Precision() const noexcept { return precision_; }
  const runtime::Variant& MaxLength() const noexcept { return maxLength_; }
  // Null when absent; the text.
  const runtime::Variant& RegExpr() const noexcept { return regExpr_; }
  const runtime::Variant& Mask() const noexcept { return mask_; }
  bool Updatable() const noexcept { return updatable_; }
  bool Required() const noexcept { return required_; }
  // Empty when absent, else an array from 0 of the blank-separated values.
  const runtime::Variant& Values() const noexcept { return values_; }

  // Reads the element; 9 without a name, 10 without a type.
  void InitFromDOM(const runtime::xml::Node& element);
  // A new DATAMEMBER element of the document, not attached.
  runtime::xml::Node DOMify(const runtime::xml::Document& document) const;

private:
  void ReadAttributes(const runtime::xml::Node& element);

  std::string name_;
  std::string dataType_;
  MDatasetUtil::XmlType xmlType_ = MDatasetUtil::XmlType::Unknown;
  std::string description_;
  runtime::Variant minValue_ = runtime::Variant::Null();
  runtime::Variant maxValue_ = runtime::Variant::Null();
  runtime::Variant default_ = runtime::Variant::Null();
  runtime::Variant precision_ = runtime::Variant::Null();
  runtime::Variant maxLength_ = runtime::Variant::Null();
  runtime::Variant regExpr_ = runtime::Variant::Null();
  runtime::Variant mask_ = runtime::Variant::Null();
  bool updatable_ = true;
  bool required_ = false;
  runtime::Variant values_;
};

}  // namespace markupworks
