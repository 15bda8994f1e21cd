// The reversible scrambler of passwords: profiles store them scrambled, the
// data-server login receives them scrambled, and the data-server stand-in and
// the e-mail client unscramble them with this same code.
//
// A scrambled text is two key characters and one character per plain
// character, all printable ASCII (32 to 126). It draws on the thread's
// runtime::Random, re-seeding it at fixed points with kScrambleSeed and with
// numbers made from the key characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toolbase::MUtility {

inline constexpr int16_t kScrambleSeed = 7919;

int32_t EncryptionKeySize();

// The scrambled text; "" for an empty or not printable text. A text of more
// than 32767 characters raises overflow (6).
std::string EncryptUserPassword(std::string_view sNotEncrypted);

// The plain text; "" for a text of fewer than three characters or one that is
// not printable.
std::string DecryptUserPassword(std::string_view sEncrypted);

// True when every byte lies between 32 and 126; True for "".
bool IsPrintableString(std::string_view sStr);

}  // namespace toolbase::MUtility
