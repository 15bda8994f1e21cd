/*
 * Checks how error numbers are composed and taken apart, which texts the platform's errors are
 * raised with, and how the source grows as an error is passed outwards.
 */
#include "runtime/com_error.hpp"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(ComError, NumbersCarryTheComBitsAndBackToTheObjectCode) {
  // 1719 is 0x6B7 and fits the low 16 bits. The top bit makes the signed number negative:
  // 0x800406B7 less 2^32 is -2147219785.
  EXPECT_EQ(ComNumber(1719), static_cast<int32_t>(0x800406B7));
  EXPECT_EQ(ComNumber(1719), -2147219785);
  EXPECT_EQ(ComNumber(999), static_cast<int32_t>(0x800403E7));
  EXPECT_EQ(ObjectCode(ComNumber(1719)), 1719);
  // The bits are set with OR, so a number that already has them does not change; adding them
  // would.
  EXPECT_EQ(ComNumber(ComNumber(5)), ComNumber(5));
}

TEST(ComError, PlatformErrorsRaiseWithTheirOwnText) {
  const struct {
    int32_t number;
    const char* text;
  } cases[] = {
      {5, "Invalid procedure call or argument"},
      {6, "Overflow"},
      {13, "Type mismatch"},
      {53, "File not found"},
      {91, "Object variable or With block variable not set"},
      {457, "This key is already associated with an element of this collection"},
      {12345, "Application-defined or object-defined error"},
  };
  for (const auto& c : cases) {
    try {
      RaisePlatformError(c.number, "Proj.Mod.Member");
      FAIL() << "no raise for " << c.number;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Description(), c.text);
      EXPECT_EQ(e.Source(), "Proj.Mod.Member");
      // Code that catches std::exception sees only what(), so it has to agree with Description().
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(ComError, InsideChainsTheSourceInnermostFirst) {
  const ComError inner(ComNumber(1719), "Markupworks.CWinsockMgr.ReceiveDataFromServer", "time-out");
  const ComError outer = inner.Inside("CWinsockMgr.RunQuerySync").Inside("Caller.Run");
  EXPECT_EQ(outer.Number(), inner.Number());
  EXPECT_EQ(outer.Description(), "time-out");
  EXPECT_EQ(outer.Source(),
            "Markupworks.CWinsockMgr.ReceiveDataFromServer inside CWinsockMgr.RunQuerySync inside Caller.Run");
}

}  // namespace
}  // namespace runtime
