#include "webfetchwork/status_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace webfetchwork {
namespace {

TEST(StatusReason, IsTheErrorsDescriptionAloneOnOneLineCutAtAWord) {
  const std::string report =
      "Error: -2147219774 - The requested connection has been refused by the remote host.\r\nInternal Object "
      "Error: 1730\r\nProject: Fetchwork\r\nModule: CTask\r\nRoutine: CreateTask";
  const std::string refused = "The requested connection has been refused by the remote host.";
  const std::string words = "one two three four five six seven eight nine ten";
  const struct {
    std::string why;
    size_t maxBytes;
    std::string expected;
  } cases[] = {
      {"Velquor Server Error: \r\n'Empty Spool File'", 180, "Velquor Server Error: 'Empty Spool File'"},
      {"\r\nfirst\tsecond\r\n", 180, "first second"},
      {"plain", 180, "plain"},
      {"", 180, ""},
      // Where the error was raised stays in the log.
      {report, 180, refused},
      // The run's own record, around a whole report.
      {"error -2147219774: " + report, 180, refused},
      {"error 5: Invalid procedure call or argument", 180, "Invalid procedure call or argument"},
      {"error in the spool file: no rows", 180, "error in the spool file: no rows"},
      // Cut after the last whole word that fits with the "…".
      {words, 20, "one two three…"},
      {words, 21, "one two three four…"},
      {words, 25, "one two three four…"},
      {words, 26, "one two three four five…"},
      {words, words.size(), words},
      {"error 7: " + report, 30, "The requested connection…"},
      // A word longer than the room is cut between its characters.
      {std::string(300, 'x'), 180, std::string(177, 'x') + "…"},
      {"a " + std::string(300, 'x'), 180, "a " + std::string(175, 'x') + "…"},
      // "数据" is 3 bytes a character: 7 bytes hold the "…" and one more.
      {"数据数据", 7, "数…"},
      {"数据 数据 数据", 12, "数据…"},
      {"数据数据数据", 11, "数据…"},
  };
  for (const auto& c : cases) {
    const std::string reason = StatusReason(c.why, c.maxBytes);
    EXPECT_EQ(reason, c.expected) << c.why << " in " << c.maxBytes;
    EXPECT_LE(reason.size(), c.maxBytes);
  }
}

TEST(IsFailureStatus, TellsTheFailureTextsByTheirBeginningAndWhetherTheySayWhy) {
  const struct {
    const char* message;
    bool failure;
    bool saysWhy;
  } cases[] = {
      {"Download failed (no data)", true, true},
      {"Download failed Velquor Server Error: 'Empty Spool File'", true, true},
      {"Download failed", true, false},
      {"Job Group download failed", true, false},
      {"Job Group download failed (the engine ended during the run)", true, true},
      {"DL Excel failed", true, false},
      {"Map reports failed", true, false},
      {"MapGraph function failed", true, false},
      {"Failed to create task.", true, false},
      {"Excel processing failed: the sheet is protected", true, true},
      {"Mail failed", true, false},
      {"Mail failed: SMTP server refused the connection", true, true},
      {"Raw data: ToFile: OK ToPrinter: Failed ", true, true},
      // A name a user gave is no failure.
      {"Excel report saved: /x/Failed calls.xlsx", false, false},
      {"Excel report saved: calls failed.xlsx", false, false},
      {"Raw data: ToFile: OK ToPrinter: OK ToScreen: OK", false, false},
      {"Done", false, false},
      {"Download queued", false, false},
      {"Job Group download done", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFailureStatus(c.message), c.failure) << c.message;
    EXPECT_EQ(FailureSaysWhy(c.message), c.saysWhy) << c.message;
  }
}

// A job's failure line names each task on one line, whatever a reason from
// the server holds, within the server's 255 bytes.
TEST(RefusedTasksText, NamesEachTaskOnOneLineWithinTheServersMessage) {
  constexpr std::string_view kPrefix = "Job Group download failed ";
  const std::string longType(300, 'Q');
  const struct {
    std::vector<std::string> refusals;
    std::string text;
  } cases[] = {
      {{"Task 111: unknown report type \"A\r\nB\tC\""}, "(Task 111: unknown report type \"A B C\")"},
      {{"Task 111: it could not be read from the server", "Task 112: the engine could not hand it on"},
       "(Task 111: it could not be read from the server; Task 112: the engine could not hand it on)"},
      {{"Task 111: unknown report type \"" + longType + "\"", "Task 112: unknown report type \"" + longType + "\""},
       "(Tasks 111, 112: " + ("unknown report type \"" + longType).substr(0, 208) + "\u2026)"},
  };
  for (const auto& c : cases) {
    const std::string text = RefusedTasksText(c.refusals, kPrefix);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(kPrefix.size() + text.size(), 255u);
  }
}

// A line break or tab in a reason or a refused task's line is one blank,
// none at the start nor after a blank; blanks at the end go, the text's own
// blanks stay.
TEST(StatusText, ALineBreakOrTabIsOneBlankOnTheLine) {
  const struct {
    std::string text;
    std::string reason;
    std::string refused;
  } cases[] = {
      {"a\tb", "a b", "(Task 1: a b)"},
      {"a\t\tb", "a b", "(Task 1: a b)"},
      {"a\r\nb", "a b", "(Task 1: a b)"},
      {"a\rb", "a b", "(Task 1: a b)"},
      {"a\nb", "a b", "(Task 1: a b)"},
      {"a\n\nb", "a b", "(Task 1: a b)"},
      {"a\t\r\n\tb", "a b", "(Task 1: a b)"},
      {"a \tb", "a b", "(Task 1: a b)"},
      {"a\t b", "a  b", "(Task 1: a  b)"},
      {"a  b", "a  b", "(Task 1: a  b)"},
      {"a \r\n b", "a b", "(Task 1: a  b)"},
      {"a\t", "a", "(Task 1: a)"},
      {"a  ", "a", "(Task 1: a)"},
      {"a \t ", "a", "(Task 1: a)"},
      {"a\r\n", "a", "(Task 1: a)"},
      {"\ta", "a", "(Task 1: a)"},
      {" a", "a", "(Task 1:  a)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusReason(c.text), c.reason) << c.text;
    EXPECT_EQ(RefusedTasksText({"Task 1: " + c.text}, "Job Group download failed "), c.refused) << c.text;
  }
  EXPECT_EQ(RefusedTasksText({"\tTask 1: a"}, ""), "(Task 1: a)");
  EXPECT_EQ(RefusedTasksText({" Task 1: a"}, ""), "( Task 1: a)");
  EXPECT_EQ(RefusedTasksText({"\r\n"}, ""), "()");
}

}  // namespace
}  // namespace webfetchwork
