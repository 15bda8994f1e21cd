// Test-only access to the e-mail client's private parts (included by tests
// only).
#pragma once

#include <memory>
#include <string>

#include "postwire/cemail_client.hpp"

namespace postwire::testing {

// Static functions of one struct, so the client needs to grant access to this name alone.
struct CEmailClientAccess {
  static std::string RecipientList(const CEmailClient& client, ERecipientType type) {
    return client.RecipientList(type);
  }
  // The reference leads into the client itself: it shows later changes and must not outlive the
  // client.
  static const runtime::KeyedCollection<std::shared_ptr<CRecipient>>& Recipients(const CEmailClient& client) {
    return client.recipients_;
  }
  static const runtime::KeyedCollection<std::shared_ptr<CAttachment>>& Attachments(const CEmailClient& client) {
    return client.attachments_;
  }
  static const std::shared_ptr<CSMTPControl>& Control(const CEmailClient& client) { return client.control_; }
  // A weak pointer, so a test that keeps it does not keep the host alive.
  static std::weak_ptr<FMainHidden> Host(const CEmailClient& client) { return client.host_; }
};

}  // namespace postwire::testing
