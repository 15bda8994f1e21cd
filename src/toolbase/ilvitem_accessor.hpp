// Gives a list view key for any object a client shows as a row. Clients
// implement it; the members here answer empty text.
#pragma once

#include <memory>
#include <string>

#include "runtime/object.hpp"

namespace toolbase {

class ILVItemAccessor {
public:
  virtual ~ILVItemAccessor() = default;

  virtual std::string Key(std::shared_ptr<runtime::Object>& /*obj*/) { return {}; }
};

}  // namespace toolbase
