// Compiled into every test program: unless the environment already names a
// prefix (a child the tests start inherits its parent's), each test runs in a
// fresh private $NERIMO_PREFIX, so no test reads or writes the user's own
// registry, logs or sockets, nor what an earlier test of the same process
// left behind (one process runs a whole suite).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path MakePrefix() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nerimo-tests-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  ::setenv("NERIMO_PREFIX", pattern.c_str(), 1);
  return pattern;
}

void RemovePrefix(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The process's own prefix serves static set-up and the time between tests.
class PrivatePrefix {
public:
  PrivatePrefix() {
    if (const char* set = std::getenv("NERIMO_PREFIX"); set != nullptr && *set != '\0') return;
    path_ = MakePrefix();
    if (path_.empty()) return;
    owner_ = ::getpid();
    ::testing::UnitTest::GetInstance()->listeners().Append(new PerTest(path_));
  }
  ~PrivatePrefix() {
    if (::getpid() == owner_) RemovePrefix(path_);
  }

private:
  class PerTest : public ::testing::EmptyTestEventListener {
  public:
    explicit PerTest(std::filesystem::path process) : process_(std::move(process)) {}
    void OnTestStart(const ::testing::TestInfo&) override {
      test_ = MakePrefix();
      // Running on in the shared prefix would hide what earlier cases left.
      if (test_.empty()) ADD_FAILURE() << "no private prefix could be made for this test";
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
      ::setenv("NERIMO_PREFIX", process_.c_str(), 1);
      RemovePrefix(test_);
      test_.clear();
    }

  private:
    std::filesystem::path process_;
    std::filesystem::path test_;
  };

  std::filesystem::path path_;
  pid_t owner_ = 0;
};

const PrivatePrefix kPrivatePrefix;

}  // namespace
