// The e-mail client's registry module: the shared registry reader and the
// install folder of the desktop build.
#pragma once

#include <string>

#include "toolbase/registry_api.hpp"

namespace postwire::RegistryAPI {

using toolbase::RegistryAPI::GetRegValue;
using toolbase::RegistryAPI::HKEY_CURRENT_USER;
using toolbase::RegistryAPI::HKEY_LOCAL_MACHINE;
using toolbase::RegistryAPI::REG_SZ;

// "AppRootFolder" of the machine's product key "Setup"; empty when missing.
// An error passes on with the source "RegistryAPI.InstalledPath".
std::string InstalledPath();

}  // namespace postwire::RegistryAPI
