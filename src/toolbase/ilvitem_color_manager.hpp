// Chooses a row's colour (an OLE_COLOR). Clients implement it; the member
// here answers 0.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbase/ilvitem_object.hpp"

namespace toolbase {

class ILVItemColorManager {
public:
  virtual ~ILVItemColorManager() = default;

  virtual uint32_t ItemColor(std::shared_ptr<ILVItemObject>& /*lviObj*/) { return 0; }
};

}  // namespace toolbase
