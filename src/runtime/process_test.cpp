/*
 * Starts real programs with StartDetached and looks at them from outside: through /proc while they
 * run, and through the error log once they have ended. The shell commands print to standard error
 * because that is the one output StartDetached keeps. Reading a log too early would miss what the
 * program has yet to write, so each read follows EndsWithin. The environment test changes this
 * process's own variables, as a started program takes its environment from them, and puts the
 * earlier values back at its end.
 */
#include "runtime/process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/com_error.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/testing/errors.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/temp_prefix.hpp"

namespace runtime {
namespace {

namespace fs = std::filesystem;

// The fields of /proc/<pid>/stat after the command name: state first.
std::vector<std::string> StatFields(int64_t pid) {
  // The command name stands in parentheses and may itself hold spaces or a ')', so the split
  // begins after the last one: "12 (a) b) S 1" gives "S" and "1". The parent's id is then at index
  // 1 and the session's at index 3. With no ')' at all, npos + 1 wraps to 0, so an empty text
  // gives no fields.
  const std::string stat = testing::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream rest(stat.substr(stat.rfind(')') + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// What follows "name:" on its line, leading blanks included, or an empty string when no line has
// that name. The colon is part of the match, so a name does not match a longer one that begins
// with it.
std::string StatusLine(int64_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name + ":")) return line.substr(name.size() + 1);
  }
  return {};
}

TEST(ProcessTest, AProgramStartedDetachedHasItsOwnSessionNoParentHereAndNoneOfItsStartersDescriptors) {
  testing::TempPrefix prefix;
  const fs::path errorLog = prefix.Path() / "program.err";
  int inherited[2];
  ASSERT_EQ(::pipe(inherited), 0);  // inheritable, as a careless starter's pipe would be
  // A signal the starter blocks stays blocked in its children unless undone.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  // Thirty seconds leave time for the checks below; the test kills the program when they are done.
  const int64_t pid = StartDetached("/bin/sleep", {"30"}, errorLog);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(inherited[1]);
  ASSERT_GT(pid, 0);
  // Had the program kept the write end, the pipe would not end while it runs.
  EXPECT_TRUE(WaitForDescriptor(inherited[0], POLLIN, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  char byte;
  // Nothing was ever written to the pipe, so 0 means its end, which comes only once no process
  // holds the write end.
  EXPECT_EQ(::read(inherited[0], &byte, 1), 0);
  ::close(inherited[0]);

  const std::vector<std::string> fields = StatFields(pid);
  // The checks below index up to 3, so fewer than four fields must end the test here.
  ASSERT_GE(fields.size(), 4u);
  EXPECT_NE(fields[1], std::to_string(::getpid())) << "its parent";
  EXPECT_NE(fields[3], std::to_string(::getsid(0))) << "a session of its own";
  EXPECT_NE(fields[3], std::to_string(pid)) << "which it does not lead, so it can never take a terminal";
  // SigBlk is a hexadecimal mask with bit n - 1 for signal n. SIGUSR1, where it is signal 10,
  // would show as 200.
  EXPECT_EQ(std::stoull(StatusLine(pid, "SigBlk"), nullptr, 16), 0u);

  // read_symlink throws when the descriptor is not open, so a closed one fails the test as well.
  const auto target = [&](int fd) {
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
  };
  EXPECT_EQ(target(0), "/dev/null");
  EXPECT_EQ(target(1), "/dev/null");
  // The kernel gives the opened file's resolved path, so this holds as long as the prefix path has
  // no symbolic link in it.
  EXPECT_EQ(target(2), errorLog);

  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  EXPECT_TRUE(testing::EndsWithin(static_cast<pid_t>(pid), std::chrono::seconds(10)));
}

TEST(ProcessTest, StandardErrorIsAppendedToTheErrorLog) {
  testing::TempPrefix prefix;
  const fs::path errorLog = prefix.Path() / "program.err";
  testing::WriteFile(errorLog, "earlier\n");
  // After -c and its command, sh takes the next word as $0 and the one after as $1, so "two args"
  // in the log shows that both arrived, apart and in order.
  const int64_t pid = StartDetached("/bin/sh", {"-c", "echo \"$0 $1\" >&2", "two", "args"}, errorLog);
  ASSERT_TRUE(testing::EndsWithin(static_cast<pid_t>(pid), std::chrono::seconds(10)));
  EXPECT_EQ(testing::ReadFile(errorLog), "earlier\ntwo args\n");
}

TEST(ProcessTest, AProgramStartedDetachedAsksForALargePageHeapOnlyWhenToldAndKeepsTheUsersTunables) {
  testing::TempPrefix prefix;
  // The value is copied because a later setenv or unsetenv may invalidate what getenv returned. No
  // value stands for unset, which differs from set but empty.
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const std::optional<std::string> tunables = saved("GLIBC_TUNABLES");
  const std::optional<std::string> users = saved("NERIMO_USERS_GLIBC_TUNABLES");
  ::setenv("PROCESS_TEST_MARK", "kept", 1);
  // The shell expands an unset and an empty variable alike, so `seen` cannot tell the two apart.
  struct Case {
    std::optional<std::string> tunables;  // the starter's; none: unset
    std::optional<std::string> users;     // set where a server started with large pages starts another
    bool largePages;
    std::string seen;  // "GLIBC_TUNABLES|NERIMO_USERS_GLIBC_TUNABLES|PROCESS_TEST_MARK"
  };
  // With large pages the second variable carries the user's own tunables: "glibc.malloc.check=3"
  // stays there while the first gains ":glibc.malloc.hugetlb=1". When the starter already has the
  // second variable, its value is what counts: the last row begins from it again, so the setting
  // appears once.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, "glibc.malloc.hugetlb=1||kept"},
      {"", std::nullopt, true, "glibc.malloc.hugetlb=1||kept"},
      {"glibc.malloc.check=3", std::nullopt, true, "glibc.malloc.check=3:glibc.malloc.hugetlb=1|glibc.malloc.check=3|kept"},
      {"glibc.malloc.hugetlb=0", std::nullopt, true, "glibc.malloc.hugetlb=0|glibc.malloc.hugetlb=0|kept"},
      {std::nullopt, std::nullopt, false, "||kept"},
      {"glibc.malloc.check=3", std::nullopt, false, "glibc.malloc.check=3||kept"},
      // What a server started with large pages starts gets the user's own back.
      {"glibc.malloc.hugetlb=1", "", false, "||kept"},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=1", "glibc.malloc.check=3", false, "glibc.malloc.check=3||kept"},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=1", "glibc.malloc.check=3", true,
       "glibc.malloc.check=3:glibc.malloc.hugetlb=1|glibc.malloc.check=3|kept"},
  };
  for (const Case& c : cases) {
    put("GLIBC_TUNABLES", c.tunables);
    put("NERIMO_USERS_GLIBC_TUNABLES", c.users);
    const fs::path errorLog = prefix.Path() / "environment.err";
    // The log is appended to, so the line of the case before would otherwise still be there.
    // Removing a file that does not exist is no error.
    fs::remove(errorLog);
    const int64_t pid = StartDetached(
        "/bin/sh", {"-c", "echo \"$GLIBC_TUNABLES|$NERIMO_USERS_GLIBC_TUNABLES|$PROCESS_TEST_MARK\" >&2"}, errorLog,
        c.largePages);
    ASSERT_TRUE(testing::EndsWithin(static_cast<pid_t>(pid), std::chrono::seconds(10)));
    EXPECT_EQ(testing::ReadFile(errorLog), c.seen + "\n")
        << c.tunables.value_or("(unset)") << " / " << c.users.value_or("(unset)") << " / " << c.largePages;
  }
  // Tunables of the user's that leave no room for the setting: the program
  // starts with them as they are.
  const std::string longest = "glibc.malloc.check=3:" + std::string(131072 - 40, 'x');
  // Linux with 4 KiB pages takes at most 131072 bytes for one environment string.
  // "GLIBC_TUNABLES=" is 15, the value 21 + 131032 = 131053, and the closing null 1: 131069 in
  // all. The 23 bytes of ":glibc.malloc.hugetlb=1" no longer fit.
  put("GLIBC_TUNABLES", longest);
  put("NERIMO_USERS_GLIBC_TUNABLES", std::nullopt);
  const fs::path errorLog = prefix.Path() / "long.err";
  const int64_t pid = StartDetached("/bin/sh", {"-c", "echo \"${#GLIBC_TUNABLES}\" >&2"}, errorLog, true);
  ASSERT_TRUE(testing::EndsWithin(static_cast<pid_t>(pid), std::chrono::seconds(10)));
  EXPECT_EQ(testing::ReadFile(errorLog), std::to_string(longest.size()) + "\n");

  ::unsetenv("PROCESS_TEST_MARK");
  put("GLIBC_TUNABLES", tunables);
  put("NERIMO_USERS_GLIBC_TUNABLES", users);
}

TEST(ProcessTest, AProgramThatCannotRunIsAnErrorNamingIt) {
  testing::TempPrefix prefix;
  const fs::path notExecutable = prefix.Path() / "not-executable";
  testing::WriteFile(notExecutable, "#!/bin/sh\n");
  const fs::path noFormat = prefix.Path() / "no-format";
  // The literal is in two parts because "\x7fE" would read the E as one more hexadecimal digit.
  testing::WriteFile(noFormat, std::string("\x7f" "ELF garbage", 12));
  // Without an execute bit the start would end at "Permission denied" before the kernel looked at
  // the format.
  fs::permissions(noFormat, fs::perms::owner_all);
  struct Case {
    fs::path program;
    int32_t number;
    std::string reason;
  };
  const Case cases[] = {
      {prefix.Path() / "missing", errFileNotFound, "No such file or directory"},
      {notExecutable, errPermissionDenied, "Permission denied"},
      {prefix.Path(), errPermissionDenied, "Permission denied"},  // a folder
      {noFormat, errPathFileAccess, "Exec format error"},
  };
  for (const Case& c : cases) {
    // The call itself must raise the error, though the program is only found unfit when it is
    // about to run.
    const ComError error = testing::ErrorRaisedBy([&] { StartDetached(c.program, {}, prefix.Path() / "err"); });
    EXPECT_EQ(error.Number(), c.number) << c.program;
    EXPECT_EQ(error.Description(), "Cannot start the program " + c.program.string() + ": " + c.reason);
  }
}

}  // namespace
}  // namespace runtime
