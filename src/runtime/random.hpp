// The platform's pseudo-random generator: one per thread, reset, re-seeded
// and drawn from as the original platform's was, so that sequences replay
// exactly. Stored scrambled passwords depend on it: never change it.
//
// The generator is a 24-bit linear congruential generator:
//   state = (state * 0x43FD43FD + 0xC39EC3) mod 2^24, draw = state / 2^24
// Its state starts at 0x50000.
// - Draw(): steps once and returns the draw, 0 <= draw < 1.
// - Reset(x) for x < 0: state = (b + (b >> 24)) mod 2^24 where b is the bit
//   pattern of x as a 32-bit IEEE float, then steps once (so Reset(-1)
//   always leads to the same sequence).
// - Seed(n): h = the high 32 bits of n as a 64-bit IEEE double; the state's
//   middle and high bytes become ((h mod 2^16) xor (h >> 16)) mod 2^16 and its
//   low byte is kept.
#pragma once

#include <cstdint>

namespace runtime {

class Random {
public:
  double Draw();
  void Reset(float negative);
  void Seed(double n);

  uint32_t State() const { return state_; }

private:
  uint32_t state_ = 0x50000;
};

// The calling thread's generator.
Random& ThreadRandom();

}  // namespace runtime
