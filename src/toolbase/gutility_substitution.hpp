// The utility object's template filler (see mutility_substitution.hpp).
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"
#include "toolbase/mutility_substitution.hpp"

namespace toolbase {

struct GUtilitySubstitution {
  // sFormat filled with the arguments' text forms; "" with no argument at all.
  std::string SubstituteArgs(std::string_view sFormat, std::span<const runtime::Variant> avArg = {}) const {
    return MUtility::SubstituteArgs(sFormat, avArg);
  }
  std::string SubstituteArgs(std::string_view sFormat, std::initializer_list<runtime::Variant> avArg) const {
    return MUtility::SubstituteArgs(sFormat, avArg);
  }
};

}  // namespace toolbase
