#include "runtime/program_args.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace runtime {

namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The parser's reason in plain words, naming the word it could not take.
// An unknown word comes first: whatever else failed may follow from it.
std::string PlainReason(const CLI::App& cli, const CLI::ParseError& error) {
  const std::vector<std::string> extras = cli.remaining();
  if (!extras.empty()) {
    const std::string& word = extras.front();
    // A value after "=" may be a secret typed in the wrong place.
    if (word.starts_with("-")) return "unknown option '" + word.substr(0, word.find('=')) + "'";
    return "unexpected argument '" + word + "'";
  }
  const std::string text = OneLine(error.what());
  std::smatch parts;
  if (std::regex_match(text, parts, std::regex(R"((\S+): \d+ required \S+ missing)"))) {
    return parts.str(1) + " needs a value";
  }
  if (std::regex_match(text, parts, std::regex(R"(Could not convert: (\S+) = (.*))"))) {
    return parts.str(1) + " does not take '" + parts.str(2) + "'";
  }
  return text;
}

}  // namespace

std::string_view ProjectVersion() { return NERIMO_VERSION_TEXT; }

std::optional<int> ParseProgramArgs(CLI::App& cli, const ProgramAbout& about, int argc, char** argv) {
  const std::string name(about.name);
  cli.name(name);
  cli.description(std::string(about.summary));
  cli.footer("Example:\n  " + std::string(about.example));
  cli.set_version_flag("--version", name + " " + std::string(ProjectVersion()));
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(cli.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    return UsageError(about, PlainReason(cli, error));
  }
  return std::nullopt;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about) {
  CLI::App cli;
  return ParseProgramArgs(cli, about, argc, argv);
}

int UsageError(const ProgramAbout& about, std::string_view reason) {
  const std::string name(about.name);
  std::fprintf(stderr, "%s: %.*s; try '%s --help'\n", name.c_str(), static_cast<int>(reason.size()), reason.data(),
               name.c_str());
  return kExitUsage;
}

}  // namespace runtime
