// What a client implements to feed a scrolling text display: the number of
// items, and each item's text and colour. The library neither implements nor
// calls it; the members here do nothing.
#pragma once

#include <cstdint>
#include <string>

namespace toolbase {

class IMarqueeItemManager {
public:
  virtual ~IMarqueeItemManager() = default;

  virtual int32_t Count() { return 0; }
  virtual std::string ItemText(int32_t /*i*/) { return {}; }
  // An OLE colour value.
  virtual int32_t ItemColor(int32_t /*i*/) { return 0; }
};

}  // namespace toolbase
