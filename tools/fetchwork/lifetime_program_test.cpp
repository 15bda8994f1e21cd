// A download request in the engine's hands runs to its end on a slow data
// server, whether its command waits for it or leaves: end to end with the
// stand-in, the engine's test build and the front end as child processes,
// in real time and a private prefix.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"

namespace fetchwork {
namespace {

using testing::Child;
using testing::ChildOutput;
using testing::Clock;
using testing::FetchworkCommands;
using testing::GoneWithin;
using testing::kCommandDeadline;
using testing::kProgramEnds;
using testing::Lines;
using testing::ScopedEnv;
using testing::Told;

// The engine's own lookups of a task answered 2 s late, as over a slow link:
// a request's two lookups of its task outlast the first queue tick of a
// fresh engine, which comes 3 s after its login.
class FetchworkSlowLookup : public FetchworkCommands {
protected:
  void SetUp() override {
    standInExtra_ = {"--fault", "delay=2000@REPORTKIND,  STATUS_WORD"};
    FetchworkCommands::SetUp();
  }

  // The rows of a query as the stand-in answers it, fields joined by " | ":
  // asked without the engine, which a query through the front end would start.
  std::vector<std::string> ServerRows(const std::string& sql) {
    const ChildOutput result =
        Child("dataserver_client", {"--port", port_, "--user", "demo", "--password", "demo", "--sql", sql})
            .Finish(kCommandDeadline);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // "Logged in ...", "", "SQL> ...", the columns, the rows, "(N rows)".
    const std::vector<std::string> lines = Lines(result.out);
    if (lines.size() < 5) {
      ADD_FAILURE() << result.out;
      return {};
    }
    return {lines.begin() + 4, lines.end() - 1};
  }

  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
};

// Waits until the engine's one transport has stayed busy for half a second
// without a break: a request waiting on a slow lookup, not a login or a
// quick query. False at the deadline.
bool WaitForASlowLookup() {
  testing::EngineProbe probe;
  const auto deadline = Clock::now() + kCommandDeadline;
  std::optional<Clock::time_point> busySince;
  while (Clock::now() < deadline) {
    if (!probe.TransportBusy()) {
      busySince.reset();
      continue;
    }
    if (!busySince) busySince = Clock::now();
    if (Clock::now() - *busySince >= std::chrono::milliseconds(500)) return true;
  }
  return false;
}

TEST_F(FetchworkSlowLookup, ARequestRunsToItsEndWhetherItsCommandWaitsOrLeaves) {
  enum class Command { Waits, Interrupted, Killed };
  const std::vector<std::string> job5{" | Job Group sent to downloader.", " | Job Group download started",
                                      "106 | Download queued", "106 | Done", " | Job Group download done"};
  const std::vector<std::string> task101{"101 | Download queued", "101 | Done"};
  const struct {
    std::vector<std::string> target;
    Command command;
    // What the request and its tasks write, as if its command had waited (a
    // job's lines name no task).
    const std::vector<std::string>& written;
  } cases[] = {
      {{"--job", "5"}, Command::Waits, job5},
      {{"--job", "5"}, Command::Interrupted, job5},
      {{"--task", "101"}, Command::Waits, task101},
      {{"--task", "101"}, Command::Killed, task101},
  };
  const std::string history = "SELECT TASK_ID, STATUS_MESSAGE FROM TASK_STATUS ORDER BY ROWID";
  std::vector<std::string> before = ServerRows(history);
  // Each case with an engine of its own, started by its command: the queue's
  // first tick comes during the request's lookups.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target[0] + " " + c.target[1] + ", command " + std::to_string(static_cast<int>(c.command)));
    std::vector<std::string> arguments{"download"};
    arguments.insert(arguments.end(), c.target.begin(), c.target.end());
    Child download("fetchwork", arguments);
    if (c.command == Command::Waits) {
      const ChildOutput result = download.Finish(kCommandDeadline);
      EXPECT_EQ(result.exitCode, 0) << result.err;
    } else {
      ASSERT_TRUE(WaitForASlowLookup()) << "the request never waited on its lookup";
      ::kill(download.Pid(), c.command == Command::Interrupted ? SIGINT : SIGKILL);
      const ChildOutput result = download.Finish(kCommandDeadline);
      if (c.command == Command::Interrupted) {
        EXPECT_EQ(result.exitCode, 130);
        EXPECT_EQ(Told(result.err),
                  "fetchwork: interrupted: the request was sent; the engine carries it out without this command\n");
      } else {
        EXPECT_EQ(result.exitCode, 128 + SIGKILL);
      }
    }
    // The engine carries out the request and the tasks it queued, then ends.
    ASSERT_TRUE(GoneWithin(runtime::ipc::SocketPath("webfetchwork"), kProgramEnds));
    const std::vector<std::string> after = ServerRows(history);
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<ptrdiff_t>(before.size()), after.end()), c.written);
    before = after;
  }
}

}  // namespace
}  // namespace fetchwork
