// One key of the registry with typed values: the settings code of the
// library, the database utilities and the workbook services read and write
// the product's settings through it.
//
//   toolbase::CRegistryKey setup;
//   if (setup.Load("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Velquor\\Nerimo")) {
//     if (auto sub = setup.SubKey("Setup")) folder = sub->LoadString("AppRootFolder", "");
//   }
//
// Every value is stored as text: integers as decimal digits, singles in the
// server's number form, Booleans as "True"/"False". Texts of 1000 bytes and
// more (SaveCString) are stored as a length under N & "[0]" and pieces of
// 1000 bytes under N & "[1]", N & "[2]", ...
//
// A key opened by path, or a sub key looked up by name, is found only when
// the path or name the registry reports equals the requested one exactly,
// letter case included. Missing keys and values are no error: Load answers
// False, SubKey nothing, the Load members their defaults. On an unset
// instance CreateSubKey, the Save members, RemoveAllSubKeys and SubKeys raise
// 91; failures of the store while writing reach the caller. A save replaces
// the value (or all pieces of a long text) in one store transaction, so a
// failure leaves the old value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/registry.hpp"

namespace toolbase {

class CString;

// A key of the registry store, with the store it belongs to.
struct RegistryKeyObject {
  std::shared_ptr<runtime::RegistryStore> Store;
  runtime::RegistryKey Handle;
};

// A key object or none.
using RegKey = std::optional<RegistryKeyObject>;

class CRegistryKey {
public:
  const RegKey& Key() const noexcept { return key_; }
  void Key(RegKey key) noexcept { key_ = std::move(key); }
  // The key's own name as the registry reports it; "" when unset.
  std::string Name() const;
  bool IsSet() const noexcept { return key_.has_value(); }

  // A failed load leaves the instance unset, also when it held a key before.
  bool Load(std::string_view sKey);
  std::shared_ptr<CRegistryKey> SubKey(std::string_view sKey) const;
  void RemoveSubKey(std::string_view sKey);
  void RemoveAllSubKeys();
  std::shared_ptr<CRegistryKey> CreateSubKey(std::string_view sKey);

  void SaveString(std::string_view sName, std::string_view sValue);
  void SaveLong(std::string_view sName, int32_t iValue);
  void SaveSingle(std::string_view sName, float rValue);
  void SaveBoolean(std::string_view sName, bool fValue);
  // An empty text changes nothing.
  void SaveCString(std::string_view sName, const CString& sValue);
  // Every failure (no such value, unset instance) is ignored.
  void RemoveValue(std::string_view sName);

  std::string LoadString(std::string_view sName, std::string_view sDefault) const;
  int32_t LoadLong(std::string_view sName, int32_t iDefault) const;
  float LoadSingle(std::string_view sName, float rDefault) const;
  bool LoadBoolean(std::string_view sName, bool fDefault) const;
  std::shared_ptr<CString> LoadCString(std::string_view sName, std::string_view sDefault) const;

  static RegKey LoadRegKey(std::string_view sKey);
  static RegKey LoadRegSubKey(const RegKey& Key, std::string_view sKey);
  static void RemoveRegSubKey(const RegKey& Key, std::string_view sKey);
  static RegKey CreateRegSubKey(const RegKey& Key, std::string_view sKey);

  // The value's text; sDefault when it is missing or anything fails. The
  // empty name reads the key's unnamed default value.
  std::string LoadValueString(std::string_view sName, std::string_view sDefault = {}) const;

  static std::string LongToString(int32_t iValue);
  static int32_t StringToLong(std::string_view sValue, int32_t iDefault);
  static std::string SingleToString(float rValue);
  static float StringToSingle(std::string_view sValue, float rDefault);
  static std::string BooleanToString(bool fValue) { return fValue ? "True" : "False"; }
  static bool StringToBoolean(std::string_view sValue, bool fDefault);

  // One new instance per sub key, in the registry's order.
  std::vector<std::shared_ptr<CRegistryKey>> SubKeys() const;

private:
  const RegistryKeyObject& Held(std::string_view member) const;

  RegKey key_;
};

}  // namespace toolbase
