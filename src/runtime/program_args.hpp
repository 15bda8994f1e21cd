// The command line every program of the suite answers alike: --help (what it
// is, its usage under its plain name, its options and an example) and
// --version on standard output with exit 0; a wrong word told in one line on
// standard error, with the way to the help, and exit 2. None of these starts
// anything or writes below the prefix. Exit 2 is for wrong usage only: a
// program that fails at run time (a file it cannot read) exits 1.
//
//   int main(int argc, char** argv) {
//     CLI::App cli;
//     cli.add_option("--port", port, "TCP port");
//     if (const auto ended = runtime::ParseProgramArgs(cli, kAbout, argc, argv)) return *ended;
//     ...
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace runtime {

// The suite's version ("2.1.0").
std::string_view ProjectVersion();

struct ProgramAbout {
  std::string_view name;     // "noteledger"
  std::string_view summary;  // one or more lines on what it is
  std::string_view example;  // how it is started, or how it is reached
};

// The exit code for wrong usage.
inline constexpr int kExitUsage = 2;

// Reads argv into `cli`, which holds the program's own options, after giving
// it `about` and --version. The help names an option's value by the option
// ("--port PORT") unless the program gave it a word ("--fixture FILE"). The
// exit code when the program ends here (0 after the help or the version,
// kExitUsage after a wrong word), nullopt when it goes on with what was read.
std::optional<int> ParseProgramArgs(CLI::App& cli, const ProgramAbout& about, int argc, char** argv);

// The same for a program that takes no arguments of its own.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about);

// A value the program gave no word for is named by its option in the help
// ("--max-frame FRAME"), not by the parser's type word; a positional by its
// own name alone; a needed option says "(required)". ParseProgramArgs does
// this; a program with its own parsing calls it for each command.
void PlainPlaceholders(CLI::App& cli);

// Takes into `option` a whole number from `low` to `high`, in decimal; any
// other value is wrong usage, told as "--port 70000 is out of range (1 to
// 65535)".
CLI::Option* InRange(CLI::Option* option, std::int64_t low, std::uint64_t high);

// Tells a usage fault found after parsing ("--size takes WIDTHxHEIGHT, not
// 7") as ParseProgramArgs tells its own, and returns kExitUsage.
int UsageError(const ProgramAbout& about, std::string_view reason);

}  // namespace runtime
