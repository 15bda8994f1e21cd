// Argument substitution: the one rule by which templates with numbered markers
// ("$1", "$2", ...) are filled. Error texts, CString templates and the query
// library's request templates all go through it, so the rule is exact:
//
//   FillTemplate("<QUERY Id='$1'/>", {"7"})   -> "<QUERY Id='7'/>"
//   "$$" -> "$";  "$3" with two arguments, "$0", "$x" and a final "$" stay;
//   the characters after "9" in code order select the tenth argument on
//   (":" the tenth, ";" the eleventh, ...).
//
// One pass from left to right over the template only: an inserted argument is
// never scanned again. The template is bytes; the marker is one byte.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "runtime/variant.hpp"

namespace toolbase::MUtility {

// `asArg[0]` is the argument "$1" selects.
std::string FillTemplate(std::string_view sTemplate, std::span<const std::string> asArg, char chMarker = '$');

// sFormat filled with the arguments' text forms (CStr: Null raises 94) and
// the marker "$". With no argument at all the result is "", not sFormat.
std::string SubstituteArgs(std::string_view sFormat, std::span<const runtime::Variant> avArg = {});
std::string SubstituteArgs(std::string_view sFormat, std::initializer_list<runtime::Variant> avArg);

}  // namespace toolbase::MUtility
