/*
 * Composes one mail message in memory and hands it to the SMTP control obtained from the hidden
 * host. Recipients and attachments gather in two collections, keyed by address and by path. Send
 * reads the registry settings, checks the message, copies it field by field into the control and
 * then starts the control. Each bool method runs its body inside Guarded, so an exception there
 * becomes a critical log line and the answer False.
 */
#include "postwire/cemail_client.hpp"

#include <new>
#include <vector>

#include "postwire/memail_client.hpp"
#include "postwire/registry_api.hpp"
#include "runtime/text.hpp"
#include "runtime/ui.hpp"
#include "runtime/variant.hpp"
#include "toolbase/mutility_password.hpp"

namespace postwire {

namespace {

constexpr std::string_view kClass = "CEmailClient";
constexpr std::string_view kMailClientKey = "Software\\Clients\\Mail";
constexpr std::string_view kOptionsKey = "SOFTWARE\\Velquor\\Nerimo\\EmailOptions\\";

void LogCritical(const std::string& text) { MEmailClient::WriteMailLog(text, toolbase::elogSeverityCritical); }

std::string SourceSuffix(std::string_view member) {
  return " (Source: " + std::string(kClass) + "." + std::string(member) + ")";
}

// LogFailure(5, "No display", "AddRecipient") logs "Error number = 5, No display (Source:
// CEmailClient.AddRecipient)".
void LogFailure(int32_t number, std::string_view description, std::string_view member) {
  LogCritical("Error number = " + std::to_string(number) + ", " + std::string(description) + SourceSuffix(member));
}

// Runs a member's body; any failure is logged with the member's name and
// answered with False.
template <class Body>
bool Guarded(std::string_view member, Body&& body) noexcept {
  // The first matching handler wins, so their order matters: bad_alloc is itself a std::exception
  // and would lose its own error number if it came after that handler.
  try {
    return body();
  } catch (const runtime::ComError& e) {
    LogFailure(e.Number(), e.Description(), member);
  } catch (const std::bad_alloc&) {
    LogFailure(runtime::errOutOfMemory, runtime::PlatformErrorText(runtime::errOutOfMemory), member);
  } catch (const std::exception& e) {
    LogFailure(runtime::errInvalidProcedureCall, e.what(), member);
  } catch (...) {
    LogFailure(runtime::errInvalidProcedureCall, runtime::PlatformErrorText(runtime::errInvalidProcedureCall), member);
  }
  return false;
}

// The empty Variant is the default for a missing value, which lets GetRegEntries recognise one by
// its empty text.
std::string Setting(int32_t root, std::string_view key, std::string_view name) {
  return runtime::CStr(RegistryAPI::GetRegValue(root, key, name, RegistryAPI::REG_SZ, runtime::Variant("")));
}

std::string IndexKey(int32_t position) { return "idx:" + std::to_string(position); }

}  // namespace

// control_ is taken from host_, so host_ must be declared before it in the class: members are
// initialised in the order of declaration, not of this list.
CEmailClient::CEmailClient() : host_(FMainHidden::Load()), control_(host_->oSMTP()) {}

bool CEmailClient::AddRecipients(std::string_view Addresses, ERecipientType EType) {
  return Guarded("AddRecipients", [&] {
    // The addresses are gathered first and deleted afterwards, so that the collection does not
    // change while the loop walks it.
    std::vector<std::string> ofType;
    for (const auto& recipient : recipients_) {
      if (recipient->EType() == EType) ofType.push_back(recipient->Address());
    }
    for (const std::string& address : ofType) recipients_.Delete(address);
    for (const std::string& part : runtime::Split(Addresses, ";")) {
      std::string address = runtime::Trim(part);
      if (MEmailClient::KeyExists(recipients_, address)) continue;
      auto recipient = std::make_shared<CRecipient>();
      recipient->Name(address);
      recipient->Address(address);
      recipient->EType(EType);
      recipients_.Add(std::move(recipient), address);
    }
    return true;
  });
}

bool CEmailClient::AddRecipient(std::string_view Address, std::string_view Name, ERecipientType EType) {
  return Guarded("AddRecipient", [&] {
    if (Address.empty()) {
      runtime::ui::MsgBox("No Recipient Address", runtime::ui::vbExclamation | runtime::ui::vbOKOnly, "AddRecipient");
      return false;
    }
    if (MEmailClient::KeyExists(recipients_, Address)) return false;
    auto recipient = std::make_shared<CRecipient>();
    recipient->Name(std::string(Name.empty() ? Address : Name));
    recipient->Address(std::string(Address));
    recipient->EType(EType);
    recipients_.Add(std::move(recipient), Address);
    return true;
  });
}

void CEmailClient::RemoveRecipient(std::string_view Name) {
  if (MEmailClient::KeyExists(recipients_, Name)) recipients_.Delete(Name);
}

bool CEmailClient::AddAttachments(std::string_view FileNames) {
  return Guarded("AddAttachments", [&] {
    // Clearing comes before the parsing, so an empty text simply removes the attachments.
    attachments_.Clear();
    for (const std::string& part : runtime::Split(FileNames, ";")) {
      std::string path = runtime::Trim(part);
      // An empty part (";;" or a trailing ";") names no file: skipped, so
      // the message never goes out with only some of its files.
      if (path.empty() || MEmailClient::KeyExists(attachments_, path)) continue;
      auto attachment = std::make_shared<CAttachment>();
      attachment->Name(MEmailClient::FileNameFromPath(path));
      attachment->Filename(path);
      // The key is the full path, not the file name, so /x/a.xls and /y/a.xls can both be
      // attached.
      attachments_.Add(std::move(attachment), path);
    }
    return true;
  });
}

bool CEmailClient::Send() {
  return Guarded("Send", [&] {
    // GetRegEntries has already logged what was missing, so Send adds no line of its own. It runs
    // before the checks below, so a missing setting is logged even when the subject is empty too.
    if (!GetRegEntries()) return false;
    if (subject_.empty()) return false;
    // The blank is stored in the member, so MessageBody() returns " " from here on.
    if (body_.empty()) body_ = " ";
    // The count covers the three types together; a message with only copy recipients passes.
    if (recipients_.Count() == 0) return false;

    CSMTPControl& control = *control_;
    control.server(smtpServer_);
    control.port(smtpPort_);
    control.username(accountName_);
    control.password(password_);
    control.mailfrom(replyAddress_);
    control.sendto(RecipientList(eTo));
    control.cc(RecipientList(eCC));
    control.bcc(RecipientList(eBCC));
    control.messagesubject(subject_);
    control.messagetext(body_);

    runtime::KeyedCollection<std::string>& files = control.attachments();
    // The control keeps its files from one Send to the next, so the old ones go first. The count
    // is taken beforehand because each Delete shrinks the collection.
    const int32_t count = files.Count();
    for (int32_t i = 1; i <= count; ++i) {
      // Only the keys this class wrote are expected; another fails here.
      if (files.Item(IndexKey(i)) == nullptr) {
        // With "mine" as the sole key the count is 1 but "idx:1" is absent, so this raises;
        // Guarded logs it and Send answers False before the control starts.
        runtime::RaisePlatformError(runtime::errInvalidProcedureCall, "CSMTPControl.attachments");
      }
      files.Delete(IndexKey(i));
    }
    int32_t position = 0;
    // Numbering restarts at "idx:1" without gaps, which the removal loop of the next Send relies
    // on.
    for (const auto& attachment : attachments_) files.Add(attachment->Filename(), IndexKey(++position));

    // The message is not cleared afterwards: a second Send submits the same one with settings read
    // anew.
    control.Send();
    return true;
  });
}

// Joins the control's two separate notifications into one callback, with number 0 standing for
// success. Each lambda holds its own copy of handler, so state kept by value inside it is not
// shared between the two.
void CEmailClient::AddOutcomeHandler(OutcomeHandler handler) {
  control_->AddCompletionHandler([handler] { handler(0, std::string()); });
  control_->AddErrorHandler([handler](int16_t number, const std::string& description) { handler(number, description); });
}

// Reads the settings in a fixed order and stops at the first missing one, so one log line names
// one setting. The fields read before that point already hold their new values.
bool CEmailClient::GetRegEntries() {
  return Guarded("GetRegEntries", [&] {
    const auto missing = [](std::string_view message) {
      LogCritical(std::string(message) + SourceSuffix("GetRegEntries"));
      return false;
    };
    // Only its presence is checked; Send passes nothing of it to the control.
    defaultMailClient_ = Setting(RegistryAPI::HKEY_LOCAL_MACHINE, kMailClientKey, "");
    if (defaultMailClient_.empty()) return missing("Unable to locate default email application");
    smtpServer_ = Setting(RegistryAPI::HKEY_CURRENT_USER, kOptionsKey, "SMTP Server");
    if (smtpServer_.empty()) return missing("Unable to find SMTP server information");
    smtpPort_ = Setting(RegistryAPI::HKEY_CURRENT_USER, kOptionsKey, "SMTP Port Number");
    if (smtpPort_.empty()) return missing("Unable to find SMTP port information");
    replyAddress_ = Setting(RegistryAPI::HKEY_CURRENT_USER, kOptionsKey, "Reply Email Address");
    if (replyAddress_.empty()) return missing("Unable to find reply email address");
    // Account name and password may be empty, unlike the four settings above, and an empty
    // password skips the decryption.
    accountName_ = Setting(RegistryAPI::HKEY_CURRENT_USER, kOptionsKey, "Email Account Name");
    password_ = Setting(RegistryAPI::HKEY_CURRENT_USER, kOptionsKey, "Email Password");
    if (!password_.empty()) password_ = toolbase::MUtility::DecryptUserPassword(password_);
    return true;
  });
}

std::string CEmailClient::RecipientList(ERecipientType EType) const {
  std::string list;
  for (const auto& recipient : recipients_) {
    if (recipient->EType() != EType) continue;
    if (!list.empty()) list += ",";
    list += recipient->Address();
  }
  return list;
}

}  // namespace postwire
