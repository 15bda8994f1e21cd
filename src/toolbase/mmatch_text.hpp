// The wildcard matcher of the platform's pattern language, for names:
//
//   ?        any one character
//   *        any run of characters, also none
//   #        one digit, 0 to 9
//   [list]   one character of the list; "x-y" inside is a range, a "-" at
//            either end of the list is itself, and * ? # [ stand for
//            themselves
//   [!list]  one character not in the list
//   []       nothing (matches no character)
//   other    itself
//
// Characters are code points of the UTF-8 text. Without regard to case both
// texts are compared in their lower-case forms (runtime::LCase), ranges
// included.
#pragma once

#include <string_view>

#include "runtime/text.hpp"

namespace toolbase::MMatchText {

// True when the whole of sStr matches sPattern. A pattern that is not well
// formed (a "[" without its "]", a range whose ends are the wrong way round)
// matches nothing.
bool Like(std::string_view sStr, std::string_view sPattern, runtime::CompareMethod compare);

}  // namespace toolbase::MMatchText
