// ClientQuery's answer read into rows: plain texts straight from the answer,
// everything else as the JSON parser reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetchwork/engine.hpp"

namespace fetchwork {
namespace {

// ReadRows ends with this text when the JSON is well formed up to a value that can't be a row: a
// list or object inside the list, or a whole answer that is a text, a number or an object. The
// tests compare it whole, so a change of wording must be made in both places.
constexpr const char* kNotRows = "the engine answered the query with something other than rows";
// The text for an answer that breaks off or isn't valid JSON, including an empty one, a raw
// control character inside a text and bytes that aren't valid UTF-8.
constexpr const char* kUnreadable = "the engine's answer to the query could not be read";

// Rows are handed on before the rest of the answer is known to be good, so a caller may have used
// some when the Failure comes. In ["a",1x] the number ends at the x, so "a" and "1" are taken
// before the failure; in ["a","b the second text never closes, so only "a" is.
TEST(FetchworkQueryAnswer, RowsAndFailuresAreThoseOfTheParserReadingTheWholeAnswer) {
  using namespace std::string_literals;
  const struct {
    // Answers with a zero byte need the s suffix, since a plain literal would be cut at that byte.
    // After the closed list a zero byte ends the reading without failure; inside the list it makes
    // the answer unreadable.
    std::string answer;
    // A null inside the list is a row with the text "null", while an answer that is null as a
    // whole gives no rows.
    std::vector<std::string> rows;
    const char* failure;  // nullptr: read whole
  } cases[] = {
      {R"(["a|b","","c"])", {"a|b", "", "c"}, nullptr},
      {" \t\r\n[ \"x\" ,\n\"y\" ] \n", {"x", "y"}, nullptr},
      {"[]", {}, nullptr},
      {"[ ]", {}, nullptr},
      {"null", {}, nullptr},
      // Escapes, and texts the parser checks, come as it reads them.
      {R"(["a\"b\\c","\t\u00e9\u0001","\\","x\\\"y"])", {"a\"b\\c", "\t\xc3\xa9\x01", "\\", "x\\\"y"}, nullptr},
      {"[\"~\x7f\",\"caf\xc3\xa9\"]", {"~\x7f", "caf\xc3\xa9"}, nullptr},
      {"[1,-2.5,true,null,\"z\"]", {"1", "-2.5", "true", "null", "z"}, nullptr},
      // Plain texts after one that is not, each once.
      {R"(["a","b\"c","d","e"])", {"a", "b\"c", "d", "e"}, nullptr},
      {R"(["a","\u00e9","b",)", {"a", "\xc3\xa9", "b"}, kUnreadable},
      {"[\"a\"] \0tail"s, {"a"}, nullptr},
      // The rows before a failure are taken.
      {R"(["a",["b"]])", {"a"}, kNotRows},
      {R"(["a",{"b":1}])", {"a"}, kNotRows},
      {R"("a")", {}, kNotRows},
      {"7", {}, kNotRows},
      {R"({"a":1})", {}, kNotRows},
      {"", {}, kUnreadable},
      {"[", {}, kUnreadable},
      {R"(["a")", {"a"}, kUnreadable},
      {R"(["a",])", {"a"}, kUnreadable},
      {R"(["a" "b"])", {"a"}, kUnreadable},
      {R"(["a"]])", {"a"}, kUnreadable},
      {R"(["a"] x)", {"a"}, kUnreadable},
      {R"(["a",1x])", {"a", "1"}, kUnreadable},
      {R"(["a",nul])", {"a"}, kUnreadable},
      {R"(["a","b)", {"a"}, kUnreadable},
      {R"(["a","b\"])", {"a"}, kUnreadable},
      {R"(["a","\q"])", {"a"}, kUnreadable},
      {"[\"a\",\"tab\there\"]", {"a"}, kUnreadable},
      {"[\"a\",\"nul\0\"]"s, {"a"}, kUnreadable},
      {"[\"a\",\"bad\xff\"]", {"a"}, kUnreadable},
      {"[\"a\",\"\xed\xa0\x80\"]", {"a"}, kUnreadable},
      {"[\"a\",1\0]"s, {"a", "1"}, kUnreadable},
      {"[\"a\"\0]"s, {"a"}, kUnreadable},
      {"[\"a\",\xef\xbb\xbf" "1]", {"a"}, kUnreadable},
      {"\xef\xbb\xbf[\"a\"]", {"a"}, nullptr},
  };
  for (const auto& c : cases) {
    // Declared outside the try block so that the rows taken before a Failure can still be compared
    // after it.
    std::vector<std::string> rows;
    std::string failure;
    try {
      // Each view is copied into a string at once, so the comparison doesn't depend on how long
      // the viewed text lives.
      ReadRows(c.answer, [&rows](std::string_view row) { rows.emplace_back(row); });
    } catch (const Failure& error) {
      // Only Failure is caught: an exception of another type, such as the JSON parser's own, would
      // leave the loop and fail the test.
      failure = error.what();
      EXPECT_EQ(error.Code(), kExitFailed) << c.answer;
    }
    EXPECT_EQ(rows, c.rows) << c.answer;
    // A null pointer can't be compared with a std::string, so a case without failure is turned
    // into the empty text that `failure` keeps when nothing is raised.
    EXPECT_EQ(failure, c.failure ? c.failure : "") << c.answer;
  }
}

// A refusal, a login the data server did not answer in time and one whose
// answer was lost are told apart; a refusal points to `profile add` only
// where a profile was used.
TEST(FetchworkLogin, AFailedLoginSaysWhetherItWasRefusedOrNotAnsweredInTime) {
  LoginSettings settings;
  settings.host = "127.0.0.1";
  settings.port = "6444";
  const struct {
    // Changes the line of a refusal only: both timed-out cases expect the same text.
    bool saved;
    LoginEnd how;
    int code;
    // The 120 s in these lines is kLoginAnswerWait written out, so changing that constant means
    // changing them too.
    std::string line;
  } cases[] = {
      {true, LoginEnd::kRefused, kExitFailed,
       "Unable to login to dataserver 127.0.0.1:6444; check the user name and password ('fetchwork profile add' "
       "saves a profile again with new ones)"},
      {false, LoginEnd::kRefused, kExitFailed,
       "Unable to login to dataserver 127.0.0.1:6444; check the user name and password"},
      {true, LoginEnd::kTimedOut, kExitUnreachable,
       "the data server did not answer the login within 120 s; 127.0.0.1:6444 takes connections but answers late: "
       "try again later"},
      {false, LoginEnd::kTimedOut, kExitUnreachable,
       "the data server did not answer the login within 120 s; 127.0.0.1:6444 takes connections but answers late: "
       "try again later"},
      {true, LoginEnd::kAnswerLost, kExitUnreachable,
       "the answer of the data server 127.0.0.1:6444 to the login was lost; try again"},
  };
  for (const auto& c : cases) {
    settings.saved = c.saved;
    const Failure failure = LoginFailure(settings, c.how);
    EXPECT_EQ(failure.Code(), c.code);
    EXPECT_EQ(failure.what(), c.line);
    // Checked in both directions: a refusal must begin with kLoginRefused, and a timed-out or lost
    // answer must not, or it would be taken for one.
    EXPECT_EQ(std::string_view(failure.what()).starts_with(kLoginRefused), c.how == LoginEnd::kRefused);
  }
}

TEST(FetchworkBusyEngine, TheWaitSaysItsBoundAndTheEndAtItSaysWhatHeldTheEngine) {
  const struct {
    // Empty when no task is known to be running; both lines then speak of another request instead
    // of a task.
    std::string running;
    // Alters the closing line only; the waiting line is the same either way.
    bool partlyDone;
    std::string waiting;
    std::string end;
  } cases[] = {
      {"101", false, "waiting: the engine is downloading task 101; this command waits up to 150 s for its turn",
       "the engine is still downloading task 101 after 150 s; the request was not sent; try again later"},
      {"", false,
       "waiting: the engine is serving another request to the data server; this command waits up to 150 s for its "
       "turn",
       "the engine is still busy with another command's request to the data server after 150 s; the request was "
       "not sent; try again later"},
      {"", true,
       "waiting: the engine is serving another request to the data server; this command waits up to 150 s for its "
       "turn",
       "the engine is still busy with another command's request to the data server after 150 s; the request was "
       "carried out in part; the rest was not sent; try again later"},
      // A task id is the engine's text: it stays on the line.
      {"1\n2", false, "waiting: the engine is downloading task 1\\n2; this command waits up to 150 s for its turn",
       "the engine is still downloading task 1\\n2 after 150 s; the request was not sent; try again later"},
  };
  for (const auto& c : cases) {
    // The constant is passed rather than BusyWait(), so NERIMO_FETCHWORK_BUSY_WAIT in the
    // environment can't change the 150 s expected here.
    EXPECT_EQ(BusyWaitLine(c.running, kBusyWait), c.waiting);
    const Failure end = StillBusy(c.running, kBusyWait, c.partlyDone);
    EXPECT_EQ(end.what(), c.end);
    // The engine cannot serve the command now, as one out of reach cannot.
    EXPECT_EQ(end.Code(), kExitUnreachable);
  }
}

}  // namespace
}  // namespace fetchwork
