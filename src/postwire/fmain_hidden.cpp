/*
 * Builds the host together with its SMTP control and turns the control's two events into lines of
 * the mail log, through handlers that Load attaches before anyone can call Send.
 */
#include "postwire/fmain_hidden.hpp"

#include "postwire/memail_client.hpp"

namespace postwire {

std::shared_ptr<FMainHidden> FMainHidden::Load() {
  // The constructor is private, which make_shared cannot reach, so the object is created with new.
  std::shared_ptr<FMainHidden> host(new FMainHidden());
  host->oSMTP_ = std::make_shared<CSMTPControl>();
  // Stored as a weak pointer; Send locks it for the length of a transfer.
  host->oSMTP_->Container(host);
  // Weak: the control must not keep its host alive beyond a send.
  const std::weak_ptr<FMainHidden> weakHost = host;
  host->oSMTP_->AddErrorHandler([weakHost](int16_t number, const std::string& description) {
    if (const auto alive = weakHost.lock()) alive->oSMTP_Error(number, description);
  });
  host->oSMTP_->AddCompletionHandler([weakHost] {
    if (const auto alive = weakHost.lock()) alive->oSMTP_Completion();
  });
  return host;
}

void FMainHidden::oSMTP_Error(int16_t number, const std::string& description) {
  MEmailClient::WriteMailLog(
      "SMTP Error while sending email: Error Number = " + std::to_string(number) + ", " + description + ".",
      toolbase::elogSeverityCritical);
}

void FMainHidden::oSMTP_Completion() {
  MEmailClient::WriteMailLog("Email sent successfully via SMTP.", toolbase::elogSeverityInformation);
}

}  // namespace postwire
