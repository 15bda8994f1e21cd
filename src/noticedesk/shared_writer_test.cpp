// Several client processes logging through the one writer program of their
// user: records stay whole, the first write fixes the file for all, the
// clients ride out the death of the writer program, and a client's records
// are in the log once its calls have returned.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <algorithm>
#include <string>
#include <vector>

#include "noticedesk/gmsghandler.hpp"
#include "noticedesk/test_support.hpp"
#include "runtime/descriptor.hpp"
#include "runtime/ipc.hpp"
#include "runtime/ipc_object.hpp"
#include "runtime/prefix.hpp"
#include "runtime/testing/child_process.hpp"
#include "runtime/testing/process_watch.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "runtime/text.hpp"

namespace noticedesk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClientVariable = "NOTICEDESK_TEST_CLIENT";
constexpr const char* kRecordsVariable = "NOTICEDESK_TEST_RECORDS";
constexpr const char* kFolderVariable = "NOTICEDESK_TEST_FOLDER";
constexpr const char* kBaseNameVariable = "NOTICEDESK_TEST_BASE_NAME";  // "" for one per client
constexpr const char* kReturnedVariable = "NOTICEDESK_TEST_RETURNED_FD";
const std::string kPadding(60, '.');
// Longer than a pipe holds.
constexpr size_t kLongRecordBytes = 100000;

// A client process: sets up its status log, writes its numbered records as
// one-line records and prints the log file, MaxLogs and the writer's process.
NERIMO_CHILD_ACTION(NoticedeskWriteRecords) {
  const int client = std::atoi(std::getenv(kClientVariable));
  const int records = std::atoi(std::getenv(kRecordsVariable));
  const std::string baseName = std::getenv(kBaseNameVariable);
  auto handler = GMsgHandler.GetMsgHandler(msglStatusMonitor);
  handler->LogDir(std::getenv(kFolderVariable));
  handler->LogBaseName(baseName.empty() ? fmt::format("Client{}", client) : baseName);
  handler->MaxLogs(5);
  handler->SuppressLogCRLF(true);
  for (int record = 0; record < records; ++record) {
    handler->LogMessage(fmt::format("client {} record {:05d} {}", client, record, kPadding));
  }
  const int64_t server = MMsgHandler::MsgLoggerInstance()->Connection()->ServerProcessId();
  std::printf("%s\n%d\n%lld\n", handler->LogFileName().c_str(), handler->MaxLogs(), static_cast<long long>(server));
  return 0;
}

// A client process that writes its records and ends at once, without
// waiting for the writer program to take them: what it handed over is in
// the writer's socket, and must still be written.
NERIMO_CHILD_ACTION(NoticedeskWriteAndLeave) {
  const int client = std::atoi(std::getenv(kClientVariable));
  const int records = std::atoi(std::getenv(kRecordsVariable));
  auto handler = GMsgHandler.GetMsgHandler(msglStatusMonitor);
  handler->LogDir(std::getenv(kFolderVariable));
  handler->LogBaseName(std::getenv(kBaseNameVariable));
  handler->SuppressLogCRLF(true);
  for (int record = 0; record < records; ++record) {
    handler->LogMessage(fmt::format("client {} record {:05d} {}", client, record, kPadding));
  }
  return 0;  // the child ends with _exit: nothing is flushed
}

// A client process that logs long records (as of data received), says
// when its last logging call has returned, on the descriptor it is given,
// and is then killed (SIGKILL).
NERIMO_CHILD_ACTION(NoticedeskWriteLongAndDie) {
  const int records = std::atoi(std::getenv(kRecordsVariable));
  const int returned = std::atoi(std::getenv(kReturnedVariable));
  ::fcntl(returned, F_SETFD, FD_CLOEXEC);  // not the writer program's, should this start it
  auto handler = GMsgHandler.GetMsgHandler(msglStatusMonitor);
  handler->LogDir(std::getenv(kFolderVariable));
  handler->LogBaseName(std::getenv(kBaseNameVariable));
  handler->SuppressLogCRLF(true);
  const std::string data(kLongRecordBytes, 'x');
  for (int record = 0; record < records; ++record) {
    handler->LogMessage(fmt::format("record {:05d} {}", record, data));
  }
  const char byte = 1;
  if (::write(returned, &byte, 1) != 1) return 1;
  ::raise(SIGKILL);
  return 0;
}

struct ClientReport {
  std::string logFile;
  std::string maxLogs;
  pid_t server = 0;
};

class SharedWriterTest : public ::testing::Test {
protected:
  SharedWriterTest() {
    fs::create_directories(dir_);
    ::setenv(kFolderVariable, dir_.c_str(), 1);
  }
  ~SharedWriterTest() override {
    for (const char* name :
         {kClientVariable, kRecordsVariable, kFolderVariable, kBaseNameVariable, kReturnedVariable}) {
      ::unsetenv(name);
    }
  }

  void StartClients(int count, int records, const std::string& baseName,
                    const char* action = "NoticedeskWriteRecords") {
    ::setenv(kRecordsVariable, std::to_string(records).c_str(), 1);
    ::setenv(kBaseNameVariable, baseName.c_str(), 1);
    for (int client = 0; client < count; ++client) {
      ::setenv(kClientVariable, std::to_string(client).c_str(), 1);
      clients_.push_back(std::make_unique<runtime::testing::ChildProcess>(action));
    }
  }

  void WaitForClientsToEnd() {
    for (auto& child : clients_) {
      const runtime::testing::ChildResult result = child->Wait(std::chrono::seconds(120));
      EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    clients_.clear();
  }

  // Waits until the writer program has ended, so has written all it took.
  static void WaitForWriterToEnd() {
    pid_t server = 0;
    {
      runtime::ipc::ClientOptions options;
      options.service = "noteledger";
      options.program = runtime::ProgramPath("noteledger");
      server = static_cast<pid_t>(runtime::ipc::Client(options).ServerProcessId());
    }
    ASSERT_TRUE(runtime::testing::EndsWithin(server, std::chrono::seconds(30)));
  }

  std::vector<ClientReport> WaitForClients() {
    std::vector<ClientReport> reports;
    for (auto& child : clients_) {
      const runtime::testing::ChildResult result = child->Wait(std::chrono::seconds(120));
      EXPECT_EQ(result.exitCode, 0) << result.output;
      const std::vector<std::string> lines = runtime::Split(result.output, "\n");
      if (lines.size() < 3) continue;
      reports.push_back({lines[0], lines[1], static_cast<pid_t>(std::atoll(lines[2].c_str()))});
    }
    return reports;
  }

  std::vector<fs::path> FilesInFolder() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
    return files;
  }

  // The record numbers of each client, in file order; every line must be one
  // whole record.
  std::map<int, std::vector<int>> RecordsByClient(const fs::path& log) const {
    static const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d client (\\d) record (\\d{5}) \\.{60}");
    std::map<int, std::vector<int>> byClient;
    const std::string text = testing::ReadFile(log);
    size_t start = 0;
    size_t bad = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::smatch match;
      const std::string record = text.substr(start, end - start);
      if (!std::regex_match(record, match, line)) {
        if (++bad <= 3) ADD_FAILURE() << "not a whole record: " << record;
        continue;
      }
      byClient[std::stoi(match[1])].push_back(std::stoi(match[2]));
    }
    EXPECT_EQ(start, text.size()) << "the log ends inside a record";
    return byClient;
  }

  runtime::testing::TempPrefix prefix_;
  fs::path dir_ = prefix_.Path() / "logs";
  std::vector<std::unique_ptr<runtime::testing::ChildProcess>> clients_;
};

TEST_F(SharedWriterTest, FourClientProcessesLeaveEveryRecordWholeInTheFileTheFirstWriteFixed) {
  constexpr int kClients = 4;
  constexpr int kRecords = 10000;
  StartClients(kClients, kRecords, "");  // each asks for a base name of its own
  const std::vector<ClientReport> reports = WaitForClients();
  ASSERT_EQ(reports.size(), static_cast<size_t>(kClients));

  const std::vector<fs::path> files = FilesInFolder();
  ASSERT_EQ(files.size(), 1u) << "the settings at the first write fix one file for all";
  for (const ClientReport& report : reports) {
    EXPECT_EQ(report.logFile, dir_.string() + "\\" + files[0].filename().string());
    EXPECT_EQ(report.server, reports[0].server);
  }
  const auto byClient = RecordsByClient(files[0]);
  ASSERT_EQ(byClient.size(), static_cast<size_t>(kClients));
  std::vector<int> inOrder(kRecords);
  for (int i = 0; i < kRecords; ++i) inOrder[static_cast<size_t>(i)] = i;
  for (const auto& [client, records] : byClient) EXPECT_TRUE(records == inOrder) << "client " << client;

  // The program ends with its last client; the next client finds the defaults.
  ASSERT_TRUE(runtime::testing::EndsWithin(reports[0].server, std::chrono::seconds(10)));
  testing::InFreshThread([&] {
    auto handler = GMsgHandler.GetMsgHandler(msglStatusMonitor);
    EXPECT_EQ(handler->LogDir(), "c:\\");
    EXPECT_EQ(handler->LogBaseName(), "MsgLog");
    EXPECT_EQ(handler->LogFileName(), "");
    EXPECT_EQ(handler->MaxLogs(), 3);
    EXPECT_NE(MMsgHandler::MsgLoggerInstance()->Connection()->ServerProcessId(), reports[0].server);
  });
}

TEST_F(SharedWriterTest, ClientsGoOnWhenTheWriterProgramIsKilledInTheMiddleOfARun) {
  constexpr int kClients = 4;
  constexpr int kRecords = 3000;
  runtime::ipc::ClientOptions options;
  options.service = "noteledger";
  options.program = runtime::ProgramPath("noteledger");
  auto watcher = std::make_unique<runtime::ipc::Client>(options);
  const auto firstServer = static_cast<pid_t>(watcher->ServerProcessId());

  StartClients(kClients, kRecords, "Shared");
  const fs::path log = dir_ / "Shared.log";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  struct stat info {};
  const off_t aTenth = static_cast<off_t>(kClients * kRecords / 10 * 100);
  while (::stat(log.c_str(), &info) != 0 || info.st_size < aTenth) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clients wrote too little";
  }
  ASSERT_EQ(::kill(firstServer, SIGKILL), 0);
  watcher.reset();

  const std::vector<ClientReport> reports = WaitForClients();
  ASSERT_EQ(reports.size(), static_cast<size_t>(kClients));
  for (const ClientReport& report : reports) {
    EXPECT_EQ(report.logFile, dir_.string() + "\\Shared.log");
    EXPECT_EQ(report.maxLogs, "5");
    EXPECT_NE(report.server, firstServer);
  }
  EXPECT_EQ(FilesInFolder(), std::vector<fs::path>{log});
  EXPECT_FALSE(fs::exists(prefix_.Path() / "drive_c")) << "a new writer wrote with its defaults";

  // Every record is there, whole; one that was written just before the kill
  // and sent again may be there twice.
  const auto byClient = RecordsByClient(log);
  ASSERT_EQ(byClient.size(), static_cast<size_t>(kClients));
  for (const auto& [client, records] : byClient) {
    SCOPED_TRACE(::testing::Message() << "client " << client);
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end()));
    EXPECT_EQ(std::set<int>(records.begin(), records.end()).size(), static_cast<size_t>(kRecords));
    EXPECT_LE(records.size(), static_cast<size_t>(kRecords + 1));
  }
}

TEST_F(SharedWriterTest, ClientsThatEndWithoutWaitingLoseNoRecordOfAFreshWriter) {
  constexpr int kClients = 4;
  constexpr int kRecords = 1000;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::string baseName = fmt::format("Round{}", round);
    StartClients(kClients, kRecords, baseName, "NoticedeskWriteAndLeave");
    WaitForClientsToEnd();
    WaitForWriterToEnd();
    const auto byClient = RecordsByClient(dir_ / (baseName + ".log"));
    ASSERT_EQ(byClient.size(), static_cast<size_t>(kClients));
    std::vector<int> inOrder(kRecords);
    for (int i = 0; i < kRecords; ++i) inOrder[static_cast<size_t>(i)] = i;
    for (const auto& [client, records] : byClient) EXPECT_TRUE(records == inOrder) << "client " << client << ": " << records.size() << " records";
  }
}

TEST_F(SharedWriterTest, AClientKilledRightAfterItsLoggingCallsReturnedHasItsRecordsInTheLog) {
  constexpr int kRecords = 5;
  // The log is a pipe that the test reads: the writer program's write of a
  // record longer than the pipe holds ends only once the test has read some
  // of it, so what the test can read when the client's last call has
  // returned is what had been written by then.
  const fs::path path = dir_ / "Killed.log";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const runtime::Descriptor log(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(log);
  std::string logged;
  const auto readLog = [&] {
    char buffer[65536];
    for (ssize_t got; (got = ::read(log.Fd(), buffer, sizeof buffer)) > 0;) {
      logged.append(buffer, static_cast<size_t>(got));
    }
  };
  const auto records = [&] {
    std::vector<std::string> numbers;
    for (const std::string& line : runtime::Split(logged, "\r\n")) {
      if (line.size() == 20 + 13 + kLongRecordBytes) numbers.push_back(line.substr(20, 12));
    }
    return numbers;
  };
  std::vector<std::string> expected;
  for (int record = 0; record < kRecords; ++record) expected.push_back(fmt::format("record {:05d}", record));

  int returned[2];
  ASSERT_EQ(::pipe2(returned, O_CLOEXEC), 0);
  const runtime::Descriptor returnedRead(returned[0]);
  runtime::Descriptor returnedWrite(returned[1]);
  ASSERT_EQ(::fcntl(returnedWrite.Fd(), F_SETFD, 0), 0);  // the client's
  ::setenv(kRecordsVariable, std::to_string(kRecords).c_str(), 1);
  ::setenv(kBaseNameVariable, "Killed", 1);
  ::setenv(kReturnedVariable, std::to_string(returnedWrite.Fd()).c_str(), 1);
  runtime::testing::ChildProcess client("NoticedeskWriteLongAndDie");
  returnedWrite.Close();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd ready[2] = {{returnedRead.Fd(), POLLIN, 0}, {log.Fd(), POLLIN, 0}};
    ASSERT_TRUE(runtime::WaitForDescriptors(ready, deadline));
    if (ready[0].revents != 0) break;
    readLog();
  }
  char byte = 0;
  ASSERT_EQ(::read(returnedRead.Fd(), &byte, 1), 1) << "the client failed";
  readLog();
  EXPECT_EQ(records(), expected);

  const runtime::testing::ChildResult result = client.Wait(std::chrono::seconds(60));
  EXPECT_EQ(result.exitCode, 128 + SIGKILL) << result.output;
}

}  // namespace
}  // namespace noticedesk
