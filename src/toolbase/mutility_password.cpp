/*
 * Scrambles printable text reversibly: each character is shifted by a pseudo-random amount within
 * the printable range, then positions are swapped. Two key characters at the front seed both
 * steps, so DecryptUserPassword can rebuild the same numbers from the text alone. Both directions
 * re-seed the thread's one generator, so the order and number of draws, discarded ones included,
 * must stay equal in the two.
 */
#include "toolbase/mutility_password.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "runtime/com_error.hpp"
#include "runtime/random.hpp"

namespace toolbase::MUtility {

namespace {

constexpr int kKeySize = 2;
constexpr int kSwapPasses = 24;

// Rounds as the platform converts a floating-point value to an integer:
// to the nearest, ties to the even neighbour.
int32_t RoundEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// Maps a non-negative v to the 95 codes from 32 to 126: 100 % 95 = 5 gives 37. A negative v could
// fall below 32.
int32_t PasswordChar(int32_t v) { return (v % 95) + 32; }

void Discard(runtime::Random& random, int32_t count) {
  for (int32_t i = 0; i < count; ++i) random.Draw();
}

// The plain text's length is a 16-bit count. The scrambled text is measured by
// its plain length too, so that every text that scrambles also unscrambles.
int32_t CheckedPlainLength(size_t plainLength) {
  if (plainLength > 32767) runtime::RaisePlatformError(runtime::errOverflow, "Utilities.MUtility.Password");
  return static_cast<int32_t>(plainLength);
}

// The 24 position pairs (1-based, from 3 to n + 2) of the swap passes.
std::array<std::pair<int32_t, int32_t>, kSwapPasses> SwapPairs(runtime::Random& random, int32_t n, int32_t k1,
                                                                int32_t k2) {
  // n must be above zero for the remainder; both callers return earlier for an empty text.
  // Positions start at 3, so the key characters stay in place: with n = 6, a rounded 10 gives 10 %
  // 6 + 3 = 7.
  std::array<std::pair<int32_t, int32_t>, kSwapPasses> pairs{};
  random.Reset(-1);
  random.Seed(k1 + k2);
  for (auto& pair : pairs) {
    pair.first = (RoundEven(random.Draw() * 10000 + k1 + 2) % n) + 3;
    pair.second = (RoundEven(random.Draw() * 10000 + k2 + 2) % n) + 3;
    Discard(random, k2 + 1);
  }
  return pairs;
}

}  // namespace

int32_t EncryptionKeySize() { return kKeySize; }

bool IsPrintableString(std::string_view sStr) {
  for (const char c : sStr) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) return false;
  }
  return true;
}

std::string EncryptUserPassword(std::string_view sNotEncrypted) {
  const int32_t n = CheckedPlainLength(sNotEncrypted.size());
  // The length has been checked by now, so a text that is too long raises the error even if it is
  // not printable.
  if (n == 0 || !IsPrintableString(sNotEncrypted)) return {};
  runtime::Random& random = runtime::ThreadRandom();

  random.Reset(-1);
  random.Seed(kScrambleSeed);
  const int32_t k1 = PasswordChar(RoundEven(random.Draw() * 10000));
  Discard(random, k1);
  const int32_t k2 = PasswordChar(RoundEven(random.Draw() * 10000));

  std::string result;
  result.reserve(static_cast<size_t>(n) + kKeySize);
  result += static_cast<char>(k1);
  result += static_cast<char>(k2);

  random.Reset(-1);
  random.Seed(k1 * k2);
  for (const char c : sNotEncrypted) {
    const double r = random.Draw();
    result += static_cast<char>(PasswordChar(RoundEven(r * 10000 + (static_cast<unsigned char>(c) - 32))));
    Discard(random, k1 + 1);
  }

  for (const auto& [a, b] : SwapPairs(random, n, k1, k2)) std::swap(result[a - 1], result[b - 1]);
  return result;
}

std::string DecryptUserPassword(std::string_view sEncrypted) {
  if (sEncrypted.size() <= static_cast<size_t>(kKeySize) || !IsPrintableString(sEncrypted)) return {};
  const int32_t n = CheckedPlainLength(sEncrypted.size() - kKeySize);
  runtime::Random& random = runtime::ThreadRandom();
  const int32_t k1 = static_cast<unsigned char>(sEncrypted[0]);
  const int32_t k2 = static_cast<unsigned char>(sEncrypted[1]);

  std::string scrambled(sEncrypted);
  const auto pairs = SwapPairs(random, n, k1, k2);
  // Pairs can share positions, so the swaps are undone last to first.
  for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
    std::swap(scrambled[pair->first - 1], scrambled[pair->second - 1]);
  }

  random.Reset(-1);
  random.Seed(k1 * k2);
  std::string plain;
  plain.reserve(static_cast<size_t>(n));
  for (int32_t position = kKeySize; position < n + kKeySize; ++position) {
    const int32_t e = static_cast<unsigned char>(scrambled[static_cast<size_t>(position)]);
    const int32_t drawn = RoundEven(random.Draw() * 10000);
    // Subtracts the shift; the added 95 keeps the value positive. For 'a' (offset 65) and a draw
    // of 1234, scrambling gives 1299 % 95 + 32 = 96; here 159 - 94 = 65 gives 97 again.
    plain += static_cast<char>(PasswordChar((e - 32 + 95) - (drawn % 95)));
    Discard(random, k1 + 1);
  }
  return plain;
}

}  // namespace toolbase::MUtility
