/*
 * Opens the product's registry keys and creates those that are missing. ProductRootKey tries to
 * load the root, has CreateProductKeyTree build the tree if that fails, and loads once more before
 * it raises; GetSubKey finds or creates a single key. Failures are treated in two ways: the tree's
 * steps swallow a ComError and go on, while GetSubKey lets it reach the caller.
 */
#include "toolbase/mutility_registry.hpp"

#include <string>

#include "runtime/object.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_identity.hpp"

namespace toolbase::MUtility {

namespace {

// The sub key, or the one created; nothing when neither works. Failures are
// the caller's to ignore.
std::shared_ptr<CRegistryKey> FoundOrCreated(const std::shared_ptr<CRegistryKey>& parent, std::string_view name) {
  // Lets a failure travel down the tree: if "Nerimo" is missing, the steps below it are given null
  // and do nothing.
  if (!parent) return nullptr;
  if (auto found = parent->SubKey(name)) return found;
  return parent->CreateSubKey(name);
}

// Runs one step of the tree; a failing step leaves its keys missing.
std::shared_ptr<CRegistryKey> Step(const std::shared_ptr<CRegistryKey>& parent, std::string_view name) {
  try {
    return FoundOrCreated(parent, name);
  } catch (const runtime::ComError&) {
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<CRegistryKey> ProfilesRootKey() { return GetSubKey(ProductRootKey(), "Profiles"); }

std::shared_ptr<CRegistryKey> ProductRootKey() {
  auto root = std::make_shared<CRegistryKey>();
  if (root->Load(kUserRootKey)) return root;
  CreateProductKeyTree();
  // This second load decides, since CreateProductKeyTree answers true even when single steps below
  // Software have failed.
  if (root->Load(kUserRootKey)) return root;
  RaiseGlobalError(gblInitializationError, kLibraryTitle, "MUtility", "ProductRootKey",
                   {ProductName() + " is not installed properly"});
}

std::shared_ptr<CRegistryKey> GetSubKey(const std::shared_ptr<CRegistryKey>& parent, std::string_view name) {
  // The module's name as this error has always spelt it.
  return GetSubKey(parent, name, kLibraryTitle, "Mutility");
}

std::shared_ptr<CRegistryKey> GetSubKey(const std::shared_ptr<CRegistryKey>& parent, std::string_view name,
                                        std::string_view sProject, std::string_view sModule) {
  // Raises for a null parent, with sProject.sModule.GetSubKey as the source.
  CRegistryKey& key = runtime::Deref(parent, std::string(sProject) + "." + std::string(sModule) + ".GetSubKey");
  if (auto found = key.SubKey(name)) return found;
  if (auto created = key.CreateSubKey(name)) return created;
  RaiseGlobalError(gblInternalError, sProject, std::string(sModule), "GetSubKey",
                   {"cannot create Registry key " + std::string(name)});
}

bool CreateProductKeyTree() {
  auto software = std::make_shared<CRegistryKey>();
  // Software itself is only opened here, not created.
  if (!software->Load("\\HKEY_CURRENT_USER\\Software")) return false;
  const auto maker = Step(software, "Velquor");
  const auto product = Step(maker, "Nerimo");
  Step(Step(product, "StatusMonitor"), "Settings");
  Step(Step(product, "AppGroupRootVBObject"), "QudStateRoot");
  Step(product, "Profiles");
  return true;
}

}  // namespace toolbase::MUtility
