// CXML_Attribute: one name/value attribute of a CXML_Element (see
// nxml_attributes.hpp). It only holds data; both texts start empty.
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace askwire {

class CXML_Attribute : public runtime::Object {
public:
  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const std::string& Value() const noexcept { return value_; }
  void Value(std::string_view value) { value_ = value; }

private:
  std::string name_;
  std::string value_;
};

}  // namespace askwire
