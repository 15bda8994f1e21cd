#include "toolbase/cstatic_strings.hpp"

#include "runtime/com_error.hpp"

namespace toolbase {

int32_t CStaticStrings::Add(std::string_view s) {
  const int32_t index = Count() + 1;
  // The key first: a text that is there is refused before anything changes,
  // so every index up to Count stays a key of its own.
  indexes_.Add(index, s);
  try {
    strings_.Store(index, std::string(s));
  } catch (...) {
    indexes_.Delete(s);
    throw;
  }
  return index;
}

int32_t CStaticStrings::GetIndex(std::string_view s) const {
  const int32_t* index = indexes_.Item(s);
  if (!index) runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "Utilities.CStaticStrings.GetIndex");
  return *index;
}

std::string CStaticStrings::GetString(int32_t i) const {
  if (!strings_.InStorage(i)) runtime::RaisePlatformError(runtime::errSubscriptOutOfRange, "Utilities.CStaticStrings.GetString");
  return strings_.At(i);
}

int32_t CStaticStrings::LookupIndex(std::string_view s) const {
  const int32_t* index = indexes_.Item(s);
  return index ? *index : 0;
}

std::string CStaticStrings::LookupString(int32_t i) const {
  return strings_.InStorage(i) ? strings_.At(i) : std::string();
}

}  // namespace toolbase
