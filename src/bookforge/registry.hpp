// The workbook services' registry reader: one value by full key path and
// value name, and the install folder. Bookkit reads through it too.
//
//   const runtime::Variant on = bookforge::Registry::GetRegValue(
//       "\\HKEY_CURRENT_USER\\SOFTWARE\\Velquor\\Nerimo\\StatusMonitor", "Settings", "Logging");
//   const std::string folder = bookforge::Registry::GetAppRootFolder();  // "C:\App\"
#pragma once

#include <string>
#include <string_view>

#include "runtime/variant.hpp"

namespace bookforge::Registry {

// The text of value sItem of the key sRootKey + "\" + sSubKey; Empty when the
// key or the value is missing or the store fails. Never raises.
runtime::Variant GetRegValue(std::string_view sRootKey, std::string_view sSubKey, std::string_view sItem) noexcept;

// "AppRootFolder" of the machine product key's "Setup", with exactly one
// trailing "\" added when it has none: "\" when the key or value is missing.
std::string GetAppRootFolder();

}  // namespace bookforge::Registry
