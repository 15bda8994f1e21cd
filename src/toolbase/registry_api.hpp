// The registry reader of the fetching program and the e-mail client: one
// value read through a root handle, a key path and a value name, with a
// default for everything that cannot be read.
//
//   const runtime::Variant folder = toolbase::RegistryAPI::GetRegValue(
//       toolbase::RegistryAPI::HKEY_LOCAL_MACHINE, "SOFTWARE\\Velquor\\Nerimo\\Setup", "AppRootFolder",
//       toolbase::RegistryAPI::REG_SZ, "");
//
// The store holds text only; the types say how the text is read: REG_SZ the
// text itself (through a 1024-byte buffer: an empty text, or one of more than
// 1023 bytes, gives the default), REG_BINARY its bytes (at most 4096, as a
// 0-based array of Byte), REG_DWORD the text as a 32-bit decimal (a text that
// is none gives the default). A trailing "\" of the key path names the same
// key; the empty value name is the key's default value. An unknown root, a
// missing key or value and any failure of the store give the default; only a
// type other than those three raises, 1001 "Unsupported value type", and only
// once the key is open.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/variant.hpp"

namespace toolbase::RegistryAPI {

inline constexpr int32_t HKEY_CURRENT_USER = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t HKEY_LOCAL_MACHINE = static_cast<int32_t>(0x80000002u);

inline constexpr int16_t REG_SZ = 1;
inline constexpr int16_t REG_BINARY = 3;
inline constexpr int16_t REG_DWORD = 4;

inline constexpr int32_t kUnsupportedValueType = 1001;

runtime::Variant GetRegValue(int32_t hKey, std::string_view sSubKey, std::string_view sValueName, int16_t iType,
                             const runtime::Variant& vDefault);

}  // namespace toolbase::RegistryAPI
