// The utility object's settings members: the profiles key of the product's
// key tree (mutility_registry.hpp), the calling thread's profile collection
// and connected profile (mutility_profiles.hpp), and the factories of
// application state values (capp_state_data.hpp).
#pragma once

#include <memory>
#include <string_view>
#include <utility>

#include "runtime/variant.hpp"
#include "toolbase/capp_state_data.hpp"
#include "toolbase/capp_state_datum.hpp"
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

  // A new empty set.
  std::shared_ptr<CAppStateData> AppStateData(std::string_view sName) const {
    auto data = std::make_shared<CAppStateData>();
    data->Name(sName);
    return data;
  }
  // A datum whose value and default are vValue; an aggregate when vValue is a
  // CAppStateData.
  std::shared_ptr<CAppStateDatum> AppStateDatum(std::string_view sName, const runtime::Variant& vValue) const {
    auto datum = std::make_shared<CAppStateDatum>();
    datum->Initialize(sName, vValue);
    return datum;
  }
};

}  // namespace toolbase
