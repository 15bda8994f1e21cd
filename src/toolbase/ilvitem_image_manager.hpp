// Chooses a row's image and overlay image and fills the list view's image
// lists. Clients implement it; the members here answer empty text or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolbase/ilvimage_list.hpp"
#include "toolbase/ilvitem_object.hpp"

namespace toolbase {

class ILVItemImageManager {
public:
  virtual ~ILVItemImageManager() = default;

  // The key of the row's image in the image lists.
  virtual std::string ImageKey(std::shared_ptr<ILVItemObject>& /*lviObj*/) { return {}; }
  // See GListViewUtil.SetLVItemOverlayIndex.
  virtual int32_t OverlayIndex(std::shared_ptr<ILVItemObject>& /*lviObj*/) { return 0; }
  virtual void InitializeImageLists(std::shared_ptr<ILVImageList>& /*ilsSmall*/,
                                    std::shared_ptr<ILVImageList>& /*ilsLarge*/) {}
};

}  // namespace toolbase
