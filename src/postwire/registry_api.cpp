/*
 * Looks up one machine-wide registry string through the shared reader and relabels a failure,
 * keeping its number and description, so the log can name this module.
 */
#include "postwire/registry_api.hpp"

#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"

namespace postwire::RegistryAPI {

std::string InstalledPath() {
  try {
    return runtime::CStr(GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velquor\\Nerimo\\Setup", "AppRootFolder", REG_SZ,
                                     runtime::Variant("")));
  } catch (const runtime::ComError& e) {
    throw runtime::ComError(e.Number(), "RegistryAPI.InstalledPath", e.Description());
  }
}

}  // namespace postwire::RegistryAPI
