// The utility object's password scrambler members (see mutility_password.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolbase/mutility_password.hpp"

namespace toolbase {

// Forwards password scrambling to MUtility. EncryptUserPassword and DecryptUserPassword take a
// view and return a new string, so the caller's text is left unchanged and the result has to be
// kept by the caller.
struct GUtilityPassword {
  int32_t EncryptionKeySize() const { return MUtility::EncryptionKeySize(); }
  std::string EncryptUserPassword(std::string_view sNotEncrypted) const {
    return MUtility::EncryptUserPassword(sNotEncrypted);
  }
  std::string DecryptUserPassword(std::string_view sEncrypted) const {
    return MUtility::DecryptUserPassword(sEncrypted);
  }
  bool IsPrintableString(std::string_view sStr) const { return MUtility::IsPrintableString(sStr); }
};

}  // namespace toolbase
