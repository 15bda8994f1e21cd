// The calls this library makes on the utility object, gathered in one place
// while it is being finished.
#pragma once

#include <string_view>

#include "runtime/date.hpp"
#include "runtime/variant.hpp"

namespace markupworks::neighbour {

double StrToDbl(std::string_view sValue);
float StrToSng(std::string_view sValue);
runtime::Date NativeDateTime(std::string_view sInputDate, bool fIsIso8601);

}  // namespace markupworks::neighbour
