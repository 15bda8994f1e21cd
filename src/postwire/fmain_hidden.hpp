// The e-mail client's host object, never shown: it owns the SMTP control
// `oSMTP` and writes the outcome of each send to the status monitor log:
//   error:      "SMTP Error while sending email: Error Number = " n ", " text "."  (level 1)
//   completion: "Email sent successfully via SMTP."                                 (level 2)
// The control keeps its host alive while a send is in flight, so the
// outcome is logged even after the client that sent has been released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "postwire/csmtp_control.hpp"
#include "runtime/object.hpp"

namespace postwire {

class FMainHidden : public runtime::Object {
public:
  // A new host with its control, loaded and wired to the control's events.
  static std::shared_ptr<FMainHidden> Load();

  const std::shared_ptr<CSMTPControl>& oSMTP() const noexcept { return oSMTP_; }

private:
  FMainHidden() = default;

  void oSMTP_Error(int16_t number, const std::string& description);
  void oSMTP_Completion();

  std::shared_ptr<CSMTPControl> oSMTP_;
};

}  // namespace postwire
