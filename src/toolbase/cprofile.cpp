/*
 * Gives a connection profile its column texts and sort order, its saved form in a property bag,
 * and its link to the registry. Value and Compare both read fields through FieldText, so a column
 * is sorted by the text it shows. WriteProperties leaves out fields at their defaults and
 * ReadProperties puts the same defaults back, so the two must change together. The password is
 * plain in the object and scrambled in the bag.
 */
#include "toolbase/cprofile.hpp"

#include <optional>
#include <string>

#include "runtime/ascii.hpp"
#include "runtime/com_error.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cprofiles.hpp"
#include "toolbase/mutility_password.hpp"
#include "toolbase/mutility_profiles.hpp"
#include "toolbase/mutility_text.hpp"
#include "toolbase/xml_property_bag.hpp"

namespace toolbase {

namespace {

// A profile saved without its port reads back with this value, so changing one of these defaults
// also changes profiles that were saved earlier.
constexpr std::string_view kDefaultPort = "6444";
constexpr std::string_view kDefaultConnectionTimeout = "60";
constexpr std::string_view kDefaultTimeout = "120";

std::string BooleanText(bool value) { return value ? "True" : "False"; }

// The text of the field the ordinal names; nothing for other ordinals.
std::optional<std::string> FieldText(const CProfile& profile, int32_t ord) {
  // The low byte is masked off before the field is chosen: 0x305 and 0x300, say, pick the same
  // one. A case label therefore needs a low byte of zero.
  switch (ord & ~0xFF) {
    case proProfileName: return profile.Name();
    case proUserName: return profile.uId();
    case proDataServerHost: return profile.RemoteHost();
    case proPort: return profile.RemotePort();
    case proCurrent: return BooleanText(profile.IsCurrent());
    case proConnect: return profile.ConnectionTimeout();
    case proSend: return profile.SendTimeout();
    case proReceive: return profile.ReceiveTimeout();
    case proAutoRotate: return BooleanText(profile.AutoRotate());
    default: return std::nullopt;
  }
}

std::string TextProperty(XMLPropertyBag& bag, std::string_view name, std::string_view sDefault) {
  return runtime::CStr(bag.ReadProperty(name, runtime::Variant(sDefault)));
}

}  // namespace

std::shared_ptr<CProfile> CProfile::Clone() const {
  auto copy = std::make_shared<CProfile>();
  // The arguments must follow the order of InitFields; the texts share one type, so a swapped pair
  // would still compile.
  copy->InitFields(isCurrent_, name_, remoteHost_, remotePort_, connectionTimeout_, sendTimeout_, receiveTimeout_,
                   uId_, pwd_, autoRotate_);
  return copy;
}

bool CProfile::IsRegistryOK() const {
  CProfiles profiles;
  // The registry is loaded afresh on each call, and only the name is looked for; differing fields
  // do not matter.
  profiles.LoadFromRegistry();
  return profiles.Exists(runtime::Variant(name_));
}

void CProfile::UpdateRegistryPWD(std::string_view sPwd) const {
  MUtility::AppProfiles()->SavePwdInRegistry(*this, sPwd);
}

// An ordinal without a field gives an empty text.
std::string CProfile::Value(int32_t ord) { return FieldText(*this, ord).value_or(std::string()); }

std::string CProfile::ValueList(int32_t ord, std::string_view sLstSeparator) {
  (void)ord;
  (void)sLstSeparator;
  return {};
}

int32_t CProfile::Compare(int32_t ord, const std::shared_ptr<ILVItemObject>& lviObj) {
  // The cast gives null both for a null lviObj and for an item of another class, so both raise the
  // type mismatch.
  const auto other = std::dynamic_pointer_cast<CProfile>(lviObj);
  if (!other) runtime::RaisePlatformError(runtime::errTypeMismatch, "Utilities.CProfile.Compare");
  const auto mine = FieldText(*this, ord);
  // Without a field for the ordinal, items count as equal. This also covers the dereference below:
  // both sides use the same ordinal, so the other text exists whenever this one does.
  if (!mine) return 0;
  // Ports and timeouts are handed over as texts, not as numbers.
  return MUtility::StringCompare(*mine, *FieldText(*other, ord), false);
}

void CProfile::WriteProperties(XMLPropertyBag& PropertyBag) {
  const auto differs = [](std::string_view value, std::string_view fallback) {
    return !runtime::EqualsIgnoreCase(value, fallback);
  };
  PropertyBag.WriteProperty("Name", name_);
  if (isCurrent_) PropertyBag.WriteProperty("IsCurrent", true);
  if (!remoteHost_.empty()) PropertyBag.WriteProperty("RemoteHost", remoteHost_);
  if (differs(remotePort_, kDefaultPort)) PropertyBag.WriteProperty("RemotePort", remotePort_);
  // "60" is left out and "90" is written; an empty text also differs from the default and is
  // written as empty.
  if (differs(connectionTimeout_, kDefaultConnectionTimeout)) {
    PropertyBag.WriteProperty("ConnectionTimeout", connectionTimeout_);
  }
  if (differs(sendTimeout_, kDefaultTimeout)) PropertyBag.WriteProperty("SendTimeout", sendTimeout_);
  if (differs(receiveTimeout_, kDefaultTimeout)) PropertyBag.WriteProperty("ReceiveTimeout", receiveTimeout_);
  if (!uId_.empty()) PropertyBag.WriteProperty("UID", uId_);
  if (!pwd_.empty()) {
    // StoredPassword may raise here, and by then the properties above are already in the bag.
    PropertyBag.WriteProperty("PWD", StoredPassword(pwd_, name_, "Utilities.CProfile.WriteProperties"));
  }
  if (!autoRotate_) PropertyBag.WriteProperty("AutoRotate", false);
}

void CProfile::ReadProperties(XMLPropertyBag& PropertyBag) {
  // Each field is assigned, from the bag or from its default, so nothing of an earlier state
  // survives in a reused object.
  name_ = TextProperty(PropertyBag, "Name", "");
  isCurrent_ = runtime::CBool(PropertyBag.ReadProperty("IsCurrent", false));
  remoteHost_ = TextProperty(PropertyBag, "RemoteHost", "");
  remotePort_ = TextProperty(PropertyBag, "RemotePort", kDefaultPort);
  connectionTimeout_ = TextProperty(PropertyBag, "ConnectionTimeout", kDefaultConnectionTimeout);
  sendTimeout_ = TextProperty(PropertyBag, "SendTimeout", kDefaultTimeout);
  receiveTimeout_ = TextProperty(PropertyBag, "ReceiveTimeout", kDefaultTimeout);
  uId_ = TextProperty(PropertyBag, "UID", "");
  pwd_ = TextProperty(PropertyBag, "PWD", "");
  // The default is true because WriteProperties stores this field only when it is false.
  autoRotate_ = runtime::CBool(PropertyBag.ReadProperty("AutoRotate", true));
  if (!pwd_.empty()) pwd_ = MUtility::DecryptUserPassword(pwd_);
}

void CProfile::InitFields(bool fIsCurrent, std::string_view sName, std::string_view sRemoteHost,
                          std::string_view sRemotePort, std::string_view sConnectionTimeout,
                          std::string_view sSendTimeout, std::string_view sReceiveTimeout, std::string_view suId,
                          std::string_view sPWD, bool fAutoRotate) {
  isCurrent_ = fIsCurrent;
  name_ = sName;
  remoteHost_ = sRemoteHost;
  remotePort_ = sRemotePort;
  connectionTimeout_ = sConnectionTimeout;
  sendTimeout_ = sSendTimeout;
  receiveTimeout_ = sReceiveTimeout;
  uId_ = suId;
  pwd_ = sPWD;
  autoRotate_ = fAutoRotate;
}

std::string CProfile::StoredPassword(std::string_view sPwd, std::string_view sProfileName, std::string_view sSource) {
  // Having no password is valid and stays empty; it must return before the check below, which
  // takes an empty result as a failure.
  if (sPwd.empty()) return {};
  std::string scrambled = MUtility::EncryptUserPassword(sPwd);
  // An empty result for a non-empty password means it could not be scrambled, for instance because
  // it holds a character outside codes 32 to 126.
  if (!scrambled.empty()) return scrambled;
  // Stored empty, the password would be lost without a word.
  runtime::RaisePlatformError(runtime::errInvalidProcedureCall, std::string(sSource),
                              "The password of the profile \"" + std::string(sProfileName) +
                                  "\" cannot be stored: only printable ASCII characters (codes 32 to 126) can be "
                                  "scrambled");
}

}  // namespace toolbase
