#include "toolbase/mutility_wildcards.hpp"

#include <exception>
#include <string>

#include "toolbase/mmatch_text.hpp"

namespace toolbase::MUtility {

bool MatchPattern(std::string_view sStr, std::string_view sPattern, bool fCompleteMatch, bool fMatchCase) noexcept {
  try {
    const std::string pattern = fCompleteMatch ? std::string(sPattern) : "*" + std::string(sPattern) + "*";
    return MMatchText::Like(sStr, pattern, fMatchCase ? runtime::vbBinaryCompare : runtime::vbTextCompare);
  } catch (const std::exception&) {
    return false;  // the match never raises: out of memory is no match
  }
}

}  // namespace toolbase::MUtility
