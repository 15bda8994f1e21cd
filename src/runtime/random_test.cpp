/*
 * Pins the generator's arithmetic to fixed states and checks how much history each call leaves:
 * none after Reset, the low byte after Seed.
 */
#include "runtime/random.hpp"

#include <gtest/gtest.h>

namespace runtime {
namespace {

// Golden values: stored scrambled passwords depend on this exact sequence.
TEST(Random, SequencesArePinned) {
  Random fresh;
  EXPECT_EQ(fresh.State(), 0x50000u);
  const double first = fresh.Draw();
  EXPECT_EQ(fresh.State(), ((0x50000u * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu));
  EXPECT_DOUBLE_EQ(first, fresh.State() / 16777216.0);

  Random a;
  a.Reset(-1);
  // This is 0x395886; Seed(4711) then puts 0x27B2 in the upper two bytes and keeps 0x86, giving
  // 0x27B286 = 2601606.
  EXPECT_EQ(a.State(), 3758214u);
  a.Seed(4711);
  EXPECT_EQ(a.State(), 2601606u);
  // Draws first, so that the equal sequences below show Reset(-1) discarding a different past.
  Random b;
  b.Draw();
  b.Draw();
  b.Reset(-1);
  b.Seed(4711);
  const uint32_t pinned[] = {2498353u, 476464u, 8294195u};
  for (const uint32_t state : pinned) {
    EXPECT_EQ(a.Draw(), b.Draw());
    EXPECT_EQ(a.State(), state);
  }
  for (int i = 0; i < 100; ++i) {
    const double da = a.Draw();
    EXPECT_EQ(da, b.Draw());
    EXPECT_GE(da, 0.0);
    EXPECT_LT(da, 1.0);
  }
}

TEST(Random, SeedKeepsTheLowByteAndResetIgnoresHistory) {
  Random r;
  r.Reset(-1);
  const uint32_t afterReset = r.State();
  r.Draw();
  r.Reset(-1);
  EXPECT_EQ(r.State(), afterReset);
  const uint32_t lowByte = r.State() & 0xFF;
  r.Seed(1234);
  EXPECT_EQ(r.State() & 0xFF, lowByte);
  // Never reset, it keeps the low byte 0x00 of the starting state, so only the bits above are
  // compared.
  Random other;
  other.Seed(1234);
  EXPECT_EQ(other.State() >> 8, r.State() >> 8);
}

}  // namespace
}  // namespace runtime
