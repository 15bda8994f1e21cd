// The macro deadline as the environment sets it.
#include "spreadsheet/remote.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "runtime/testing/scoped_env.hpp"

namespace spreadsheet::remote {
namespace {

using std::chrono::seconds;

TEST(MacroDeadline, AWholeNumberUpToTheBoundIsTheDeadlineZeroOrMoreIsNoneAndAnythingElseTheDefault) {
  const std::optional<seconds> halfAnHour = seconds(1800);
  const struct {
    std::optional<std::string> setting;
    std::optional<seconds> deadline;
  } cases[] = {
      {std::nullopt, halfAnHour},
      {"1800", halfAnHour},
      {"2", seconds(2)},
      {"2147483647", seconds(2147483647)},
      {"0", std::nullopt},
      // Past what a clock counting nanoseconds holds from now.
      {"9300000000", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-5", halfAnHour},
      {"abc", halfAnHour},
      {"1e9", halfAnHour},
      {"+60", halfAnHour},
      {" 60", halfAnHour},
      {"", halfAnHour},
  };
  for (const auto& c : cases) {
    const runtime::testing::ScopedEnv setting("NERIMO_MACRO_DEADLINE", c.setting);
    EXPECT_EQ(MacroDeadline(), c.deadline) << c.setting.value_or("(unset)");
  }
}

}  // namespace
}  // namespace spreadsheet::remote
