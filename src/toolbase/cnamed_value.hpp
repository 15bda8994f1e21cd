// A name paired with a value: the library's general name/value pair, which
// query arguments and product information tables cross library boundaries in
// (usually inside a CNamedValues).
//
// The value follows the Variant's rules: an object is held by reference (the
// same object comes back), anything else is a copy.
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

class CNamedValue : public runtime::Object {
public:
  void Initialize(std::string_view sName, const runtime::Variant& vValue) {
    Name(sName);
    Value(vValue);
  }

  const std::string& Name() const noexcept { return name_; }
  void Name(std::string_view value) { name_ = value; }
  const runtime::Variant& Value() const noexcept { return value_; }
  void Value(const runtime::Variant& value) { value_ = value; }

private:
  std::string name_;
  runtime::Variant value_;
};

}  // namespace toolbase
