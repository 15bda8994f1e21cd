// The arguments every program of the suite answers, even one that takes no
// others: --help (what it is, how it is started, an example) and --version.
// Neither starts anything or writes below the prefix.
//
//   int main(int argc, char** argv) {
//     if (const auto answered = runtime::AnswerHelpOrVersion(argc, argv, kAbout)) return *answered;
//     ...
#pragma once

#include <optional>
#include <string_view>

namespace runtime {

// The suite's version ("2.1.0").
std::string_view ProjectVersion();

struct ProgramAbout {
  std::string_view name;     // "noteledger"
  std::string_view summary;  // one or more lines on what it is
  std::string_view example;  // how it is started, or how it is reached
};

// The exit code when argv asked for --help or --version (0; 2 for an
// argument it does not take, told on standard error), nullopt when there
// are no arguments.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about);

}  // namespace runtime
