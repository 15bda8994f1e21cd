// A user's data-server connection profiles: a collection of CProfile keyed by
// name (without regard to letter case, in the order of addition), with their
// store in the registry below the product's "Profiles" key, an XML form, two
// flags of the client application and the position of the selected profile.
//
//   auto& profiles = GUtility.AppProfiles();
//   profiles->LoadFromRegistry();
//   if (auto current = profiles->CurrentProfile()) Connect(*current);
//
// Registry layout: the flags "UseCurrentProfile" and "UseStoredPassword" on
// the "Profiles" key; one sub key per profile, named by the profile, holding
// "IsCurrent", "RemoteHost", "RemotePort", "ConnectionTimeout", "SendTimeout",
// "ReceiveTimeout", "UID", "AutoRotate" and "PWD" (scrambled) as text.
// Nothing is loaded or saved on its own, but the flags' setters save the flag
// at once. Each save replaces what it rewrites in one store transaction, so a
// failure or a killed process leaves the stored profiles as they were.
//
// XML form: "Item_Count" and the profiles as nested objects "Item_1",
// "Item_2", ...; the flags and the selection are not part of it. List views
// take the collection through AsLVItemCollection.
//
// Creating a collection moves the process's current directory to the install
// folder's "program" folder, when there is one, and leaves it there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/keyed_collection.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cprofile.hpp"
#include "toolbase/ilvitem_collection.hpp"
#include "toolbase/ilvitem_object.hpp"
#include "toolbase/ixml_property_bag.hpp"

namespace toolbase {

class CProfiles : public IXMLPropertyBag {
public:
  using Items = runtime::KeyedCollection<std::shared_ptr<CProfile>>;

  CProfiles();

  int32_t SelectedProfile() const noexcept { return selectedProfile_; }
  void SelectedProfile(int32_t value) noexcept { selectedProfile_ = value; }
  bool UseCurrentProfile() const noexcept { return useCurrentProfile_; }
  // Saves the flag at once.
  void UseCurrentProfile(bool value);
  bool UseStoredPassword() const noexcept { return useStoredPassword_; }
  // Saves the flag at once.
  void UseStoredPassword(bool value);

  int32_t Count() const { return profiles_.Count(); }
  bool Exists(const runtime::Variant& v) const { return Item(v) != nullptr; }
  // By name or 1-based position; nothing on any failure.
  std::shared_ptr<CProfile> Item(const runtime::Variant& v) const;
  Items::const_iterator begin() const { return profiles_.begin(); }
  Items::const_iterator end() const { return profiles_.end(); }

  // Nothing happens when a profile of that name is present; none raises 91.
  void Add(const std::shared_ptr<CProfile>& pfl);
  // From the collection only; a missing one raises the collection's error.
  void Remove(const runtime::Variant& v);
  void Clear() { profiles_.Clear(); }

  void LoadFromRegistry();
  void SaveInRegistry();
  void SavePwdInRegistry(const CProfile& pfl, std::string_view NewPwd);
  void SaveProfileInRegistry(const CProfile& pfl);
  // From the registry only.
  void DeleteProfile(const CProfile& pfl);

  // The first current profile; SelectedProfile becomes its position.
  std::shared_ptr<CProfile> CurrentProfile();
  std::shared_ptr<CProfiles> Clone(bool fCopyObjects) const;

  std::string XML();
  // An empty text changes nothing.
  void XML(std::string_view sXML);

  std::string TypeName() const override { return "CProfiles"; }
  void WriteProperties(XMLPropertyBag& PropertyBag) override;
  void ReadProperties(XMLPropertyBag& PropertyBag) override;

  // Library-internal: the flags and the selection, without saving.
  void InitFlags(bool fUseCurrentProfile, bool fUseStoredPassword, int32_t iSelectedProfile) noexcept;

private:
  void WriteProfile(const CProfile& pfl);

  bool useCurrentProfile_ = false;
  bool useStoredPassword_ = false;
  int32_t selectedProfile_ = 0;
  Items profiles_;
};

// The collection as a source of list-view rows, sharing it: rows are its
// profiles; Create gives a new empty collection with the same flags and
// selection (Clone(false)); Add takes a CProfile (another row raises 13,
// nothing 91); Delete is Remove. A view of its own because the collection's
// Item answers a CProfile where the row source's answers a row.
std::shared_ptr<ILVItemCollection> AsLVItemCollection(std::shared_ptr<CProfiles> profiles);

}  // namespace toolbase
