// The engine never waits on its own log: a log writer program stopped during
// a download holds up neither the download nor another client, and the
// records of the stop reach the log once it goes on. End to end with the
// stand-in, the engine, the front end and the writer as child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fetchwork/test_support.hpp"
#include "runtime/ipc.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/process_watch.hpp"

namespace fetchwork {
namespace {

using namespace std::chrono_literals;
using testing::ChildOutput;
using testing::Clock;
using testing::FetchworkCommands;
using testing::kCommandDeadline;
using testing::kProgramEnds;
using testing::Lines;
using testing::ScopedEnv;

// What an engine record says, without its time stamp, tag, source and
// severity.
std::string RecordText(const std::string& record) {
  const size_t tag = record.find("(Fetchwrk)");
  const size_t source = record.rfind("(Source: ");
  if (tag == std::string::npos || source == std::string::npos || source < tag) return record;
  const std::string text = record.substr(tag + 10, source - tag - 10);
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// True when the records that are in `first` or `second` are those two, each
// once and in its order, interleaved in any way.
bool Interleaved(const std::vector<std::string>& records, const std::vector<std::string>& first,
                 const std::vector<std::string>& second) {
  size_t inFirst = 0;
  size_t inSecond = 0;
  const auto in = [](const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
  };
  for (const std::string& text : records) {
    if (inFirst < first.size() && text == first[inFirst]) {
      ++inFirst;
    } else if (inSecond < second.size() && text == second[inSecond]) {
      ++inSecond;
    } else if (in(first, text) || in(second, text)) {
      return false;  // twice, or out of its order
    }
  }
  return inFirst == first.size() && inSecond == second.size();
}

// Every run of task 101 takes kRun, running the engine's loop meanwhile, as
// a report macro would.
constexpr auto kRun = 4s;

class FetchworkStoppedLogWriter : public FetchworkCommands {
protected:
  ScopedEnv writesStatus_{"NERIMO_FIXTURE_WRITES_STATUS", "1"};
  ScopedEnv holds_{"NERIMO_FIXTURE_HOLDS", "101:4000"};
};

TEST_F(FetchworkStoppedLogWriter, HoldsUpNeitherADownloadNorAnotherClientAndGetsTheRecordsOnceItGoesOn) {
  testing::Child download("fetchwork", {"download", "--task", "101"});
  ASSERT_TRUE(download.WaitForError("Task 101 started\n", kCommandDeadline)) << download.Output().err;
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.restartServer = false;
  const auto writer = static_cast<pid_t>(runtime::ipc::Client(options).ServerProcessId());
  {
    const auto stopped = Clock::now();
    runtime::testing::StoppedProcess stop(writer, 20s);
    ASSERT_TRUE(stop.Stopped());

    const ChildOutput jobs = Run({"jobs", "--tsv"});
    EXPECT_LT(Clock::now() - stopped, 5s) << "another client waited for the log";
    EXPECT_EQ(jobs.exitCode, 0) << jobs.err;
    EXPECT_GT(Lines(jobs.out).size(), 1u) << jobs.out;

    const ChildOutput done = download.Finish(kCommandDeadline);
    EXPECT_LT(Clock::now() - stopped, kRun + 4s) << "the download waited for the log";
    EXPECT_EQ(done.exitCode, 0) << done.err;
  }
  // The records of the stop went to the writer as it went on, the rest when
  // the engine ended; the writer has written all it got once it has ended.
  TearDown();
  ASSERT_TRUE(testing::GoneWithin(runtime::ipc::SocketPath("noteledger"), kProgramEnds));
  const std::string log = runtime::testing::ReadFile(prefix_.Path() / "drive_c" / "Logs" / "StatusMonitor.log");
  std::vector<std::string> records;
  for (const std::string& line : Lines(log)) records.push_back(RecordText(line));
  const auto run = std::find(records.begin(), records.end(), "***(Task 101) Request for Download");
  ASSERT_NE(run, records.end()) << log;
  const std::vector<std::string> ofTheStop(run + 1, records.end());
  const std::vector<std::string> ofTheRun = {"***(Task 101) Request Succeeded.",
                                             "***(RunFromQue is Empty - Shutdown starts)", "*Terminating Downloader"};
  // A login again as the user the requests are logged in as keeps their login.
  const std::vector<std::string> ofTheOtherClient = {"*CDownloader.Init Start", "*CDownloader.Init End"};
  EXPECT_TRUE(Interleaved(ofTheStop, ofTheRun, ofTheOtherClient)) << log;
}

}  // namespace
}  // namespace fetchwork
