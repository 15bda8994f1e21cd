// What the splash form, the about box and the shortcut take from the utility
// object's product identity and regional settings, in one place.
#pragma once

#include <string>
#include <string_view>

#include "runtime/regional.hpp"

namespace toolbase::shared_neighbours {

// Stand-ins until the product identity lands on main.
inline std::string AppInstallPath(std::string_view sRelativePath = {}) {
  if (sRelativePath.empty()) return {};
  std::string relative(sRelativePath);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return relative.front() == '/' ? relative : "/" + relative;
}
inline std::string ProductName() { return {}; }
inline std::string ProductFullName() { return {}; }
inline std::string ProductRelease() { return {}; }
inline constexpr std::string_view kMachineRootKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo";

// The user's short date format, read now.
inline std::string ShortDateFormat() { return runtime::Regional().ShortDateFormat; }

}  // namespace toolbase::shared_neighbours
