// The front end's text forms: escaped values, event lines and the rows of
// the engine's query answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fetchwork/output.hpp"

namespace fetchwork {
namespace {

TEST(FetchworkOutput, ValuesStayOnOneLine) {
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"a\tb", "a\\tb"},
      {"line\r\nnext", "line\\r\\nnext"},
      {"C:\\path\\n", "C:\\\\path\\\\n"},
      {"", ""},
      // What a terminal would act on: the escape sequences of a hostile name.
      {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
      {"\x1b[2J\x1b[1A", "\\x1b[2J\\x1b[1A"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"csi\xc2\x9b" "31m", "csi\\u009b31m"},
      {"lone\x9b" "byte", "lone\\x9bbyte"},
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeValue(c.value), c.shown) << c.value;
}

TEST(FetchworkOutput, EventsAreOneLineEach) {
  using nlohmann::json;
  EXPECT_EQ(EventLine("CriticalError", json{-2147195902, "Error: 13 - Type mismatch\r\nin Run", "101"}),
            "CriticalError: -2147195902 (task 101): Error: 13 - Type mismatch\\nin Run");
  EXPECT_EQ(EventLine("CriticalError", json{5, "no task\n", ""}), "CriticalError: 5: no task\\n");
  EXPECT_EQ(EventLine("InformationalMsg", json{"Task 203: Only tasks\rshown"}),
            "InformationalMsg: Task 203: Only tasks\\nshown");
  EXPECT_EQ(EventLine("DisplayFile", json{"/tmp/job1.log"}), "DisplayFile: /tmp/job1.log");
  EXPECT_EQ(EventLine("InformationalMsg", json{"Report\x1b[2K\tdone\\x"}),
            "InformationalMsg: Report\\x1b[2K\\tdone\\x");
  EXPECT_EQ(EventLine("CriticalError", json{"7\x1b[A", "bad\x07", "1\x9b"}),
            "CriticalError: 7\\x1b[A (task 1\\x9b): bad\\x07");
  EXPECT_EQ(EventLine("Odd\x1b]2;x\x07", json::array()), "Odd\\x1b]2;x\\x07: ");
}

TEST(FetchworkOutput, EscapedRowsSplitBackIntoTheirFields) {
  // As the engine joins the fields that EscapedColumn gave the server.
  EXPECT_EQ(SplitRow("101|Cell traffic\\pbusy hour|C:\\\\x||Done"),
            (std::vector<std::string>{"101", "Cell traffic|busy hour", "C:\\x", "", "Done"}));
  EXPECT_EQ(SplitRow("7"), std::vector<std::string>{"7"});
  EXPECT_EQ(EscapedColumn("NAME"), "REPLACE(REPLACE(NAME, '\\', '\\\\'), '|', '\\p')");
}

}  // namespace
}  // namespace fetchwork
