/*
 * Runs ParseProgramArgs in this process with standard output and error captured, so that the exit
 * code, the printed text and the values read can be compared. Options binds options of several
 * kinds to its fields, and Parse feeds them a list of words as a command line. Parsing changes
 * both the parser and the fields, so each command line gets a fresh Options.
 */
#include "runtime/program_args.hpp"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace runtime {
namespace {

const ProgramAbout kAbout{"tally", "Counts things.", "tally --port 6444"};

// `ended` is the exit code, or empty when the program would go on with what was read.
struct Ran {
  std::optional<int> ended;
  std::string out, err;
};

// `cli` given `words`, in process.
Ran Parse(CLI::App& cli, std::vector<std::string> words) {
  // The parser skips argv[0], so without this the first real word would be lost.
  words.insert(words.begin(), "tally");
  std::vector<char*> argv;
  // The pointers lead into `words`, so they are taken only after the insertion, which may move the
  // strings.
  for (std::string& word : words) argv.push_back(word.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const std::optional<int> ended = ParseProgramArgs(cli, kAbout, static_cast<int>(argv.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();
  return {ended, std::move(out), ::testing::internal::GetCapturedStderr()};
}

// Options of every kind the suite's programs take.
struct Options {
  // The parser keeps references to the fields below and writes to them while parsing, so they must
  // outlive the parse.
  CLI::App cli;
  uint16_t port = 6444;
  int64_t timeout = 500;
  size_t bytes = 0;
  int32_t offset = 0;
  std::string user, fixture;
  std::vector<std::string> sql;
  std::string script;
  bool raw = false;

  Options() {
    // The default must be captured for the help to show it, as "PORT=6444".
    InRange(cli.add_option("--port", port, "TCP port"), 1, 65535)->capture_default_str();
    InRange(cli.add_option("--frame-timeout", timeout, "Milliseconds"), 0, std::numeric_limits<int64_t>::max());
    InRange(cli.add_option("--max-frame", bytes, "Bytes"), 0, std::numeric_limits<uint64_t>::max());
    InRange(cli.add_option("--offset", offset, "Hours from UTC"), -12, 14);
    // Being required, it must be in every command line that is to get as far as its other faults
    // or succeed.
    cli.add_option("--user", user, "User name")->required();
    cli.add_option("--fixture", fixture, "Fixture script")->type_name("FILE");
    cli.add_option("--sql", sql, "SQL to run");
    cli.add_option("script", script, "the page script");
    cli.add_flag("--raw", raw, "Raw answers");
  }
};

TEST(ProgramArgs, HelpNamesEveryValueInPlainWords) {
  Options options;
  const Ran help = Parse(options.cli, {"--help"});
  // Help ends the parse before required options are looked for, so leaving out --user does no harm
  // here.
  EXPECT_EQ(help.ended, 0);
  for (const char* shown : {"  --port PORT=6444 ", "  --frame-timeout TIMEOUT ", "  --max-frame FRAME ",
                            "  --user USER (required) ", "  --fixture FILE ", "  --sql SQL ... ", "  script ",
                            "  --raw ", "Usage: tally [OPTIONS] [script]\n"}) {
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown << " in " << help.out;
  }
  // "INT" also finds "UINT", the parser's word for the unsigned options.
  for (const char* word : {"TEXT", "INT", "FLOAT", "REQUIRED"}) {
    EXPECT_EQ(help.out.find(word), std::string::npos) << word << " in " << help.out;
  }
}

TEST(ProgramArgs, ANumberOutsideItsRangeOrOfTheWrongKindIsToldWithWhatIsAllowed) {
  // The numbers lie just outside their ranges, such as 0 and 70000 for a port, or 2^63 and 2^64
  // for the widest ones. "0x50" shows that hexadecimal is refused, not read as 80.
  const struct {
    std::vector<std::string> words;
    std::string told;  // between "tally: " and "; try 'tally --help'"
  } cases[] = {
      {{"--port", "70000"}, "--port 70000 is out of range (1 to 65535)"},
      {{"--port", "0"}, "--port 0 is out of range (1 to 65535)"},
      {{"--port", "-1"}, "--port -1 is out of range (1 to 65535)"},
      {{"--port", "many"}, "--port many is not a whole number (1 to 65535)"},
      {{"--port", "0x50"}, "--port 0x50 is not a whole number (1 to 65535)"},
      {{"--port", "64.5"}, "--port 64.5 is not a whole number (1 to 65535)"},
      {{"--port="}, "--port needs a value"},
      {{"--frame-timeout", "-5"}, "--frame-timeout -5 is out of range (0 to 9223372036854775807)"},
      {{"--frame-timeout", "9223372036854775808"},
       "--frame-timeout 9223372036854775808 is out of range (0 to 9223372036854775807)"},
      // Beyond any 64-bit number, and a negative one the type would wrap.
      {{"--max-frame", "18446744073709551616"},
       "--max-frame 18446744073709551616 is out of range (0 to 18446744073709551615)"},
      {{"--max-frame", "-1"}, "--max-frame -1 is out of range (0 to 18446744073709551615)"},
      {{"--offset", "-13"}, "--offset -13 is out of range (-12 to 14)"},
  };
  for (const auto& c : cases) {
    Options options;
    // With --user given, the fault under test is the only one there is to tell.
    std::vector<std::string> words{"--user", "demo"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const Ran ran = Parse(options.cli, words);
    EXPECT_EQ(ran.ended, kExitUsage) << c.told;
    EXPECT_EQ(ran.out, "") << c.told;
    // Comparing the whole text also proves that just one line was written.
    EXPECT_EQ(ran.err, "tally: " + c.told + "; try 'tally --help'\n");
  }
}

// "010" must give 10, not the octal 8. The other values sit on the ends of their ranges, which are
// included; 18446744073709551615 would not survive a detour through a signed type.
TEST(ProgramArgs, ANumberInRangeIsTakenAsDecimal) {
  Options options;
  const Ran ran = Parse(options.cli, {"--user", "demo", "--port", "010", "--frame-timeout", "0", "--max-frame",
                                      "18446744073709551615", "--offset", "-12"});
  // The fields mean nothing after a failed parse, so the test stops here and shows the message.
  ASSERT_EQ(ran.ended, std::nullopt) << ran.err;
  EXPECT_EQ(options.port, 10);
  EXPECT_EQ(options.timeout, 0);
  EXPECT_EQ(options.bytes, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(options.offset, -12);
}

}  // namespace
}  // namespace runtime
