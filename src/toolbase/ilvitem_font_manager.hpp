// Chooses a row's font for one list view window. Clients implement it; the
// members here answer 0 and do nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "toolbase/ilvitem_object.hpp"

namespace toolbase {

class ILVItemFontManager {
public:
  virtual ~ILVItemFontManager() = default;

  virtual int32_t FontHandle(std::shared_ptr<ILVItemObject>& /*lviObj*/) { return 0; }
  virtual void InitializeFonts(int32_t& /*hWndLV*/) {}
};

}  // namespace toolbase
