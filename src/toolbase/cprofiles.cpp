/*
 * Keeps connection profiles in memory, ordered and keyed by name, and moves them to and from the
 * registry and XML. Loading and reading XML both clear the collection and then pass each profile
 * through Add, so the first of two equal names wins. The methods that save whole profiles go
 * through WriteProfile inside one store transaction, because it deletes a key before rebuilding
 * it. The two flags have setters that write to the registry at once and InitFlags, which does not.
 * A small adapter class shows the same collection as list-view rows.
 */
#include "toolbase/cprofiles.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/object.hpp"
#include "runtime/registry.hpp"
#include "runtime/text.hpp"
#include "toolbase/cregistry_key.hpp"
#include "toolbase/internal/keyed_item.hpp"
#include "toolbase/internal/saved_items.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_password.hpp"
#include "toolbase/mutility_registry.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

namespace {

// Client programs find files relative to the program folder, so a new
// collection moves the process there and leaves it there. The native
// profile updater that used to run next is not part of this system.
void EnterProgramFolder() {
  // An empty install path means no folder is known, and the current directory stays as it is.
  if (MUtility::AppInstallPath().empty()) return;
  std::error_code ec;
  // The overload with an error code does not throw, so a missing folder leaves the directory
  // unchanged and the constructor still succeeds.
  std::filesystem::current_path(MUtility::AppInstallPath("program"), ec);
}

// Runs `changes` as one transaction of the registry store.
void InOneTransaction(const std::function<void()>& changes) { runtime::RegistryStore::Current()->Batch(changes); }

// The row-source view of a collection.
class ProfileRows : public ILVItemCollection {
public:
  // The view shares ownership of the collection, so changes made through either one show in the
  // other.
  explicit ProfileRows(std::shared_ptr<CProfiles> profiles) : profiles_(std::move(profiles)) {}

  std::shared_ptr<ILVItemCollection> Create() override { return AsLVItemCollection(profiles_->Clone(false)); }
  void Add(std::shared_ptr<ILVItemObject>& lviObj) override {
    constexpr const char* kSource = "Utilities.CProfiles.Add";
    // Nothing must be caught before the cast: a cast of nothing also gives nothing and would be
    // reported as a type mismatch (13) instead of 91.
    runtime::Deref(lviObj, kSource);
    const auto profile = std::dynamic_pointer_cast<CProfile>(lviObj);
    if (!profile) runtime::RaisePlatformError(runtime::errTypeMismatch, kSource);
    profiles_->Add(profile);
  }
  void Delete(const runtime::Variant& v) override { profiles_->Remove(v); }
  int32_t Count() override { return profiles_->Count(); }
  std::shared_ptr<ILVItemObject> Item(const runtime::Variant& v) override { return profiles_->Item(v); }

private:
  std::shared_ptr<CProfiles> profiles_;
};

}  // namespace

std::shared_ptr<ILVItemCollection> AsLVItemCollection(std::shared_ptr<CProfiles> profiles) {
  runtime::Deref(profiles, "Utilities.CProfiles.AsLVItemCollection");
  return std::make_shared<ProfileRows>(std::move(profiles));
}

// The current directory belongs to the whole process, so Clone, and Create in the row view, have
// this effect too.
CProfiles::CProfiles() { EnterProgramFolder(); }

// The member changes before the save, so it keeps the new value even if the save raises.
void CProfiles::UseCurrentProfile(bool value) {
  useCurrentProfile_ = value;
  MUtility::ProfilesRootKey()->SaveBoolean("UseCurrentProfile", value);
}

void CProfiles::UseStoredPassword(bool value) {
  useStoredPassword_ = value;
  MUtility::ProfilesRootKey()->SaveBoolean("UseStoredPassword", value);
}

std::shared_ptr<CProfile> CProfiles::Item(const runtime::Variant& v) const { return ItemOf(profiles_, v); }

// The key is the name at the time of adding. Nothing here changes it when the profile is renamed
// later.
void CProfiles::Add(const std::shared_ptr<CProfile>& pfl) {
  const CProfile& profile = runtime::Deref(pfl, "Utilities.CProfiles.Add");
  if (profiles_.Exists(profile.Name())) return;
  profiles_.Add(pfl, profile.Name());
}

void CProfiles::Remove(const runtime::Variant& v) {
  // A string is taken as a name even when it looks like a number, so "2" removes the profile named
  // 2, while the number 2 removes the second one.
  if (v.Type() == runtime::vbString) {
    profiles_.Delete(runtime::CStr(v));
    return;
  }
  profiles_.Delete(runtime::CLng(v));
}

void CProfiles::LoadFromRegistry() {
  Clear();
  const auto root = MUtility::ProfilesRootKey();
  // The setters write the values just read straight back, so loading from an empty store creates
  // both flags as "False". The selection is not touched by loading.
  UseCurrentProfile(root->LoadBoolean("UseCurrentProfile", false));
  UseStoredPassword(root->LoadBoolean("UseStoredPassword", false));
  for (const auto& key : root->SubKeys()) {
    auto profile = std::make_shared<CProfile>();
    profile->Name(key->Name());
    profile->IsCurrent(key->LoadBoolean("IsCurrent", false));
    profile->RemoteHost(key->LoadString("RemoteHost", ""));
    profile->RemotePort(key->LoadString("RemotePort", ""));
    // A missing time-out loads as an empty text and replaces the new profile's "60" or "120".
    profile->ConnectionTimeout(key->LoadString("ConnectionTimeout", ""));
    profile->SendTimeout(key->LoadString("SendTimeout", ""));
    profile->ReceiveTimeout(key->LoadString("ReceiveTimeout", ""));
    profile->uId(key->LoadString("UID", ""));
    profile->AutoRotate(key->LoadBoolean("AutoRotate", true));
    const std::string scrambled = key->LoadString("PWD", "");
    // An empty stored text stands for an empty password and is not passed to the scrambler.
    profile->PWD(scrambled.empty() ? std::string() : MUtility::DecryptUserPassword(scrambled));
    Add(profile);
  }
}

void CProfiles::SaveInRegistry() {
  InOneTransaction([&] {
    const auto root = MUtility::ProfilesRootKey();
    // Removing all keys first drops stored profiles that are no longer in the collection. It
    // relies on the transaction: if a later profile's password is refused, the error leaves the
    // batch and the removal is undone with the rest.
    root->RemoveAllSubKeys();
    root->SaveBoolean("UseCurrentProfile", useCurrentProfile_);
    root->SaveBoolean("UseStoredPassword", useStoredPassword_);
    for (const auto& profile : profiles_) WriteProfile(*profile);
  });
}

void CProfiles::SavePwdInRegistry(const CProfile& pfl, std::string_view NewPwd) {
  // Scrambling comes before the registry is opened, so a refused password raises while the old one
  // is still stored.
  const std::string stored = CProfile::StoredPassword(NewPwd, pfl.Name(), "Utilities.CProfiles.SavePwdInRegistry");
  MUtility::GetSubKey(MUtility::ProfilesRootKey(), pfl.Name())->SaveString("PWD", stored);
}

void CProfiles::SaveProfileInRegistry(const CProfile& pfl) {
  InOneTransaction([&] { WriteProfile(pfl); });
}

void CProfiles::WriteProfile(const CProfile& pfl) {
  // The password is checked before the key is removed, so a refusal comes before this profile's
  // stored values are touched.
  const std::string password =
      CProfile::StoredPassword(pfl.PWD(), pfl.Name(), "Utilities.CProfiles.SaveProfileInRegistry");
  const auto root = MUtility::ProfilesRootKey();
  // Starting from a fresh key removes values that are not rewritten below and gives the values the
  // order of these calls.
  root->RemoveSubKey(pfl.Name());
  const auto key = MUtility::GetSubKey(root, pfl.Name());
  key->SaveBoolean("IsCurrent", pfl.IsCurrent());
  key->SaveString("RemoteHost", pfl.RemoteHost());
  key->SaveString("RemotePort", pfl.RemotePort());
  key->SaveString("ConnectionTimeout", pfl.ConnectionTimeout());
  key->SaveString("SendTimeout", pfl.SendTimeout());
  key->SaveString("ReceiveTimeout", pfl.ReceiveTimeout());
  key->SaveString("UID", pfl.uId());
  key->SaveBoolean("AutoRotate", pfl.AutoRotate());
  key->SaveString("PWD", password);
}

void CProfiles::DeleteProfile(const CProfile& pfl) { MUtility::ProfilesRootKey()->RemoveSubKey(pfl.Name()); }

std::shared_ptr<CProfile> CProfiles::CurrentProfile() {
  int32_t position = 0;
  for (const auto& profile : profiles_) {
    ++position;
    if (!profile->IsCurrent()) continue;
    // The position is 1-based, as Item expects it. When no profile is current, the earlier
    // selection stays.
    selectedProfile_ = position;
    return profile;
  }
  return nullptr;
}

std::shared_ptr<CProfiles> CProfiles::Clone(bool fCopyObjects) const {
  auto copy = std::make_shared<CProfiles>();
  // The setters would write the flags to the registry; a copy must not do that.
  copy->InitFlags(useCurrentProfile_, useStoredPassword_, selectedProfile_);
  if (!fCopyObjects) return copy;
  for (const auto& profile : profiles_) copy->Add(profile->Clone());
  return copy;
}

std::string CProfiles::XML() {
  XMLPropertyBag bag;
  bag.SaveState(*this);
  return runtime::Trim(bag.Contents());
}

void CProfiles::XML(std::string_view sXML) {
  // An empty text returns before RestoreState, which would clear the collection through
  // ReadProperties.
  if (sXML.empty()) return;
  XMLPropertyBag bag;
  bag.Contents(sXML);
  bag.RestoreState(*this);
}

void CProfiles::WriteProperties(XMLPropertyBag& PropertyBag) {
  PropertyBag.WriteProperty("Item_Count", Count());
  int32_t i = 0;
  for (const auto& profile : profiles_) PropertyBag.WriteProperty("Item_" + std::to_string(++i), profile);
}

// Only the profiles the document holds are read, however large its count.
void CProfiles::ReadProperties(XMLPropertyBag& PropertyBag) {
  // Clearing comes before the count is converted, so a count that is no number raises and leaves
  // the collection empty.
  Clear();
  const int32_t count = runtime::CLng(PropertyBag.ReadProperty("Item_Count", int32_t{0}));
  for (const int32_t i : SavedItems(PropertyBag.CurrentElement(), "CProfile", count)) {
    auto profile = std::make_shared<CProfile>();
    PropertyBag.ReadProperty(std::string(kSavedItemPrefix) + std::to_string(i), profile);
    Add(profile);
  }
}

void CProfiles::InitFlags(bool fUseCurrentProfile, bool fUseStoredPassword, int32_t iSelectedProfile) noexcept {
  useCurrentProfile_ = fUseCurrentProfile;
  useStoredPassword_ = fUseStoredPassword;
  selectedProfile_ = iSelectedProfile;
}

}  // namespace toolbase
