/*
 * Reads and writes typed values under one registry key, with text as the stored form. The static
 * functions work on a RegKey, an optional pair of store and handle, and the instance members apply
 * them to key_. The save members convert to text and meet in SaveString, while the load members
 * meet in LoadValueString, which turns a missing value or a store error into a default. Sub keys
 * come back as new instances that share the store pointer.
 */
#include "toolbase/cregistry_key.hpp"

#include <cstdlib>
#include <string>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/regional.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cstring.hpp"
#include "toolbase/clocale_info.hpp"
#include "toolbase/mutility_locale.hpp"

namespace toolbase {

namespace {

// Serves both as the limit for splitting and as the size of a piece, and LoadCString compares
// stored lengths with it. Changing it affects texts already stored: with 2000, a text saved in
// pieces with length 1500 would be looked up under its plain name, where SaveCString left nothing.
constexpr int32_t kPieceSize = 1000;

std::string IndexedValueName(std::string_view sName, int32_t i) {
  return std::string(sName) + "[" + std::to_string(i) + "]";
}

// An error from the store passes through here, unlike in LoadValueString.
bool ValueExists(const RegistryKeyObject& key, std::string_view sName) {
  return key.Store->FindValue(key.Handle, sName).has_value();
}

}  // namespace

// The reference points into key_, so it holds only until Load or Key replaces the key.
const RegistryKeyObject& CRegistryKey::Held(std::string_view member) const {
  if (!key_) runtime::RaisePlatformError(runtime::errObjectNotSet, "Utilities.CRegistryKey." + std::string(member));
  return *key_;
}

std::string CRegistryKey::Name() const { return key_ ? key_->Handle.Name() : std::string(); }

bool CRegistryKey::Load(std::string_view sKey) {
  key_ = LoadRegKey(sKey);
  return IsSet();
}

std::shared_ptr<CRegistryKey> CRegistryKey::SubKey(std::string_view sKey) const {
  // An unset instance needs no check of its own, as LoadRegSubKey answers none for it.
  RegKey sub = LoadRegSubKey(key_, sKey);
  if (!sub) return nullptr;
  auto result = std::make_shared<CRegistryKey>();
  result->Key(std::move(sub));
  return result;
}

void CRegistryKey::RemoveSubKey(std::string_view sKey) { RemoveRegSubKey(key_, sKey); }

void CRegistryKey::RemoveAllSubKeys() {
  // SubKeys makes the same check, but doing it here puts this member's name into the error.
  Held("RemoveAllSubKeys");
  // SubKeys returns a finished list, so removing keys does not disturb the loop. The names come
  // from the registry itself and therefore pass the exact comparison in LoadRegSubKey.
  for (const auto& sub : SubKeys()) RemoveSubKey(sub->Name());
}

std::shared_ptr<CRegistryKey> CRegistryKey::CreateSubKey(std::string_view sKey) {
  Held("CreateSubKey");
  RegKey sub = CreateRegSubKey(key_, sKey);
  if (!sub) return nullptr;
  auto result = std::make_shared<CRegistryKey>();
  result->Key(std::move(sub));
  return result;
}

void CRegistryKey::SaveString(std::string_view sName, std::string_view sValue) {
  const RegistryKeyObject& key = Held("SaveString");
  // Removed first, so the value takes the letter case of this save.
  key.Store->Batch([&] {
    key.Store->RemoveValue(key.Handle, sName);
    key.Store->SetValue(key.Handle, sName, sValue);
  });
}

void CRegistryKey::SaveLong(std::string_view sName, int32_t iValue) { SaveString(sName, LongToString(iValue)); }

void CRegistryKey::SaveSingle(std::string_view sName, float rValue) { SaveString(sName, SingleToString(rValue)); }

void CRegistryKey::SaveBoolean(std::string_view sName, bool fValue) { SaveString(sName, BooleanToString(fValue)); }

void CRegistryKey::SaveCString(std::string_view sName, const CString& sValue) {
  const int32_t length = sValue.Length();
  // Comes before Held, so an empty text raises nothing even on an unset instance.
  if (length <= 0) return;
  const RegistryKeyObject& key = Held("SaveCString");
  const std::string_view text = sValue.View();
  // SaveString opens a batch of its own inside this one, so Batch has to allow nesting.
  key.Store->Batch([&] {
    // Both stored forms are cleared, since the new text may need the other one. A leftover length
    // under [0] would make LoadCString read pieces instead of a new short text, and leftover
    // pieces would be appended to a shorter long one.
    RemoveValue(sName);
    RemoveValue(IndexedValueName(sName, 0));
    // Ends at the first missing index. The index moves on even when RemoveValue ignores a failure,
    // so a value that stays cannot hold up the loop.
    for (int32_t i = 1; ValueExists(key, IndexedValueName(sName, i)); ++i) RemoveValue(IndexedValueName(sName, i));
    if (length < kPieceSize) {
      SaveString(sName, text);
      return;
    }
    SaveLong(IndexedValueName(sName, 0), length);
    // Rounds up: 2500 bytes give 3499 / 1000 = 3 pieces, 2000 bytes give 2999 / 1000 = 2.
    const int32_t pieces = (length + kPieceSize - 1) / kPieceSize;
    for (int32_t i = 1; i <= pieces; ++i) {
      // Piece 3 of 2500 bytes starts at 2000, and substr cuts it to the 500 that are left.
      SaveString(IndexedValueName(sName, i), text.substr(static_cast<size_t>(i - 1) * kPieceSize, kPieceSize));
    }
  });
}

void CRegistryKey::RemoveValue(std::string_view sName) {
  if (!key_) return;
  try {
    key_->Store->RemoveValue(key_->Handle, sName);
  } catch (const runtime::ComError&) {
    // A value that cannot be removed is left, as a missing one is.
  }
}

std::string CRegistryKey::LoadString(std::string_view sName, std::string_view sDefault) const {
  return LoadValueString(sName, sDefault);
}

int32_t CRegistryKey::LoadLong(std::string_view sName, int32_t iDefault) const {
  // The value is read with an empty default, so a missing value and an empty one both lead to
  // iDefault.
  return StringToLong(LoadValueString(sName), iDefault);
}

float CRegistryKey::LoadSingle(std::string_view sName, float rDefault) const {
  return StringToSingle(LoadValueString(sName), rDefault);
}

bool CRegistryKey::LoadBoolean(std::string_view sName, bool fDefault) const {
  return StringToBoolean(LoadValueString(sName), fDefault);
}

std::shared_ptr<CString> CRegistryKey::LoadCString(std::string_view sName, std::string_view sDefault) const {
  auto result = std::make_shared<CString>();
  // A missing or unreadable length counts as 0 and leads to the plain value. sDefault applies to
  // that form alone.
  const int32_t length = LoadLong(IndexedValueName(sName, 0), 0);
  if (length < kPieceSize) {
    result->Value(LoadValueString(sName, sDefault));
    return result;
  }
  // The stored length is not trusted for the buffer: a damaged one would ask
  // for gigabytes. The text grows with the pieces that are there.
  std::string text;
  for (int32_t i = 1;; ++i) {
    const std::string piece = LoadValueString(IndexedValueName(sName, i));
    // SaveCString writes no empty piece, so an empty result means that the pieces have ended.
    if (piece.empty()) break;
    text += piece;
  }
  result->Value(text);
  return result;
}

RegKey CRegistryKey::LoadRegKey(std::string_view sKey) {
  try {
    auto store = runtime::RegistryStore::Current();
    auto key = store->OpenKey(sKey);
    // Compared after opening, because finding a key does not prove that its reported path has the
    // requested spelling.
    if (!key || key->FullPath() != sKey) return std::nullopt;
    return RegistryKeyObject{std::move(store), std::move(*key)};
  } catch (const runtime::ComError&) {
    return std::nullopt;
  }
}

RegKey CRegistryKey::LoadRegSubKey(const RegKey& Key, std::string_view sKey) {
  if (!Key) return std::nullopt;
  try {
    auto sub = Key->Store->FindSubKey(Key->Handle, sKey);
    if (!sub || sub->Name() != sKey) return std::nullopt;
    return RegistryKeyObject{Key->Store, std::move(*sub)};
  } catch (const runtime::ComError&) {
    return std::nullopt;
  }
}

void CRegistryKey::RemoveRegSubKey(const RegKey& Key, std::string_view sKey) {
  // The lookup keeps a name that differs in case from removing a key, and it also covers an unset
  // Key, so the store is reached only through a key that exists. Errors of the removal itself go
  // to the caller.
  const RegKey sub = LoadRegSubKey(Key, sKey);
  if (!sub) return;
  Key->Store->RemoveSubKey(Key->Handle, sKey);
}

RegKey CRegistryKey::CreateRegSubKey(const RegKey& Key, std::string_view sKey) {
  if (!Key) runtime::RaisePlatformError(runtime::errObjectNotSet, "Utilities.CRegistryKey.CreateRegSubKey");
  Key->Store->AddSubKey(Key->Handle, sKey);
  // The key is looked up again by its exact name, so the result can be none although AddSubKey
  // raised nothing.
  return LoadRegSubKey(Key, sKey);
}

std::string CRegistryKey::LoadValueString(std::string_view sName, std::string_view sDefault) const {
  if (!key_) return std::string(sDefault);
  try {
    auto value = key_->Store->FindValue(key_->Handle, sName);
    // A value stored as empty text is returned as such; sDefault stands in only for a missing one.
    return value ? std::move(*value) : std::string(sDefault);
  } catch (const runtime::ComError&) {
    return std::string(sDefault);
  }
}

std::string CRegistryKey::LongToString(int32_t iValue) {
  // Widened before the sign is dropped, because 2147483648, the positive form of the lowest
  // int32_t, does not fit in 32 bits.
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(iValue)));
  return iValue < 0 ? runtime::Regional().NegativeSign + digits : digits;
}

int32_t CRegistryKey::StringToLong(std::string_view sValue, int32_t iDefault) {
  if (sValue.empty()) return iDefault;
  try {
    return runtime::CLng(runtime::Variant(sValue));
  } catch (const runtime::ComError&) {
    return iDefault;
  }
}

std::string CRegistryKey::SingleToString(float rValue) {
  // Widening a float to double is exact. StringToSingle reads the text back through the same
  // locale object, so the two must keep using one number form.
  return MUtility::LocaleInfo()->FloatToString(static_cast<double>(rValue));
}

float CRegistryKey::StringToSingle(std::string_view sValue, float rDefault) {
  if (sValue.empty()) return rDefault;
  try {
    return runtime::CSng(runtime::Variant(MUtility::LocaleInfo()->StringToFloat(sValue)));
  } catch (const runtime::ComError&) {
    return rDefault;
  }
}

bool CRegistryKey::StringToBoolean(std::string_view sValue, bool fDefault) {
  if (sValue.empty()) return fDefault;
  try {
    return runtime::CBool(runtime::Variant(sValue));
  } catch (const runtime::ComError&) {
    return fDefault;
  }
}

std::vector<std::shared_ptr<CRegistryKey>> CRegistryKey::SubKeys() const {
  const RegistryKeyObject& key = Held("SubKeys");
  std::vector<std::shared_ptr<CRegistryKey>> result;
  for (runtime::RegistryKey& sub : key.Store->SubKeys(key.Handle)) {
    auto item = std::make_shared<CRegistryKey>();
    // Each item holds its own share of the store and stays usable after this instance is cleared.
    // The handles come straight from the registry's listing, so no name is compared here.
    item->Key(RegistryKeyObject{key.Store, std::move(sub)});
    result.push_back(std::move(item));
  }
  return result;
}

}  // namespace toolbase
