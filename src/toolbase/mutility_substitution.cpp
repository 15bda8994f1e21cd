/*
 * Fills templates by copying unchanged stretches whole and replacing each two-byte marker pair it
 * recognises. The SubstituteArgs overloads turn their values into text first and leave the filling
 * to FillTemplate, the list form by way of the span form.
 */
#include "toolbase/mutility_substitution.hpp"

#include <vector>

namespace toolbase::MUtility {

std::string FillTemplate(std::string_view sTemplate, std::span<const std::string> asArg, char chMarker) {
  std::string result;
  result.reserve(sTemplate.size());
  // Start of the template text not yet in result; a replaced pair first flushes copied up to i,
  // and the tail follows after the loop.
  size_t copied = 0;
  size_t i = 0;
  // The last byte is never taken as a marker: it has no selector after it.
  while (i + 1 < sTemplate.size()) {
    if (sTemplate[i] != chMarker) {
      ++i;
      continue;
    }
    const char selector = sTemplate[i + 1];
    if (selector == chMarker) {
      result.append(sTemplate.substr(copied, i - copied));
      result += chMarker;
      i = copied = i + 2;
      continue;
    }
    // '1' gives 0 and ':' gives 9; '0' gives -1, which must be refused before the cast to size_t.
    const int index = static_cast<unsigned char>(selector) - '1';
    if (index < 0 || static_cast<size_t>(index) >= asArg.size()) {
      ++i;  // selects nothing: both bytes stay as written
      continue;
    }
    result.append(sTemplate.substr(copied, i - copied));
    result.append(asArg[static_cast<size_t>(index)]);
    i = copied = i + 2;
  }
  result.append(sTemplate.substr(copied));
  return result;
}

std::string SubstituteArgs(std::string_view sFormat, std::span<const runtime::Variant> avArg) {
  // Without this return the template itself would come back, with "$$" reduced to "$".
  if (avArg.empty()) return {};
  std::vector<std::string> texts;
  texts.reserve(avArg.size());
  for (const runtime::Variant& arg : avArg) texts.push_back(runtime::CStr(arg));
  return FillTemplate(sFormat, texts);
}

std::string SubstituteArgs(std::string_view sFormat, std::initializer_list<runtime::Variant> avArg) {
  return SubstituteArgs(sFormat, std::span<const runtime::Variant>(avArg.begin(), avArg.size()));
}

}  // namespace toolbase::MUtility
