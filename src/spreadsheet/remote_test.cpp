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
  using Kind = MacroDeadlineSetting::Kind;
  // 1800 seconds equals kDefaultMacroDeadline (30 * 60), so changing that default breaks the rows
  // that expect it.
  const std::optional<seconds> halfAnHour = seconds(1800);
  const struct {
    std::optional<std::string> setting;
    // nullopt here means a macro may run without limit; in setting it means the variable is unset.
    std::optional<seconds> deadline;
    // Tells apart rows whose deadlines agree: unset, "1800" and "abc" all come to 1800 seconds,
    // for three different reasons.
    Kind kind;
  } cases[] = {
      {std::nullopt, halfAnHour, Kind::kUnset},
      {"1800", halfAnHour, Kind::kSeconds},
      {"2", seconds(2), Kind::kSeconds},
      {"0002", seconds(2), Kind::kSeconds},
      {"2147483647", seconds(2147483647), Kind::kSeconds},
      {"0", std::nullopt, Kind::kZero},
      {"000", std::nullopt, Kind::kZero},
      // Past what a clock counting nanoseconds holds from now.
      {"9300000000", std::nullopt, Kind::kPastLongest},
      {"2147483648", std::nullopt, Kind::kPastLongest},
      {"99999999999999999999999", std::nullopt, Kind::kPastLongest},
      {"-5", halfAnHour, Kind::kNotWholeNumber},
      {"abc", halfAnHour, Kind::kNotWholeNumber},
      {"1e9", halfAnHour, Kind::kNotWholeNumber},
      {"+60", halfAnHour, Kind::kNotWholeNumber},
      {" 60", halfAnHour, Kind::kNotWholeNumber},
      {"", halfAnHour, Kind::kNotWholeNumber},
  };
  for (const auto& c : cases) {
    // Must stay in scope through the checks below, because MacroDeadline() reads the environment
    // at every call.
    const runtime::testing::ScopedEnv setting("NERIMO_MACRO_DEADLINE", c.setting);
    EXPECT_EQ(MacroDeadline(), c.deadline) << c.setting.value_or("(unset)");
    // Keeps unset (nullopt) distinct from set but empty (""), which ReadMacroDeadline reports as
    // kUnset and kNotWholeNumber.
    EXPECT_EQ(MacroDeadlineText(), c.setting);
    // Parses the row's text directly, without the environment, to check the kind that
    // MacroDeadline() leaves out of its result.
    const MacroDeadlineSetting read = ReadMacroDeadline(c.setting);
    EXPECT_EQ(read.kind, c.kind) << c.setting.value_or("(unset)");
    EXPECT_EQ(read.deadline, c.deadline) << c.setting.value_or("(unset)");
  }
}

}  // namespace
}  // namespace spreadsheet::remote
