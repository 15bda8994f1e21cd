/*
 * Finds an object by identity, searching from the top position down.
 */
#include "toolbase/cobject_array.hpp"

namespace toolbase {

int32_t CObjectArray::ItemIndex(const Element& obj) const {
  for (int32_t i = Count(); i >= 1; --i) {
    if (items_.At(i) == obj) return i;
  }
  return 0;
}

}  // namespace toolbase
