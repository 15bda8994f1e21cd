// The user's settings for mailing reports, kept in the registry below the
// product root in the sub key "EMailOptions": "Max Email Size", "SMTP Server",
// "SMTP Port Number", "Reply Email Address", "Email Authentication", "Email
// Account Name" and "Email Password", all as text. The e-mail client and the
// workbook services read the same values directly.
//
// The password is stored as given: a client that wants the e-mail client to
// use it stores the scrambled form. A new object holds empty texts and False
// until LoadData or ResetToDefaults.
//
// Without the product root LoadData and SaveData raise the global error 3
// (source "Utility.CEMailOptions.RootKey"); within the system it reaches the
// caller as the initialisation error 0x800403E7 (see mutility_errors.hpp).
// SaveData rewrites the sub key in one store transaction, so a failure leaves
// the old settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace toolbase {

class CEMailOptions {
public:
  const std::string& MaxEmailSize() const noexcept { return maxEmailSize_; }
  void MaxEmailSize(std::string_view value) { maxEmailSize_ = value; }
  const std::string& SMTPServer() const noexcept { return smtpServer_; }
  void SMTPServer(std::string_view value) { smtpServer_ = value; }
  const std::string& SMTPPort() const noexcept { return smtpPort_; }
  void SMTPPort(std::string_view value) { smtpPort_ = value; }
  const std::string& ReplyEmailAddress() const noexcept { return replyEmailAddress_; }
  void ReplyEmailAddress(std::string_view value) { replyEmailAddress_ = value; }
  // "True" or "False".
  std::string EmailAuthentication() const { return emailAuthentication_ ? "True" : "False"; }
  // A text that is no Boolean raises 13 and changes nothing.
  void EmailAuthentication(std::string_view value);
  const std::string& EmailAccountName() const noexcept { return emailAccountName_; }
  void EmailAccountName(std::string_view value) { emailAccountName_ = value; }
  const std::string& EmailPassword() const noexcept { return emailPassword_; }
  void EmailPassword(std::string_view value) { emailPassword_ = value; }

  std::shared_ptr<CEMailOptions> Clone() const;
  // The defaults: "2000", "", "25", "", False, "", ""; writes nothing.
  void ResetToDefaults();
  // Missing values load as the defaults; a missing sub key is created.
  void LoadData();
  void SaveData();

private:
  std::string maxEmailSize_;
  std::string smtpServer_;
  std::string smtpPort_;
  std::string replyEmailAddress_;
  bool emailAuthentication_ = false;
  std::string emailAccountName_;
  std::string emailPassword_;
};

}  // namespace toolbase
