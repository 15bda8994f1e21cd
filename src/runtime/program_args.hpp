// The command line every program of the suite answers alike: --help (what it
// is, its usage under its plain name, its options and an example) and
// --version on standard output with exit 0; a wrong word told in one line on
// standard error, with the way to the help, and exit 2. None of these starts
// anything or writes below the prefix.
//
//   int main(int argc, char** argv) {
//     CLI::App cli;
//     cli.add_option("--port", port, "TCP port");
//     if (const auto ended = runtime::ParseProgramArgs(cli, kAbout, argc, argv)) return *ended;
//     ...
#pragma once

#include <optional>
#include <string_view>

namespace CLI {
class App;
}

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
// it `about` and --version. The exit code when the program ends here (0 after
// the help or the version, kExitUsage after a wrong word), nullopt when it
// goes on with what was read.
std::optional<int> ParseProgramArgs(CLI::App& cli, const ProgramAbout& about, int argc, char** argv);

// The same for a program that takes no arguments of its own.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about);

// Tells a usage fault found after parsing ("--size takes WIDTHxHEIGHT, not
// 7") as ParseProgramArgs tells its own, and returns kExitUsage.
int UsageError(const ProgramAbout& about, std::string_view reason);

}  // namespace runtime
