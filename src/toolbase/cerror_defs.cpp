/*
 * Stores error texts under a combined project and code key and finds them again by that key or by
 * position. Each thread has its own table, so no locking is needed.
 */
#include "toolbase/cerror_defs.hpp"

#include "toolbase/internal/keyed_item.hpp"

namespace toolbase {

namespace {

// The colon keeps project and code apart: without it "A1" with 2 and "A" with 12 would share a
// key.
std::string Key(std::string_view sProject, int32_t iCode) {
  std::string key(sProject);
  key += ':';
  key += std::to_string(iCode);
  return key;
}

}  // namespace

void CErrorDefs::RegisterError(std::string_view sProject, int32_t iCode, std::string_view sText) {
  records_.Add(std::make_shared<const CErrorDef>(std::string(sProject), iCode, std::string(sText)),
               Key(sProject, iCode));
}

std::shared_ptr<const CErrorDef> CErrorDefs::LookupError(std::string_view sProject, int32_t iCode) const {
  const auto* found = records_.Item(Key(sProject, iCode));
  return found ? *found : nullptr;
}

std::shared_ptr<const CErrorDef> CErrorDefs::Item(const runtime::Variant& v) const {
  return ItemOf(records_, v);
}

CErrorDefs& ThreadErrorDefs() {
  thread_local CErrorDefs table;
  return table;
}

}  // namespace toolbase
