#include "webfetchwork/run_journal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace webfetchwork {
namespace {

TEST(StatusReason, LineEndsBecomeOneBlankAndALongReasonIsCutBetweenCharacters) {
  const struct {
    std::string why;
    size_t maxBytes;
    std::string expected;
  } cases[] = {
      {"Velquor Server Error: \r\n'Empty Spool File'", 180, "Velquor Server Error: 'Empty Spool File'"},
      {"\r\nfirst\tsecond\r\n", 180, "first second"},
      {"plain", 180, "plain"},
      {std::string(300, 'x'), 180, std::string(180, 'x')},
      // "数据" is 3 bytes a character: 7 bytes hold two and a third's start.
      {"数据数据", 7, "数据"},
      {"", 180, ""},
  };
  for (const auto& c : cases) {
    const std::string reason = StatusReason(c.why, c.maxBytes);
    EXPECT_EQ(reason, c.expected) << c.why;
    EXPECT_LE(reason.size(), c.maxBytes);
  }
}

}  // namespace
}  // namespace webfetchwork
