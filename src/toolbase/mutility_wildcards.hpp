// Wildcard matching of names for the utility object (the pattern language is
// described in mmatch_text.hpp).
#pragma once

#include <string_view>

namespace toolbase::MUtility {

// True when sStr matches sPattern: the whole of sStr with fCompleteMatch,
// else anywhere in it; with regard to letter case only with fMatchCase. A
// pattern that is not well formed gives False; nothing raises.
bool MatchPattern(std::string_view sStr, std::string_view sPattern, bool fCompleteMatch, bool fMatchCase) noexcept;

}  // namespace toolbase::MUtility
