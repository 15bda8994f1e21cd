// Runs part of a test in a second process: the test executable starts itself
// again and, instead of the tests, runs one action registered with
// NERIMO_CHILD_ACTION (chosen by the environment variable NERIMO_TEST_CHILD).
// The child inherits the environment, so it sees the same $NERIMO_PREFIX.
//
//   NERIMO_CHILD_ACTION(PrintSetting) {
//     std::printf("%s", runtime::Regional().DecimalSymbol.c_str());
//     return 0;
//   }
//   ...
//   runtime::testing::ChildResult result = runtime::testing::RunChild("PrintSetting");
//   EXPECT_EQ(result.output, ",");
//
// The action runs during the static initialisation of the test executable,
// before main: it may use the runtime, not GoogleTest. What it prints on
// standard output comes back as `output`; its return value is the exit code
// (an exception that escapes it is printed on standard error and gives 99).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

namespace runtime::testing {

struct ChildResult {
  int exitCode;  // 128 + the signal number when a signal ended the child
  std::string output;
};

class ChildProcess {
public:
  explicit ChildProcess(std::string_view action);
  // Kills a child that is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the child to end and collects its output; when `deadline`
  // passes first, kills it and throws std::runtime_error.
  ChildResult Wait(std::chrono::milliseconds deadline = std::chrono::seconds(30));

private:
  pid_t pid_ = -1;
  int outputFd_ = -1;
  int pidFd_ = -1;
};

inline ChildResult RunChild(std::string_view action,
                            std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  return ChildProcess(action).Wait(deadline);
}

namespace internal {
struct ChildActionHook {
  ChildActionHook(const char* name, int (*action)());
};
}  // namespace internal

}  // namespace runtime::testing

#define NERIMO_CHILD_ACTION(name)                                                              \
  static int NerimoChildAction_##name();                                                       \
  static const ::runtime::testing::internal::ChildActionHook nerimoChildActionHook_##name{#name, \
                                                                                         &NerimoChildAction_##name}; \
  static int NerimoChildAction_##name()
