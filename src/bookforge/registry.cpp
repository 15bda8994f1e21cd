/*
 * Reads registry text through CRegistryKey, either one value under a caller's key or the product's
 * install folder.
 */
#include "bookforge/registry.hpp"

#include <optional>

#include "toolbase/cregistry_key.hpp"

namespace bookforge::Registry {

namespace {

constexpr std::string_view kMachineProductKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";

}  // namespace

runtime::Variant GetRegValue(std::string_view sRootKey, std::string_view sSubKey, std::string_view sItem) noexcept {
  try {
    toolbase::CRegistryKey key;
    std::string path(sRootKey);
    path.append("\\").append(sSubKey);
    if (!key.Load(path)) return {};
    const toolbase::RegistryKeyObject& opened = *key.Key();
    // A blank value is still found and comes back as a string; only a missing one gives Empty.
    std::optional<std::string> data = opened.Store->FindValue(opened.Handle, sItem);
    if (!data) return {};
    return runtime::Variant(std::move(*data));
  } catch (...) {
    // A value that cannot be read is a missing one.
    return {};
  }
}

std::string GetAppRootFolder() {
  std::string folder;
  toolbase::CRegistryKey product;
  if (product.Load(kMachineProductKey)) {
    if (const auto setup = product.SubKey("Setup")) folder = setup->LoadString("AppRootFolder", "");
  }
  // An unread folder is still "" here and becomes "\", while "C:\App\" stays as it is.
  if (!folder.ends_with('\\')) folder += '\\';
  return folder;
}

}  // namespace bookforge::Registry
