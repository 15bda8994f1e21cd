// The utility object's settings members: the profiles key of the product's
// key tree (see mutility_registry.hpp).
#pragma once

#include <memory>

#include "toolbase/cregistry_key.hpp"
#include "toolbase/mutility_registry.hpp"

namespace toolbase {

struct GUtilitySettings {
  std::shared_ptr<CRegistryKey> ProfilesRootKey() const { return MUtility::ProfilesRootKey(); }
};

}  // namespace toolbase
