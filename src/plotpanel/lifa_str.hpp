// Text helpers of the chart control: splitting a text on a set of separator
// characters, and trimming control characters and blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plotpanel {

// Clears `list` and fills it with the items of `text` between the
// characters of `separators` (UTF-8 characters, each one a separator);
// returns their number. A separator at the start, or right after another,
// gives an empty item; a separator at the end gives none ("a|b|" is two
// items, "a||b" three, "|a" two). Texts of any length.
int32_t StrSplit(std::string_view text, std::vector<std::string>& list, std::string_view separators);

// Without the leading, trailing, or both, characters whose code is 32 or less.
std::string StrTrimLeft(std::string_view text);
std::string StrTrimRight(std::string_view text);
std::string StrTrim(std::string_view text);

}  // namespace plotpanel
