/*
 * Splits a delimited text into a keyed collection and answers membership from it.
 */
#include "toolbase/cname_set.hpp"

#include "runtime/text.hpp"

namespace toolbase {

void CNameSet::Initialize(std::string_view sNames, std::string_view sNameDelimiter) {
  names_.Clear();
  if (sNames.empty()) return;
  for (const std::string& name : runtime::Split(sNames, sNameDelimiter)) {
    if (!name.empty()) names_.Add(name, name);
  }
}

bool CNameSet::IsMember(std::string_view sName) const {
  const std::string* held = names_.Item(sName);
  // The lookup ignores case, so this comparison is what turns away "abc" when "Abc" is held.
  return held != nullptr && *held == sName;
}

}  // namespace toolbase
