/*
 * Holds the profile collection and the connected profile as two thread_local objects, so that each
 * thread has its own pair and reaching it needs no lock.
 */
#include "toolbase/mutility_profiles.hpp"

#include <utility>

namespace toolbase::MUtility {

namespace {
thread_local std::shared_ptr<CProfile> connectedProfile;
}  // namespace

const std::shared_ptr<CProfiles>& AppProfiles() {
  thread_local const std::shared_ptr<CProfiles> profiles = std::make_shared<CProfiles>();
  return profiles;
}

std::shared_ptr<CProfile> ConnectedProfile() { return connectedProfile; }

void ConnectedProfile(std::shared_ptr<CProfile> pfl) { connectedProfile = std::move(pfl); }

}  // namespace toolbase::MUtility
