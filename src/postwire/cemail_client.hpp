// One e-mail message composed and handed to the SMTP control: recipients,
// attachments, subject and body; the server and sender come from the user's
// e-mail settings in the registry, read anew by every Send.
//
//   auto mail = std::make_shared<postwire::CEmailClient>();
//   mail->Subject("Weekly report");
//   mail->MessageBody("See the attached files.");
//   mail->AddRecipients("a@example.org; b@example.org", postwire::eTo);
//   mail->AddAttachments("/data/a.xlsx;/data/b.xlsx");
//   mail->Send();  // True: handed over; the outcome reaches the log later
//
// Nothing is raised to the caller: a failure is logged at the critical level
// ("Error number = n, text (Source: CEmailClient.<member>)") and answered
// with False. Send answers True once the control has the message; whether
// the server accepted it reaches only the status monitor log, through the
// host's events, while the thread's event loop runs (see pending_sends.hpp).
// Copy and blind-copy recipients reach the control's `cc` and `bcc`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "postwire/cattachment.hpp"
#include "postwire/crecipient.hpp"
#include "postwire/csmtp_control.hpp"
#include "postwire/fmain_hidden.hpp"
#include "runtime/keyed_collection.hpp"
#include "runtime/object.hpp"

namespace postwire {

namespace testing {
struct CEmailClientAccess;
}

class CEmailClient : public runtime::Object {
public:
  CEmailClient();

  // Replaces the recipients of that type by the ";"-separated addresses
  // (trimmed); an address already present, as any type, is skipped.
  bool AddRecipients(std::string_view Addresses, ERecipientType EType = eTo);
  // An empty address shows the box "No Recipient Address" and answers False;
  // an address already present answers False.
  bool AddRecipient(std::string_view Address, std::string_view Name = {}, ERecipientType EType = eTo);
  // Removes the recipient with that address, if any.
  void RemoveRecipient(std::string_view Name);
  // Replaces the attachments by the ";"-separated paths (trimmed; empty
  // parts skipped).
  bool AddAttachments(std::string_view FileNames);

  const std::string& Subject() const noexcept { return subject_; }
  void Subject(std::string_view value) { subject_ = value; }
  const std::string& MessageBody() const noexcept { return body_; }
  void MessageBody(std::string_view value) { body_ = value; }

  bool Send();

  // Called once for each later Send that answered True, when the server has
  // accepted the message (number 0, empty text) or the send failed (the
  // control's error number and text); on this thread while its loop runs.
  using OutcomeHandler = std::function<void(int32_t number, const std::string& description)>;
  void AddOutcomeHandler(OutcomeHandler handler);

private:
  friend struct testing::CEmailClientAccess;

  bool GetRegEntries();
  std::string RecipientList(ERecipientType EType) const;

  std::shared_ptr<FMainHidden> host_;
  std::shared_ptr<CSMTPControl> control_;
  runtime::KeyedCollection<std::shared_ptr<CRecipient>> recipients_;
  runtime::KeyedCollection<std::shared_ptr<CAttachment>> attachments_;
  std::string defaultMailClient_;
  std::string smtpServer_;
  std::string smtpPort_;
  std::string replyAddress_;
  std::string subject_;
  std::string body_;
  std::string accountName_;
  std::string password_;
};

}  // namespace postwire
