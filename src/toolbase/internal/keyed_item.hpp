// Item(v) of the library's keyed collections: a text is a key, a number a
// 1-based position; anything else, or an entry that is not there, is nothing.
#pragma once

#include <cstdint>

#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"

namespace toolbase {

template <typename T>
const T* KeyedItem(const runtime::KeyedCollection<T>& items, const runtime::Variant& v) {
  switch (v.Type()) {
    case runtime::vbString: return items.Item(runtime::CStr(v));
    case runtime::vbInteger:
    case runtime::vbLong:
    case runtime::vbByte:
    case runtime::vbSingle:
    case runtime::vbDouble:
    case runtime::vbCurrency: {
      const double position = runtime::CDbl(v);
      if (!(position >= 0.5 && position < items.Count() + 0.5)) return nullptr;
      return items.Item(runtime::CLng(v));
    }
    default: return nullptr;
  }
}

// The shared pointer held under v, or an empty one.
template <typename T>
T ItemOf(const runtime::KeyedCollection<T>& items, const runtime::Variant& v) {
  const T* found = KeyedItem(items, v);
  return found ? *found : T{};
}

}  // namespace toolbase
