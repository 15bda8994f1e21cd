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

}  // namespace
}  // namespace fetchwork
