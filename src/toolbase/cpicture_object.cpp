/*
 * Keeps shared picture entries under their keys and takes a Variant as key or position.
 */
#include "toolbase/cpicture_object.hpp"

#include "toolbase/internal/keyed_item.hpp"

namespace toolbase {

void CPictureObjectCache::Add(const std::shared_ptr<CPictureObject>& picObj) {
  const CPictureObject& item = runtime::Deref(picObj, "Utilities.CPictureObjectCache.Add");
  // A repeated key has to stop here, since the collection's Add raises 457 for it.
  if (items_.Exists(item.Key())) return;
  items_.Add(picObj, item.Key());
}

void CPictureObjectCache::Delete(const runtime::Variant& v) {
  if (v.Type() == runtime::vbString) {
    items_.Delete(runtime::CStr(v));
    return;
  }
  items_.Delete(runtime::CLng(v));
}

std::shared_ptr<CPictureObject> CPictureObjectCache::Item(const runtime::Variant& v) const { return ItemOf(items_, v); }

}  // namespace toolbase
