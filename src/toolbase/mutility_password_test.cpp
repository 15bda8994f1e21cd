/*
 * Pins the scrambler's exact output, its inverse and its limits. Fixed texts catch any change in
 * the draws or their order, which a round trip alone would miss if both directions changed
 * together.
 */
#include "toolbase/mutility_password.hpp"

#include <gtest/gtest.h>

#include <string>

#include "runtime/com_error.hpp"
#include "runtime/random.hpp"

namespace toolbase::MUtility {
namespace {

// Stored passwords and the data server's login depend on these texts.
TEST(PasswordScrambler, GoldenTexts) {
  EXPECT_EQ(EncryptUserPassword("secret"), "+t-YvF|s");
  EXPECT_EQ(EncryptUserPassword("a"), "+tG");
  EXPECT_EQ(EncryptUserPassword("P@ss word~"), "+taanG>tI'6W");
}

TEST(PasswordScrambler, RoundTripsAndStaysPrintable) {
  for (const std::string plain : {"a", "ab", "secret", "P@ss word~", " ", "~~~~", "0123456789abcdefghijklmnopqrstuvwxyz"}) {
    const std::string scrambled = EncryptUserPassword(plain);
    ASSERT_EQ(scrambled.size(), plain.size() + 2) << plain;
    EXPECT_TRUE(IsPrintableString(scrambled)) << plain;
    EXPECT_EQ(DecryptUserPassword(scrambled), plain);
    EXPECT_EQ(EncryptUserPassword(plain), scrambled) << "not deterministic";
  }
}

// Rounding ties would break the inverse at some position; the longest texts
// of both character parities prove there is none.
TEST(PasswordScrambler, LongestTextsRoundTrip) {
  // ' ' has offset 0 and '!' offset 1. Scrambling rounds the draw plus the offset, unscrambling
  // the draw alone: a draw of 2.5 would round to 2, but 3.5 to 4, so only an odd offset shows a
  // tie.
  for (const char c : {' ', '!'}) {
    const std::string plain(32767, c);
    EXPECT_EQ(DecryptUserPassword(EncryptUserPassword(plain)), plain);
  }
  EXPECT_THROW(EncryptUserPassword(std::string(32768, 'a')), runtime::ComError);
  // Two of the 32770 characters are the key, which leaves 32768, one above the limit.
  EXPECT_THROW(DecryptUserPassword(std::string(32770, 'a')), runtime::ComError);
}

TEST(PasswordScrambler, TextsItCannotCarryGiveTheEmptyText) {
  EXPECT_EQ(EncryptUserPassword(""), "");
  EXPECT_EQ(EncryptUserPassword("tab\there"), "");
  EXPECT_EQ(EncryptUserPassword("caf\xC3\xA9"), "");
  EXPECT_EQ(DecryptUserPassword(""), "");
  EXPECT_EQ(DecryptUserPassword("ab"), "");
  EXPECT_EQ(DecryptUserPassword("a"), "");
  EXPECT_EQ(DecryptUserPassword("ab\x7F"), "");
  EXPECT_TRUE(IsPrintableString(""));
  EXPECT_EQ(EncryptionKeySize(), 2);
}

TEST(PasswordScrambler, RandomNumbersGoOnFromWhereTheScramblerLeftThem) {
  EncryptUserPassword("x");
  const uint32_t left = runtime::ThreadRandom().State();
  // A copy of the generator must draw the same number as the thread's own, so its whole state is
  // in the object that the scrambler leaves behind.
  runtime::Random replay = runtime::ThreadRandom();
  EXPECT_EQ(runtime::ThreadRandom().Draw(), replay.Draw());
  EXPECT_EQ(replay.State(), runtime::ThreadRandom().State());
  EXPECT_NE(left, 0u);
}

}  // namespace
}  // namespace toolbase::MUtility
