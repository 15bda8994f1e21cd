// The built program, started as a child process: it prints its port, serves,
// and stops on SIGTERM; a bad command line ends it with a message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <functional>
#include <regex>
#include <stdexcept>

#include "dataserver/client.hpp"
#include "dataserver/test_support.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/process_watch.hpp"

// Passed on to the child, which thus runs with the environment of the test.
extern char** environ;

namespace dataserver {
namespace {

using namespace std::chrono_literals;
using runtime::testing::ProcessStatus;
using Clock = std::chrono::steady_clock;

// Milliseconds left for poll, never below 0: a negative time-out would make poll wait without end.
int Left(Clock::time_point deadline) {
  return static_cast<int>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  deadline - Clock::now()).count()));
}

// The program with its standard output and error in one pipe.
class Program {
public:
  // Starts the program at once. Later calls read its output or wait for its end, and the
  // destructor kills it if it is still running.
  explicit Program(const std::vector<std::string>& arguments, const std::string& name = "dataserver") {
    int fds[2];
    // O_CLOEXEC closes both pipe ends in the child when the program starts. The copies made by
    // dup2 do not carry the flag, so the child keeps just its standard output and error.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    output_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    const std::string program = runtime::ProgramPath(name).string();
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `args`, so `args` must be complete before the pointers are
    // taken and must outlive the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The close that follows drops the parent's copy of the write end. As long as that copy were
    // open, reading would never come to the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    // The descriptor becomes readable when the process ends, which lets Stop wait with a time
    // limit; waitpid itself has none.
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Program() {
    // After Stop the pid is -1 and nothing is sent, since the number may by then belong to another
    // process. Otherwise the child is killed and waited for, so that no zombie is left behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
    ::close(pidFd_);
  }

  // Output up to and including the first line that `done` accepts, or all
  // of it once the program closes its side.
  std::string Read(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string text;
    // `done` is asked about all the text gathered so far, at first with none. One that always says
    // false therefore reads until the program closes its output.
    while (!done(text)) {
      pollfd p{output_, POLLIN, 0};
      // Covers the time-out and a poll error alike. A closed pipe also wakes poll, and the read
      // below then returns 0 and ends the loop.
      if (::poll(&p, 1, Left(deadline)) <= 0) throw std::runtime_error("no output in time: " + text);
      char buffer[4096];
      const ssize_t n = ::read(output_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  pid_t Pid() const { return pid_; }

  // Sends `signal` (none for 0) and waits for the exit code.
  int Stop(int signal, std::chrono::milliseconds timeout) {
    if (signal != 0) ::kill(pid_, signal);
    pollfd p{pidFd_, POLLIN, 0};
    // Throws with pid_ still set, so the destructor kills the program that would not end.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) throw std::runtime_error("the program did not end");
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A death by signal is told as 128 plus its number, as shells do: SIGKILL gives 137. A crash
    // can therefore not pass for exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t pid_ = -1;
  int output_ = -1;
  int pidFd_ = -1;
};

// Port 0 lets the system choose, so that tests running side by side do not collide. The extra
// arguments go after the demo scripts.
std::vector<std::string> DemoArguments(std::vector<std::string> more = {}) {
  const auto folder = testing::SourceFolder();
  std::vector<std::string> arguments{"--port", "0", "--init", (folder / "schema.sql").string(), "--fixture",
                                     (folder / "demo_fixture.sql").string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The program prints its line once it is serving, so a client may connect as soon as this returns.
uint16_t PortOf(Program& program) {
  const std::string line =
      program.Read([](const std::string& text) { return text.find('\n') != std::string::npos; }, 20s);
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)"))) {
    throw std::runtime_error("no port in: " + line);
  }
  return static_cast<uint16_t>(std::stoi(match[1]));
}

// Processor time the process has used, in clock ticks.
int64_t CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // The second field of this line is the program's name in brackets, which may itself hold spaces
  // or brackets, so the split starts two characters after the last ')'. The first value is then
  // field 3, and indexes 11 and 12 are fields 14 and 15: user and system time.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  return std::stoll(values.at(11)) + std::stoll(values.at(12));
}

// Waits (watching, never sleeping) until `condition` holds; false at the deadline.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!condition()) {
    // Looked at only after the condition has failed, so the condition is tested at least once,
    // even with no time left.
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Program, PrintsItsPortServesAndStopsOnSigterm) {
  const auto folder = testing::SourceFolder();
  Program program({"--port", "0", "--init", (folder / "schema.sql").string(), "--fixture",
                   (folder / "demo_fixture.sql").string(), "--spool", (folder / "demo_spool").string()});
  const std::string line =
      program.Read([](const std::string& text) { return text.find('\n') != std::string::npos; }, 20s);
  std::smatch match;
  // Anchored at both ends, so that nothing else may be printed along with this line.
  ASSERT_TRUE(std::regex_search(line, match, std::regex("^dataserver listening on 127\\.0\\.0\\.1:(\\d+)\n$"))) << line;
  Client client("127.0.0.1", static_cast<uint16_t>(std::stoi(match[1])));
  ASSERT_TRUE(client.Login("demo", "demo"));
  EXPECT_NE(client.Exchange(SqlRequest("SELECT REPORT_NAME FROM REPORT_STATUS_V WHERE TASK_ID = 102"))
                .find("<![CDATA[Dropped calls]]>"),
            std::string::npos);
  EXPECT_EQ(program.Stop(SIGTERM, 20s), 0);
}

TEST(Program, EndsWithAMessageWhenItCannotStart) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int exitCode;  // 2: the command line was wrong
  };
  // Exit code 2 marks what the command line alone shows to be wrong, and 1 what fails during the
  // start. The fixture given without a schema fails on its first missing table, which shows that a
  // script's error reaches the message.
  const Case cases[] = {
      {{"--port", "0", "--fault", "nothing"}, "--fault 'nothing' is no fault switch", 2},
      {{"--port", "0", "--init", "/nonexistent/schema.sql"},
       "Cannot read the script /nonexistent/schema.sql: No such file or directory", 1},
      {{"--port", "0", "--fixture", (testing::SourceFolder() / "demo_fixture.sql").string()},
       "demo_fixture.sql failed: no such table: PM_PRODUCT_INFO", 1},
      {{"--port", "0", "--frame-timeout", "-5"}, "--frame-timeout -5 is out of range", 2},
      {{"--port", "0", "--max-connections", "0"}, "--max-connections 0 is out of range", 2},
      {{"--port", "0", "--spool", "/nonexistent/spool"},
       "Cannot read the spool folder /nonexistent/spool: No such file or directory", 1},
      {{"--port", "0", "--spool", (testing::SourceFolder() / "schema.sql").string()},
       "Cannot read the spool folder " + (testing::SourceFolder() / "schema.sql").string() + ": Not a directory", 1},
      // A wait the clock cannot add to now.
      {{"--port", "0", "--idle-timeout", "9223372036854775807"},
       "--idle-timeout 9223372036854775807 is out of range (0 to 1000000000000)", 2},
  };
  for (const Case& c : cases) {
    Program program(c.arguments);
    // Reads to the end of the output, then Stop(0) sends no signal: the program has to end by
    // itself.
    const std::string output = program.Read([](const std::string&) { return false; }, 20s);
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_EQ(program.Stop(0, 20s), c.exitCode) << c.message;
  }
}

TEST(Program, ItsClientPrintsRowsAndTellsARefusedLoginAsAFailedRequest) {
  Program server(DemoArguments());
  const std::string port = std::to_string(PortOf(server));
  const auto all = [](const std::string&) { return false; };

  const std::string sql = "SELECT 1 AS ONE, NULL AS NONE FROM DUAL";
  Program query({"--port", port, "--user", "demo", "--password", "demo", "--sql", sql}, "dataserver_client");
  // Compares the complete output, which pins down the blank line before the query, the heading,
  // the NULL text and the singular "row".
  EXPECT_EQ(query.Read(all, 20s),
            "Logged in to 127.0.0.1:" + port + " as demo\n\nSQL> " + sql + "\nONE | NONE\n1 | NULL\n(1 row)\n");
  EXPECT_EQ(query.Stop(0, 20s), 0);

  // Exit 2 is for a wrong command line.
  Program refused({"--port", port, "--user", "demo", "--password", "wrong"}, "dataserver_client");
  // Standard output and error share the pipe, so this also shows that no "Logged in" line came
  // first.
  EXPECT_EQ(refused.Read(all, 20s), "dataserver_client: the server refused the login of demo\n");
  EXPECT_EQ(refused.Stop(0, 20s), 1);
  EXPECT_EQ(server.Stop(SIGTERM, 20s), 0);
}

TEST(Program, SigtermEndsItPromptlyDuringARunawayStatement) {
  // With 0 the statement is not cut off by its time-out, so just the signal can bring it to an
  // end.
  Program program(DemoArguments({"--statement-timeout", "0"}));
  Client client("127.0.0.1", PortOf(program));
  ASSERT_TRUE(client.Login("demo", "demo"));
  const int64_t before = CpuTicks(program.Pid());
  // Sends without waiting for the answer, because this recursion has no end condition and an
  // Exchange would block.
  client.SendRequest(
      SqlRequest("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT COUNT(*) FROM r"));
  const int64_t tick = ::sysconf(_SC_CLK_TCK);
  // Waits for a quarter of a second of processor time, for instance 25 ticks at 100 a second. This
  // proves that the statement is really being worked on when the signal comes, not merely sent.
  ASSERT_TRUE(Eventually([&] { return CpuTicks(program.Pid()) - before > tick / 4; })) << "the statement runs";
  // A statement left running never ends; the bound only allows for a loaded
  // machine under the sanitizers.
  EXPECT_EQ(program.Stop(SIGTERM, 5s), 0);
}

TEST(Program, MemoryAndThreadsStayBoundedUnderAbuse) {
  Program program(DemoArguments({"--max-connections", "16", "--login-idle-timeout", "2000"}));
  const uint16_t port = PortOf(program);
  const pid_t pid = program.Pid();
  // VmHWM is the peak of resident memory and does not fall again, so even a brief surge shows up
  // in the later comparison.
  const int64_t baseline = ProcessStatus(pid, "VmHWM");

  // Connections that never log in, each sending megabytes of a frame that
  // announces 62 MB: refused at its header, nothing kept.
  for (int i = 0; i < 10; ++i) {
    Client stranger("127.0.0.1", port);
    try {
      stranger.Send(EncodeFrameHeader(kFrameRequest, 62u << 20));
      for (int megabyte = 0; megabyte < 6; ++megabyte) stranger.Send(std::string(1 << 20, 'x'));
    } catch (const runtime::ComError&) {
      // The server has closed the connection.
    }
    // The server has to close the connection itself, well before the announced 62 MB could have
    // arrived.
    EXPECT_TRUE(stranger.WaitClosed(10s));
  }
  // The limit is 16 MB, while the ten connections tried to send about 60 MB between them. Keeping
  // what they sent would go past it.
  EXPECT_LT(ProcessStatus(pid, "VmHWM") - baseline, 16 * 1024) << "kB";

  // Idle sockets hold a thread each up to the cap, the others are turned
  // away at once; the idle ones go at their time-out. (No more than the
  // listen backlog at once: beyond it the system lets some in later.)
  std::vector<Client> idle;
  for (int i = 0; i < 60; ++i) idle.emplace_back("127.0.0.1", port);
  // The first text each connection has received, empty until then. It is kept because `heard` is
  // called again and again, and a frame can be read just once.
  std::vector<std::string> words(idle.size());
  const auto heard = [&](const std::string& text) {
    for (size_t i = 0; i < idle.size(); ++i) {
      try {
        // Does not wait: without a frame the call throws, and the connection is tried again in the
        // next round.
        if (words[i].empty()) words[i] = idle[i].ReadFrame(0ms).payload;
      } catch (const runtime::ComError&) {
        // Nothing yet.
      }
    }
    return std::count(words.begin(), words.end(), text);
  };
  // 60 connections less the 16 served leaves 44 that must be told so.
  ASSERT_TRUE(Eventually([&] { return heard("Too many connections: at most 16 served at once") == 44; }));
  EXPECT_EQ(ProcessStatus(pid, "Threads"), 16 + 2) << "one thread per connection, the acceptor and main";
  ASSERT_TRUE(Eventually(
      [&] { return heard("Connection closed: no request for more than 2000 ms without a login") == 16; }));
  // The closing message can arrive before its thread has ended, so the count is awaited. The 2
  // that remain are the acceptor and main.
  EXPECT_TRUE(Eventually([&] { return ProcessStatus(pid, "Threads") == 2; })) << "the idle ones are gone";
  EXPECT_EQ(program.Stop(SIGTERM, 20s), 0);
}

TEST(Program, AnAnswerTakesASmallMultipleOfItsSize) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory back";
#endif
  Program program(DemoArguments());
  Client client("127.0.0.1", PortOf(program), 60s);
  ASSERT_TRUE(client.Login("demo", "demo"));
  // Taken after the login, so the memory used for starting up and loading the demo data does not
  // count.
  const int64_t baseline = ProcessStatus(program.Pid(), "VmHWM");
  // The second column alone is 160000 values of 90 characters, about 14 MB; the numbers and the
  // markup around them bring the answer above the 20 MB checked below.
  client.SendRequest(SqlRequest("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 160000) "
                                "SELECT i, printf('%090d', i) AS T FROM n"));
  const Frame frame = client.ReadFrame(60s);
  ASSERT_EQ(frame.type, kFrameCompressed);
  // The answer travels compressed, so its real size is known only after inflating it.
  const int64_t answerKb = static_cast<int64_t>(Inflate(frame.payload)->size() / 1024);
  // Makes sure the answer is large enough for the next bound to mean something: against a small
  // one, ordinary fluctuation would decide the result.
  EXPECT_GT(answerKb, 20 * 1024);
  EXPECT_LT(ProcessStatus(program.Pid(), "VmHWM") - baseline, 3 * answerKb);
  EXPECT_EQ(program.Stop(SIGTERM, 20s), 0);
}

TEST(Program, OmitHidesRoutinesAsAnOlderServer) {
  // Hides a whole package and a single routine. Neither is spelled as in the queries below, so
  // names are matched without regard to case.
  Program program(DemoArguments({"--omit", "LengthyReport", "--omit", "ea_client.entity_has_equiv"}));
  Client client("127.0.0.1", PortOf(program));
  ASSERT_TRUE(client.Login("demo", "demo"));
  EXPECT_NE(client.Exchange(SqlRequest("Select COUNT(*) From user_objects Where object_name='LENGTHYREPORT'"))
                .find("<![CDATA[0]]>"),
            std::string::npos);
  // A hidden routine must fail just as one that never existed, with the number for an unknown
  // identifier.
  EXPECT_NE(client.Exchange(SqlRequest("SELECT EA_Client.Entity_Has_Equiv(1) FROM DUAL")).find("ORA-00904"),
            std::string::npos);
  EXPECT_NE(client.Exchange(SqlRequest("SELECT EA_Client.IsServerGroupDocumentValid(1, 0, 1, 1) FROM DUAL"))
                .find("<DATASET>"),
            std::string::npos)
      << "the rest of the package stays";
  EXPECT_EQ(program.Stop(SIGTERM, 20s), 0);
}

}  // namespace
}  // namespace dataserver
