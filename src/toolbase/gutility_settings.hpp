// The utility object's settings members: the profiles key of the product's
// key tree (mutility_registry.hpp), and the calling thread's profile
// collection and connected profile (mutility_profiles.hpp).
#pragma once

#include <memory>
#include <utility>

#include "toolbase/cprofile.hpp"
#include "toolbase/cprofiles.hpp"
#include "toolbase/cregistry_key.hpp"
#include "toolbase/mutility_profiles.hpp"
#include "toolbase/mutility_registry.hpp"

namespace toolbase {

struct GUtilitySettings {
  std::shared_ptr<CRegistryKey> ProfilesRootKey() const { return MUtility::ProfilesRootKey(); }

  const std::shared_ptr<CProfiles>& AppProfiles() const { return MUtility::AppProfiles(); }
  std::shared_ptr<CProfile> ConnectedProfile() const { return MUtility::ConnectedProfile(); }
  void ConnectedProfile(std::shared_ptr<CProfile> pfl) const { MUtility::ConnectedProfile(std::move(pfl)); }
};

}  // namespace toolbase
