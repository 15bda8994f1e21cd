// The interface through which an indexed collection is sorted by
// CElementArrayCollator: its bounds, a comparison and a swap. CStringArray
// and the list view item array implement it.
#pragma once

#include <cstdint>

namespace toolbase {

class IElementArray {
public:
  virtual ~IElementArray() = default;

  // The first and last positions to sort.
  virtual int32_t LowerBound() = 0;
  virtual int32_t UpperBound() = 0;
  virtual void Swap(int32_t i, int32_t j) = 0;
  // Below 0 when element i sorts before element j, 0 when they are equal,
  // above 0 when it sorts after; only the sign counts.
  virtual int32_t Compare(int32_t i, int32_t j) = 0;

protected:
  IElementArray() = default;
  IElementArray(const IElementArray&) = default;
  IElementArray& operator=(const IElementArray&) = default;
};

}  // namespace toolbase
