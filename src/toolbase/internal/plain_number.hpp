// Number text in its plainest form read straight to its double, the road
// that almost every number of a server answer takes: an optional sign, digits
// with at most one decimal point ("." or the user's decimal symbol) and an
// optional exponent of "E" and up to three digits. StrToDbl, StrToSng and
// StringToFloat try it first and take their general road (the runtime's
// regional number reading, which gives every error) when it answers none.
//
//   if (const auto value = ReadPlainNumber("-1.5E-07", runtime::Regional())) ...
#pragma once

#include <optional>
#include <string_view>

#include "runtime/regional.hpp"

namespace toolbase {

// The double of `text` when the general road would read it to that same
// double: `text` is plain, the settings hold no symbol that plain text could
// be taken for (the decimal symbol is "." or ","), and the value is a normal
// double (neither zero, whose sign the general road drops, nor beyond the
// range, which it reports). None otherwise.
std::optional<double> ReadPlainNumber(std::string_view text, const runtime::RegionalSettings& regional);

}  // namespace toolbase
