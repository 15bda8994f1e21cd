/*
 * Moves the mail settings between the object's fields and one registry sub key. Both LoadData and
 * SaveData go through RootKey, which insists that the product root exists, and then OptionsKey,
 * which opens or creates the sub key below it. Setters, Clone and ResetToDefaults touch only
 * memory, so nothing is stored until SaveData runs.
 */
#include "toolbase/cemail_options.hpp"

#include <string>

#include "runtime/registry.hpp"
#include "runtime/variant.hpp"
#include "toolbase/cregistry_key.hpp"
#include "toolbase/mutility_errors.hpp"
#include "toolbase/mutility_identity.hpp"
#include "toolbase/mutility_registry.hpp"

namespace toolbase {

namespace {

// The project and module of this class's errors, as they have always been
// spelt ("Utility", not the library's "Utilities").
constexpr std::string_view kProject = "Utility";
constexpr std::string_view kModule = "CEMailOptions";
constexpr std::string_view kSubKey = "EMailOptions";

// These value names are the stored format, which other readers share. If one is changed, settings
// already saved under the old name load as defaults.
constexpr std::string_view kMaxEmailSize = "Max Email Size";
constexpr std::string_view kSMTPServer = "SMTP Server";
constexpr std::string_view kSMTPPort = "SMTP Port Number";
constexpr std::string_view kReplyEmailAddress = "Reply Email Address";
constexpr std::string_view kEmailAuthentication = "Email Authentication";
constexpr std::string_view kEmailAccountName = "Email Account Name";
constexpr std::string_view kEmailPassword = "Email Password";

// The product root; unlike the key tree's, nothing is created here.
std::shared_ptr<CRegistryKey> RootKey() {
  auto root = std::make_shared<CRegistryKey>();
  if (root->Load(MUtility::kUserRootKey)) return root;
  MUtility::RaiseGlobalError(gblInitializationError, kProject, kModule, "RootKey",
                             {MUtility::ProductName() + " is not installed properly"});
}

std::shared_ptr<CRegistryKey> OptionsKey() { return MUtility::GetSubKey(RootKey(), kSubKey, kProject, kModule); }

}  // namespace

void CEMailOptions::EmailAuthentication(std::string_view value) {
  // The conversion finishes before the assignment, so a text that raises leaves the old flag in
  // place.
  emailAuthentication_ = runtime::CBool(runtime::Variant(value));
}

std::shared_ptr<CEMailOptions> CEMailOptions::Clone() const {
  auto copy = std::make_shared<CEMailOptions>();
  copy->MaxEmailSize(maxEmailSize_);
  copy->SMTPServer(smtpServer_);
  copy->SMTPPort(smtpPort_);
  copy->ReplyEmailAddress(replyEmailAddress_);
  // The setter takes text, so the flag travels as "True" or "False" and is converted back.
  copy->EmailAuthentication(EmailAuthentication());
  copy->EmailAccountName(emailAccountName_);
  copy->EmailPassword(emailPassword_);
  return copy;
}

void CEMailOptions::ResetToDefaults() {
  // LoadData repeats these defaults for missing values; the two lists must agree, or a reset and a
  // first load would differ.
  maxEmailSize_ = "2000";
  smtpServer_.clear();
  smtpPort_ = "25";
  replyEmailAddress_.clear();
  emailAuthentication_ = false;
  emailAccountName_.clear();
  emailPassword_.clear();
}

void CEMailOptions::LoadData() {
  // The key is fetched before any field is assigned, so a missing product root leaves the object
  // as it was.
  const auto key = OptionsKey();
  maxEmailSize_ = key->LoadString(kMaxEmailSize, "2000");
  smtpServer_ = key->LoadString(kSMTPServer, "");
  smtpPort_ = key->LoadString(kSMTPPort, "25");
  replyEmailAddress_ = key->LoadString(kReplyEmailAddress, "");
  emailAuthentication_ = key->LoadBoolean(kEmailAuthentication, false);
  emailAccountName_ = key->LoadString(kEmailAccountName, "");
  emailPassword_ = key->LoadString(kEmailPassword, "");
}

void CEMailOptions::SaveData() {
  runtime::RegistryStore::Current()->Batch([&] {
    // Removing the whole sub key first drops values under any other name; OptionsKey then creates
    // it afresh. Outside the batch, a failure between the two steps would lose the old settings.
    RootKey()->RemoveSubKey(kSubKey);
    const auto key = OptionsKey();
    key->SaveString(kMaxEmailSize, maxEmailSize_);
    key->SaveString(kSMTPServer, smtpServer_);
    key->SaveString(kSMTPPort, smtpPort_);
    key->SaveString(kReplyEmailAddress, replyEmailAddress_);
    key->SaveBoolean(kEmailAuthentication, emailAuthentication_);
    key->SaveString(kEmailAccountName, emailAccountName_);
    key->SaveString(kEmailPassword, emailPassword_);
  });
}

}  // namespace toolbase
