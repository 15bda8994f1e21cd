// Item look-up shared by the library's collections: a text is a key, any
// other value a 1-based position; a missing key or position, or an index
// that is neither, gives an empty pointer instead of an error.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/com_error.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace sheetplan {

template <class T>
std::shared_ptr<T> ItemOf(const runtime::KeyedCollection<std::shared_ptr<T>>& items, const runtime::Variant& index) {
  if (index.Type() == runtime::vbString) {
    const auto* found = items.Item(runtime::CStr(index));
    return found ? *found : nullptr;
  }
  int32_t position = 0;
  try {
    position = runtime::CLng(index);
  } catch (const runtime::ComError&) {
    return nullptr;
  }
  const auto* found = items.Item(position);
  return found ? *found : nullptr;
}

template <class T>
std::vector<std::shared_ptr<T>> ItemsOf(const runtime::KeyedCollection<std::shared_ptr<T>>& items) {
  return {items.begin(), items.end()};
}

}  // namespace sheetplan
