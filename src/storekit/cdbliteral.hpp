// CDBLiteral: finished SQL text (a function call, a sequence, a date
// expression) that the argument builders pass on unquoted. Made by the
// literal builders of GDBUtil (see mdbutil_literals.hpp).
//
//   const std::string args = GDBUtil.DBArgs({GDBUtil.CurrentDateTime(), "Done"});   // " TRUNC(SYSDATE,'MI'),'Done' "
#pragma once

#include <string>
#include <string_view>

#include "runtime/object.hpp"

namespace storekit {

class CDBLiteral : public runtime::Object {
public:
  CDBLiteral() = default;
  explicit CDBLiteral(std::string value) : value_(std::move(value)) {}

  const std::string& Value() const noexcept { return value_; }
  void Value(std::string_view value) { value_ = value; }

private:
  std::string value_;
};

}  // namespace storekit
