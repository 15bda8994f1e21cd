// The utility object's wildcard member.
#pragma once

#include <string_view>

#include "toolbase/mutility_wildcards.hpp"

namespace toolbase {

// Forwards wildcard matching; neither flag has a default, and "report.xls" matches "*.xls" with
// flags true and false.
struct GUtilityWildcards {
  bool MatchPattern(std::string_view sStr, std::string_view sPattern, bool fCompleteMatch, bool fMatchCase) const {
    return MUtility::MatchPattern(sStr, sPattern, fCompleteMatch, fMatchCase);
  }
};

}  // namespace toolbase
