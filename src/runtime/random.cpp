/*
 * Steps, resets and seeds one shared 24-bit state, so the order of calls decides which draws
 * follow.
 */
#include "runtime/random.hpp"

#include <cstring>

namespace runtime {

namespace {
constexpr uint32_t kMask = 0xFFFFFF;
}

double Random::Draw() {
  // Unsigned overflow drops only bits above the mask, so the 24-bit result stays exact.
  state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & kMask;
  return static_cast<double>(state_) / 16777216.0;
}

void Random::Reset(float negative) {
  uint32_t bits = 0;
  std::memcpy(&bits, &negative, sizeof(bits));
  state_ = (bits + (bits >> 24)) & kMask;
  Draw();
}

void Random::Seed(double n) {
  uint64_t bits = 0;
  std::memcpy(&bits, &n, sizeof(bits));
  const auto high = static_cast<uint32_t>(bits >> 32);
  // For 4711, high is 0x40B26700 and mixed is 0x6700 ^ 0x40B2 = 0x27B2.
  const uint32_t mixed = ((high & 0xFFFF) ^ (high >> 16)) & 0xFFFF;
  state_ = (mixed << 8) | (state_ & 0xFF);
}

Random& ThreadRandom() {
  thread_local Random random;
  return random;
}

}  // namespace runtime
