// The utility object's factories of named values (see cnamed_values.hpp).
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "runtime/variant.hpp"
#include "toolbase/cnamed_value.hpp"
#include "toolbase/cnamed_values.hpp"

namespace toolbase {

struct GUtilityNamedValues {
  // A new list of the arguments that are CNamedValue objects, in argument
  // order; any other argument is skipped. Two of the same name raise 457.
  std::shared_ptr<CNamedValues> NamedValues(std::span<const runtime::Variant> aV = {}) const;
  std::shared_ptr<CNamedValues> NamedValues(std::initializer_list<runtime::Variant> aV) const {
    return NamedValues(std::span<const runtime::Variant>(aV.begin(), aV.size()));
  }

  std::shared_ptr<CNamedValue> NamedValue(std::string_view sName, const runtime::Variant& vValue) const {
    auto nmv = std::make_shared<CNamedValue>();
    nmv->Initialize(sName, vValue);
    return nmv;
  }
};

}  // namespace toolbase
