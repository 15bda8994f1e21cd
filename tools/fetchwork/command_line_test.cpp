// The command line's own help, run in process: it neither logs in nor
// touches the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fetchwork/command_line.hpp"

namespace fetchwork {
namespace {

// One finished run: the two streams are kept apart, so a test can ask that help lands on standard
// output and a complaint on standard error.
struct Ran {
  int code;
  std::string out;
  std::string err;
};

// `fetchwork` with `words`, in process.
Ran RunWith(std::vector<std::string> words) {
  // The program's name takes the place of argv[0]. It goes in before any pointer is taken, since
  // inserting may move the strings and leave earlier pointers dangling. `words` is a copy, so the
  // caller's list stays as it was.
  words.insert(words.begin(), "fetchwork");
  std::vector<char*> argv;
  // By reference: the pointers lead into the strings of `words` itself, which live until this
  // function returns and so outlast the call to Run.
  for (std::string& word : words) argv.push_back(word.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int code = fetchwork::Run(static_cast<int>(argv.size()), argv.data());
  // Fetching the text also ends the capture and gives the stream back. Both streams must be
  // fetched before the next RunWith, since googletest allows one capture per stream at a time.
  std::string out = ::testing::internal::GetCapturedStdout();
  return {code, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// Reads each help text twice over: for what it must hold, then for words it must not. The checks
// are EXPECTs, so one run reports every command that falls short.
TEST(FetchworkHelp, EveryCommandShowsAnExampleAndTheGlobalOptionsInPlainWords) {
  for (const std::vector<std::string>& asked :
       std::vector<std::vector<std::string>>{{"--help"}, {"profile", "--help"}, {"profile", "add", "--help"},
                                             {"setup", "--help"}, {"login", "--help"}, {"jobs", "--help"},
                                             {"tasks", "--help"}, {"download", "--help"}, {"log", "--help"},
                                             {"stop", "--help"}, {"delete", "--help"}, {"purge", "--help"},
                                             {"rerun", "--help"}, {"schedule", "--help"}, {"query", "--help"},
                                             {"queue", "--help"}, {"engine", "--help"}, {"version", "--help"}}) {
    const Ran ran = RunWith(asked);
    const std::string& shown = ran.out;
    EXPECT_EQ(ran.code, 0) << asked.front();
    // The pattern spans the line break: the heading alone is not enough, an indented `fetchwork`
    // command must follow on the very next line.
    EXPECT_NE(shown.find("Example:\n  fetchwork "), std::string::npos) << asked.front() << ": " << shown;
    // Leaves out the bare `--help`, the one entry of a single word, which need not have a "Global
    // options" section.
    if (asked.size() > 1) {
      EXPECT_NE(shown.find("Global options:\n"), std::string::npos) << asked.front() << ": " << shown;
      EXPECT_NE(shown.find("  --verbose "), std::string::npos) << asked.front() << ": " << shown;
    }
    // The parser's own words for types and checks.
    for (const char* word : {" TEXT", " INT", "INT:", ":ID", "FLOAT", ":{", "WHAT", " in [", "REQUIRED"}) {
      // The search heeds case, and the leading blanks matter: " INT" finds a type after an
      // option's name but not the letters inside NERIMO_PRINTER, which the top help must show.
      EXPECT_EQ(shown.find(word), std::string::npos) << word << " in " << asked.front() << ": " << shown;
    }
  }
  // The other half of the rule above: where a type's name may not stand, a word for the value
  // does. The blank at the end keeps a longer word from matching.
  EXPECT_NE(RunWith({"download", "--help"}).out.find("--task TASK "), std::string::npos);
  EXPECT_NE(RunWith({"--help"}).out.find("--port PORT "), std::string::npos);

  const std::string top = RunWith({"--help"}).out;
  // The blanks are part of the check: "2" with four after it and "130" with two both start their
  // text in the eighth column.
  for (const char* told : {"Exit codes:\n", "  2    wrong usage", "  130  interrupted", "  143  ended by SIGTERM", "Environment:\n",
                           "  NERIMO_PREFIX ", "  NERIMO_PRINTER ", "  FETCHWORK_PASSWORD "}) {
    EXPECT_NE(top.find(told), std::string::npos) << told << " in " << top;
  }
}

// The global options a command's help lists: "" when it lists none.
std::string GlobalOptionsOf(const std::string& help) {
  const size_t from = help.find("Global options:\n");
  if (from == std::string::npos) return "";
  // The second search starts at `from`, so an earlier example cannot cut the section short.
  // Whatever stands between the options and the example, such as the exit codes of `download`, is
  // returned too. With no example, substr stops at the end of the text.
  return help.substr(from, help.find("\nExample:", from) - from);
}

// The login options show only under the commands that log in; a command
// that does not shows only the global options it uses.
TEST(FetchworkHelp, TheLoginOptionsShowOnlyWhereTheCommandLogsIn) {
  const std::vector<std::string> login{"  --profile NAME ", "  --host ", "  --port PORT ", "  --user ", "  --machine "};
  // Both the expected list of a command that logs in and the full set looked for in each case: an
  // option has to be in here to be checked at all.
  const std::vector<std::string> all{"  --profile NAME ", "  --host ", "  --port PORT ", "  --user ",
                                     "  --machine ",      "  --tsv ",  "  --verbose "};
  // `shown` is exact: an option of `all` that a row leaves out must be absent from that command's
  // help.
  const struct {
    std::vector<std::string> asked;
    std::vector<std::string> shown;
  } cases[] = {
      {{"profile", "--help"}, {"  --verbose "}},
      {{"profile", "add", "--help"}, {"  --verbose "}},
      {{"profile", "list", "--help"}, {"  --tsv ", "  --verbose "}},
      {{"profile", "remove", "--help"}, {"  --verbose "}},
      {{"setup", "--help"}, {"  --verbose "}},
      {{"login", "--help"}, all},    {{"jobs", "--help"}, all},     {{"tasks", "--help"}, all},
      {{"download", "--help"}, all}, {{"log", "--help"}, all},      {{"stop", "--help"}, all},
      {{"delete", "--help"}, all},   {{"purge", "--help"}, all},    {{"rerun", "--help"}, all},
      {{"schedule", "--help"}, all}, {{"query", "--help"}, all},    {{"queue", "--help"}, all},
      {{"engine", "--help"}, all},   {{"version", "--help"}, all},
  };
  for (const auto& c : cases) {
    // A label for failures only. It needs two words in each row, so `profile list --help` reads as
    // "profile list".
    const std::string asked = c.asked.front() + " " + c.asked[1];
    const Ran ran = RunWith(c.asked);
    // ASSERT, not EXPECT: without a help text the option checks below would only add noise.
    ASSERT_EQ(ran.code, 0) << asked;
    const std::string globals = GlobalOptionsOf(ran.out);
    for (const std::string& option : all) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), option) != c.shown.end();
      // Compares two truths, so it fails both ways: for `profile list`, a missing "--tsv" is an
      // error and so is a "--port" that appears.
      EXPECT_EQ(globals.find(option) != std::string::npos, expected) << option << " in " << asked << ": " << ran.out;
    }
  }
  // `profile list` names no login option anywhere.
  const std::string list = RunWith({"profile", "list", "--help"}).out;
  // Searches the whole text rather than the global section, so a mention in the description or the
  // example counts as well.
  for (const std::string& option : login) EXPECT_EQ(list.find(option), std::string::npos) << option << ": " << list;
}

// `download --help` says what to give, what it prints and how it ends.
TEST(FetchworkHelp, DownloadSaysWhatToGiveWhatItPrintsAndItsExitCodes) {
  const std::string help = RunWith({"download", "--help"}).out;
  // Entries ending in a line break pin the line to its end; the one for exit code 3 stops midway
  // and leaves the rest of its wording free.
  for (const char* told : {"exactly one of --task or --job", "one line per task as it ends",
                           "  Task 101 done: ", "  Task 102 failed: ", "Exit codes:\n",
                           "  0    every task done, also when a status waits for the data server\n",
                           "  1    a task failed or was not queued\n", "  3    a task failed and the data server cannot",
                           "  130  interrupted"}) {
    EXPECT_NE(help.find(told), std::string::npos) << told << " in " << help;
  }
  // After the options, before the example.
  EXPECT_LT(help.find("Global options:\n"), help.find("Exit codes:\n")) << help;
  // A heading not found gives npos, the largest size_t. Missing exit codes would pass as the right
  // side of the comparison above, but fail here as the left side.
  EXPECT_LT(help.find("Exit codes:\n"), help.find("Example:\n")) << help;
}

// The word nobody expected is named, with the option it was meant for; a
// global option's value is not taken for the command, a flag is no value.
TEST(FetchworkUsage, AMisplacedWordIsNamedWithWhatWasMeant) {
  const struct {
    std::vector<std::string> words;
    // The whole of standard error, final line break included, not a part to search for.
    const char* says;
  } cases[] = {
      {{"--profile", "demo", "--port", "6444", "fetch"},
       "fetchwork: unknown command 'fetch'; try 'fetchwork --help'\n"},
      {{"--host", "db", "--user", "me", "--machine", "pc", "downlaod"},
       "fetchwork: unknown command 'downlaod'; did you mean 'download'?\n"},
      {{"--host=db", "--tsv", "--verbose", "fetch"},
       "fetchwork: unknown command 'fetch'; try 'fetchwork --help'\n"},
      {{"download", "101"}, "fetchwork: unexpected '101'; did you mean '--task 101'?\n"},
      {{"tasks", "7"}, "fetchwork: unexpected '7'; did you mean '--job 7'?\n"},
      {{"tasks", "--jbo", "1"}, "fetchwork: unknown option '--jbo'; did you mean '--job 1'?\n"},
      {{"--profil", "x", "jobs"}, "fetchwork: unknown option '--profil'; did you mean '--profile x'?\n"},
      {{"-V"}, "fetchwork: unknown option '-V'; did you mean '--version' or '--verbose'?\n"},
      {{"jobs", "--bogus"}, "fetchwork: unknown option '--bogus'; try 'fetchwork jobs --help'\n"},
      {{"profile", "ad", "x"}, "fetchwork: unknown command 'ad'; did you mean 'add'?\n"},
      {{"query", "SELECT", "1"}, "fetchwork: unexpected '1'; try 'fetchwork query --help'\n"},
      // A password typed on the command line is not repeated.
      {{"login", "--password", "S3cret!"},
       "fetchwork: unknown option '--password'; try 'fetchwork login --help' (a password is read "
       "from FETCHWORK_PASSWORD or standard input only)\n"},
      {{"profile", "list", "S3cret!"},
       "fetchwork: unexpected arguments: a value, not repeated here (a password is read from FETCHWORK_PASSWORD or "
       "standard input only)\n"},
      // The parser's own complaints, in the command's words.
      {{"engine"}, "fetchwork: 'fetchwork engine' needs stop or start; try 'fetchwork engine --help'\n"},
      {{"download", "--task", "101", "--task", "102"},
       "fetchwork: --task is given more than once; try 'fetchwork download --help'\n"},
      {{"engine", "go"}, "fetchwork: ACTION: one of stop or start, not \"go\"; try 'fetchwork engine --help'\n"},
      {{"--port", "abc", "jobs"}, "fetchwork: --port: a port is a whole number from 1 to 65535, not \"abc\"; "
                                  "try 'fetchwork jobs --help'\n"},
      {{"download", "--task"}, "fetchwork: --task needs a value; try 'fetchwork download --help'\n"},
      {{"profile"}, "fetchwork: a command is needed; try 'fetchwork profile --help'\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = RunWith(c.words);
    // Equality also shows that nothing else was said: no second message, and no "S3cret!" in the
    // rows that pass a password.
    EXPECT_EQ(ran.err, c.says) << c.words.back();
    EXPECT_EQ(ran.code, 2) << c.words.back();
  }
}

}  // namespace
}  // namespace fetchwork
