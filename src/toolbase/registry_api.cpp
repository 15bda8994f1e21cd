/*
 * Reads one registry value and turns its stored text into a Variant of the requested type.
 * GetRegValue has the path built and the key opened, then reads the text and converts it by type.
 * The helpers report an unknown root, a missing item or a store failure alike as an empty
 * optional, which GetRegValue answers with the caller's default.
 */
#include "toolbase/registry_api.hpp"

#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/registry.hpp"

namespace toolbase::RegistryAPI {

namespace {

constexpr size_t kTextBuffer = 1024;
// Inclusive, unlike the text limit above: 4096 bytes are still returned, 4097 give the default.
constexpr size_t kBinaryBuffer = 4096;

std::optional<std::string> RootPath(int32_t hKey) {
  if (hKey == HKEY_CURRENT_USER) return "\\HKEY_CURRENT_USER";
  if (hKey == HKEY_LOCAL_MACHINE) return "\\HKEY_LOCAL_MACHINE";
  return std::nullopt;
}

std::optional<std::string> KeyPath(int32_t hKey, std::string_view sSubKey) {
  std::optional<std::string> path = RootPath(hKey);
  if (!path) return std::nullopt;
  while (sSubKey.ends_with('\\')) sSubKey.remove_suffix(1);
  // A sub-key that is empty, or made of backslashes alone, names the root itself, so no separator
  // is added.
  if (!sSubKey.empty()) path->append("\\").append(sSubKey);
  return path;
}

// The stored text of the value; nothing when the key or value is missing or
// the store fails.
struct Opened {
  std::shared_ptr<runtime::RegistryStore> store;
  // Declared after the store, so it is destroyed first, while the store is still held.
  runtime::RegistryKey key;
};

std::optional<Opened> OpenForReading(int32_t hKey, std::string_view sSubKey) {
  try {
    const std::optional<std::string> path = KeyPath(hKey, sSubKey);
    if (!path) return std::nullopt;
    auto store = runtime::RegistryStore::Current();
    std::optional<runtime::RegistryKey> key = store->OpenKey(*path);
    if (!key) return std::nullopt;
    return Opened{std::move(store), std::move(*key)};
  } catch (const std::exception&) {
    return std::nullopt;  // a path the store refuses, or a store that fails: unreadable
  }
}

std::optional<std::string> ReadText(Opened& opened, std::string_view sValueName) {
  try {
    return opened.store->FindValue(opened.key, sValueName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Accepts decimal digits with at most one leading minus. Parsing into an unsigned type makes
// from_chars refuse a second minus, and it skips no blanks.
std::optional<int32_t> DecimalDword(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // Parsing stops at the first non-digit, so "42x" leaves end short of the text's end and is
  // refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A double word read into a Long: 0 to 4294967295, or its negative form.
  if (negative) {
    if (magnitude > 0x80000000ull) return std::nullopt;
    // Widened before the negation because 2147483648 does not fit an int32_t, while its negative
    // does.
    return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  }
  if (magnitude > 0xFFFFFFFFull) return std::nullopt;
  // Keeps the 32 bits and reads them as signed: 4294967295 becomes -1 and 2147483648 becomes
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
}

}  // namespace

runtime::Variant GetRegValue(int32_t hKey, std::string_view sSubKey, std::string_view sValueName, int16_t iType,
                             const runtime::Variant& vDefault) {
  std::optional<Opened> opened = OpenForReading(hKey, sSubKey);
  if (!opened) return vDefault;
  switch (iType) {
    case REG_SZ: {
      const std::optional<std::string> text = ReadText(*opened, sValueName);
      // The buffer holds 1023 bytes and the terminating zero.
      if (!text || text->empty() || text->size() >= kTextBuffer) return vDefault;
      return runtime::Variant(*text);
    }
    case REG_BINARY: {
      const std::optional<std::string> bytes = ReadText(*opened, sValueName);
      // An empty value passes here and gives an empty array, whereas REG_SZ answers it with the
      // default.
      if (!bytes || bytes->size() > kBinaryBuffer) return vDefault;
      std::vector<runtime::Variant> items;
      items.reserve(bytes->size());
      // The cast makes a byte such as 0xFF the number 255 even where char is signed.
      for (const char byte : *bytes) items.emplace_back(static_cast<uint8_t>(byte));
      return runtime::Variant(runtime::VariantArray::Of(std::move(items)));
    }
    case REG_DWORD: {
      const std::optional<std::string> text = ReadText(*opened, sValueName);
      if (!text) return vDefault;
      const std::optional<int32_t> number = DecimalDword(*text);
      return number ? runtime::Variant(*number) : vDefault;
    }
    default:
      throw runtime::ComError(kUnsupportedValueType, "RegistryAPI.GetRegValue", "Unsupported value type");
  }
}

}  // namespace toolbase::RegistryAPI
