// The command line's own help, run in process: it neither logs in nor
// touches the prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetchwork/command_line.hpp"

namespace fetchwork {
namespace {

TEST(FetchworkHelp, EveryCommandShowsAnExample) {
  for (const std::vector<std::string>& asked :
       std::vector<std::vector<std::string>>{{"--help"}, {"profile", "--help"}, {"profile", "add", "--help"},
                                             {"setup", "--help"}, {"login", "--help"}, {"jobs", "--help"},
                                             {"tasks", "--help"}, {"download", "--help"}, {"log", "--help"},
                                             {"stop", "--help"}, {"delete", "--help"}, {"purge", "--help"},
                                             {"rerun", "--help"}, {"schedule", "--help"}, {"query", "--help"},
                                             {"queue", "--help"}, {"engine", "--help"}, {"version", "--help"}}) {
    std::vector<std::string> words{"fetchwork"};
    words.insert(words.end(), asked.begin(), asked.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    ::testing::internal::CaptureStdout();
    const int code = fetchwork::Run(static_cast<int>(argv.size()), argv.data());
    const std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << asked.front();
    EXPECT_NE(shown.find("Example:\n  fetchwork "), std::string::npos) << asked.front() << ": " << shown;
  }
}

// A global option's value is not taken for the command, a flag is no value.
TEST(FetchworkUsage, AnUnknownCommandIsNamedAfterTheGlobalOptions) {
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"--profile", "demo", "--port", "6444", "fetch"},
       "fetchwork: unknown command 'fetch'; 'fetchwork --help' lists the commands\n"},
      {{"--host", "db", "--user", "me", "--machine", "pc", "downlaod"},
       "fetchwork: unknown command 'downlaod'; did you mean 'download'?\n"},
      {{"--host=db", "--tsv", "--verbose", "fetch"},
       "fetchwork: unknown command 'fetch'; 'fetchwork --help' lists the commands\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"fetchwork"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    ::testing::internal::CaptureStderr();
    const int code = fetchwork::Run(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.says) << c.words.back();
    EXPECT_EQ(code, 2) << c.words.back();
  }
}

}  // namespace
}  // namespace fetchwork
