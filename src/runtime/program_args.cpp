/*
 * Gives the CLI11 parser one manner of answering for all programs that use it. ParseProgramArgs
 * sets the name, texts and version flag, has PlainPlaceholders rename the values, and then parses;
 * the parser reports help, version and faults as exceptions, which become printed text and an exit
 * code. The checks InRange attaches run during that parse, and PlainReason turns their complaints
 * and the parser's own into the one line UsageError prints. Options must be added before
 * ParseProgramArgs, as only those present are renamed and read.
 */
#include "runtime/program_args.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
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

// What the parser calls a value by its type ("TEXT", "UINT", "[TEXT,INT]").
bool ParserWord(const std::string& name) {
  // A program that chose one of these very words for its value has it replaced too.
  static constexpr std::array<std::string_view, 8> kWords{"TEXT", "INT",  "UINT",    "FLOAT",
                                                          "CHAR", "ENUM", "BOOLEAN", "COMPLEX"};
  return name.starts_with("[") || std::find(kWords.begin(), kWords.end(), name) != kWords.end();
}

}  // namespace

void PlainPlaceholders(CLI::App& cli) {
  for (CLI::Option* option : cli.get_options()) {
    // A flag takes no value and has type size 0, so it has nothing to name.
    if (option->get_type_size() == 0 || !ParserWord(option->get_type_name())) continue;
    if (option->get_positional()) {
      option->type_name("");
      continue;
    }
    std::string word = option->get_name(false, false);
    // Keeps what follows the last '-': "--max-frame" gives "frame", then "FRAME". A name without
    // '-' is kept whole, as npos + 1 is 0.
    word = word.substr(word.rfind('-') + 1);
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    option->type_name(word);
  }
  cli.get_formatter()->label("REQUIRED", "(required)");
}

namespace {

// The parser's reason in plain words, naming the word it could not take.
// An unknown word comes first: whatever else failed may follow from it.
std::string PlainReason(const CLI::App& cli, const CLI::ParseError& error) {
  // A misspelt "--usr" also leaves a required "--user" missing; the misspelling is what gets told.
  const std::vector<std::string> extras = cli.remaining();
  if (!extras.empty()) {
    const std::string& word = extras.front();
    // A value after "=" may be a secret typed in the wrong place.
    if (word.starts_with("-")) return "unknown option '" + word.substr(0, word.find('=')) + "'";
    return "unexpected argument '" + word + "'";
  }
  const std::string text = OneLine(error.what());
  // "--port: 70000 is out of range (1 to 65535)": the checks here word their
  // reason to follow the option's name.
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    if (const size_t colon = text.find(": "); colon != std::string::npos) {
      return text.substr(0, colon) + " " + text.substr(colon + 2);
    }
  }
  std::smatch parts;
  // The whole text must match, so any wording not foreseen here falls through to the parser's own
  // text below.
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
  PlainPlaceholders(cli);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(cli.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::ParseError& error) {
    // CallForHelp and CallForVersion derive from ParseError too, so their handlers must come
    // before this one.
    return UsageError(about, PlainReason(cli, error));
  }
  return std::nullopt;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about) {
  CLI::App cli;
  return ParseProgramArgs(cli, about, argc, argv);
}

// The check is a transform because it also rewrites the text, before the parser converts it to the
// option's type. Sign and magnitude are judged apart, so one check covers INT64_MIN up to
// UINT64_MAX. With -12 to 14, "-13" has magnitude 13, above the 12 that `low` allows, and is
// refused.
CLI::Option* InRange(CLI::Option* option, std::int64_t low, std::uint64_t high) {
  const std::string allowed = "(" + std::to_string(low) + " to " + std::to_string(high) + ")";
  // The captures are copies, as the check runs long after InRange has returned.
  const CLI::Validator decimal(
      [low, high, allowed](std::string& text) -> std::string {
        if (text.empty()) return "needs a value";
        const bool negative = text.starts_with('-');
        std::string_view digits(text);
        if (negative) digits.remove_prefix(1);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
          return text + " is not a whole number " + allowed;
        }
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        // "-0" is not below zero: it is judged as 0 and rewritten to "0".
        const bool below = negative && magnitude != 0;
        bool fits = ec == std::errc() && end == digits.data() + digits.size();
        if (fits && below) {
          // -low as a magnitude: it fits, as low is at least INT64_MIN.
          fits = low < 0 && magnitude <= 0 - static_cast<std::uint64_t>(low);
        } else if (fits) {
          // A negative `low` cast to unsigned would be huge and refuse every value, so it is
          // compared only when above 0.
          fits = magnitude <= high && (low <= 0 || magnitude >= static_cast<std::uint64_t>(low));
        }
        if (!fits) return text + " is out of range " + allowed;
        // The parser would read "010" as octal.
        text = (below ? "-" : "") + std::to_string(magnitude);
        // An empty answer tells the parser that the value is accepted.
        return "";
      },
      "");
  return option->transform(decimal);
}

int UsageError(const ProgramAbout& about, std::string_view reason) {
  const std::string name(about.name);
  // A string_view need not end in a null, so its length is passed along.
  std::fprintf(stderr, "%s: %.*s; try '%s --help'\n", name.c_str(), static_cast<int>(reason.size()), reason.data(),
               name.c_str());
  return kExitUsage;
}

}  // namespace runtime
