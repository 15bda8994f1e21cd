// Sorts any IElementArray in place, in ascending order of its Compare,
// touching the elements only through the interface and allocating nothing.
// A quicksort with the middle element as pivot; ranges of 32 elements or
// fewer go to a selection sort. Equal elements may change order. An error
// raised by the array passes to the caller, the elements partly sorted.
#pragma once

#include <cstdint>

#include "runtime/object.hpp"
#include "toolbase/ielement_array.hpp"

namespace toolbase {

class CElementArrayCollator : public runtime::Object {
public:
  void Sort(IElementArray& aE) const;
};

}  // namespace toolbase
