// The product's key tree below the current user's product root
// "\HKEY_CURRENT_USER\SOFTWARE\Velquor\Nerimo": opened, and created with its
// standard sub keys (StatusMonitor\Settings, AppGroupRootVBObject\QudStateRoot,
// Profiles) when the product root is missing. Nothing keeps a key between
// calls.
//
// A product root that cannot be had raises the global error 3
// (gblInitializationError, source "Utilities.MUtility.ProductRootKey"); a sub
// key that can be neither found nor created, the global error 2
// (gblInternalError, source "Utilities.Mutility.GetSubKey"). Within the system
// both reach the caller as the initialisation error 0x800403E7 (see
// mutility_errors.hpp).
#pragma once

#include <memory>
#include <string_view>

#include "toolbase/cregistry_key.hpp"

namespace toolbase::MUtility {

// The "Profiles" key of the product root, created when missing.
std::shared_ptr<CRegistryKey> ProfilesRootKey();
// The product root, the tree created first when it is missing.
std::shared_ptr<CRegistryKey> ProductRootKey();
// The sub key of parent with that name, created when missing.
std::shared_ptr<CRegistryKey> GetSubKey(const std::shared_ptr<CRegistryKey>& parent, std::string_view name);
// The same, raising with the source sProject.sModule.GetSubKey.
std::shared_ptr<CRegistryKey> GetSubKey(const std::shared_ptr<CRegistryKey>& parent, std::string_view name,
                                        std::string_view sProject, std::string_view sModule);
// Creates the missing keys of the tree; False when "\HKEY_CURRENT_USER\Software"
// cannot be opened. Never raises.
bool CreateProductKeyTree();

}  // namespace toolbase::MUtility
