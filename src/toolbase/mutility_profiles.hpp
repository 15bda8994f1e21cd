// The calling thread's profile collection and connected profile, handed out
// by GUtility.AppProfiles and GUtility.ConnectedProfile.
#pragma once

#include <memory>

#include "toolbase/cprofile.hpp"
#include "toolbase/cprofiles.hpp"

namespace toolbase::MUtility {

// Created empty on first use (not loaded) and kept for the thread's life.
const std::shared_ptr<CProfiles>& AppProfiles();

// Stored and handed back, nothing more; none at first.
std::shared_ptr<CProfile> ConnectedProfile();
void ConnectedProfile(std::shared_ptr<CProfile> pfl);

}  // namespace toolbase::MUtility
