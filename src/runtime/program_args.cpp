#include "runtime/program_args.hpp"

#include <cstdio>
#include <string>

namespace runtime {

std::string_view ProjectVersion() { return NERIMO_VERSION_TEXT; }

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const ProgramAbout& about) {
  if (argc < 2) return std::nullopt;
  const std::string name(about.name);
  const std::string given = argv[1];
  if (argc == 2 && (given == "--help" || given == "-h")) {
    std::printf("%s: %.*s\n\nUsage: %s [--help | --version]\n\nExample:\n  %.*s\n", name.c_str(),
                static_cast<int>(about.summary.size()), about.summary.data(), name.c_str(),
                static_cast<int>(about.example.size()), about.example.data());
    return 0;
  }
  if (argc == 2 && given == "--version") {
    std::printf("%s %.*s\n", name.c_str(), static_cast<int>(ProjectVersion().size()), ProjectVersion().data());
    return 0;
  }
  std::fprintf(stderr, "%s: takes no arguments but --help and --version; '%s --help' says how it is started\n",
               name.c_str(), name.c_str());
  return 2;
}

}  // namespace runtime
