// An image list a client fills for its list view: pictures under keys, their
// size and transparent colour (an OLE_COLOR). Clients implement it; the
// members here answer 0 and keep nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/screen.hpp"

namespace toolbase {

class ILVImageList {
public:
  virtual ~ILVImageList() = default;

  virtual int32_t hImageList() { return 0; }
  virtual int16_t ImageWidth() { return 0; }
  virtual void ImageWidth(int16_t /*value*/) {}
  virtual int16_t ImageHeight() { return 0; }
  virtual void ImageHeight(int16_t /*value*/) {}
  virtual uint32_t MaskColor() { return 0; }
  virtual void MaskColor(uint32_t /*value*/) {}
  virtual void AddImage(std::string_view /*sKey*/, std::shared_ptr<const runtime::ui::Picture>& /*pic*/) {}
};

}  // namespace toolbase
