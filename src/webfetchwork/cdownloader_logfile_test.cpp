// The log request against the stand-in over loopback: which file is shown
// for which task or job, how it is saved, and what the client is told when
// it cannot be.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

using testing::RequestClient;

class LogRequests : public ::testing::Test {
protected:
  explicit LogRequests(bool enterprise = false) : dest_(prefix_.Path() / "dest") {
    std::filesystem::create_directories(dest_);
    const std::filesystem::path spool = prefix_.Path() / "spool";
    const std::pair<const char*, const char*> files[] = {
        {"job10/job10.log", "job ten\nsecond line\n"}, {"job10/r15.log", "aggregator fifteen\n"},
        {"job10/r16.log", "soft alarm\n"},             {"job10/r18.log", "eighteen\n"},
        {"job10/r19.log", "nineteen\n"},               {"job10/r21.log", "export\n"},
        {"job11/job11.log", "job eleven\n"},
    };
    for (const auto& [name, text] : files) {
      std::filesystem::create_directories((spool / name).parent_path());
      runtime::testing::WriteFile(spool / name, text);
    }
    dataserver::ServerOptions options = testing::RequestServerOptions(enterprise);
    options.spool = spool;
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  template <class F>
  void WithClient(F&& body) {
    testing::WithRequestClient(server_->Port(), dest_.string(), body);
  }
  std::string Dest(const char* name) const { return (dest_ / name).string(); }

  runtime::testing::TempPrefix prefix_;
  std::filesystem::path dest_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

TEST_F(LogRequests, ATasksLogIsSavedWithCrLfAndShown) {
  const std::vector<std::string> before =
      testing::ServerRows(*server_, "SELECT count(*) || '|' || max(STATUS_TIME) FROM TASK_STATUS");
  WithClient([&](RequestClient& client) {
    EXPECT_TRUE(client.downloader->DownloadLogFile("12", IdIsTask, client.connection));
    EXPECT_TRUE(client.downloader->DownloadLogFile("012", IdIsTask, client.connection));
    EXPECT_EQ(client.displayed, (std::vector<std::string>{Dest("r12.tmp"), Dest("r12_1.tmp")}));
    EXPECT_EQ(runtime::testing::ReadFile(Dest("r12.tmp")), "job ten\r\nsecond line\r\n");
    EXPECT_EQ(runtime::testing::ReadFile(Dest("r12_1.tmp")), "job ten\r\nsecond line\r\n");
    // A task of kind Z: its log comes wrapped like any other and is saved
    // without the server's tags.
    EXPECT_TRUE(client.downloader->DownloadLogFile("17", IdIsTask, client.connection));
    EXPECT_EQ(runtime::testing::ReadFile(Dest("r17.tmp")), "job ten\r\nsecond line\r\n");
    EXPECT_TRUE(client.downloader->DownloadLogFile("11", IdIsJob, client.connection));
    EXPECT_EQ(runtime::testing::ReadFile(Dest("r11.tmp")), "job eleven\r\n");
    EXPECT_TRUE(client.informational.empty());
    EXPECT_TRUE(client.critical.empty());
  });
  EXPECT_EQ(testing::ServerRows(*server_, "SELECT count(*) || '|' || max(STATUS_TIME) FROM TASK_STATUS"), before)
      << "viewing a log writes no status";
  EXPECT_TRUE(testing::RequestsWith(*server_, "CDATAWrap").empty());
}

TEST_F(LogRequests, TasksWithLogsOfTheirOwn) {
  WithClient([&](RequestClient& client) {
    const struct {
      const char* task;
      const char* saved;
      std::vector<std::string> told;
    } cases[] = {
        {"15", "aggregator fifteen\r\n", {}},
        {"16", "soft alarm\r\n", {}},
        {"14", "job ten\r\nsecond line\r\n", {"There is no logfile for this task. The job logfile will be viewed."}},
        {"21", "job ten\r\nsecond line\r\n", {}},  // an export keeps no log of its own here
    };
    for (const auto& c : cases) {
      client.informational.clear();
      client.displayed.clear();
      EXPECT_TRUE(client.downloader->DownloadLogFile(c.task, IdIsTask, client.connection)) << c.task;
      ASSERT_EQ(client.displayed.size(), 1u) << c.task;
      EXPECT_EQ(runtime::testing::ReadFile(client.displayed[0]), c.saved) << c.task;
      EXPECT_EQ(client.informational, c.told) << c.task;
    }
    EXPECT_TRUE(client.critical.empty());
  });
}

TEST_F(LogRequests, ACancelledJobWithoutALogIsToldSo) {
  WithClient([&](RequestClient& client) {
    EXPECT_FALSE(client.downloader->DownloadLogFile("4", IdIsJob, client.connection));
    EXPECT_EQ(client.informational,
              std::vector<std::string>{"Schedule was cancelled or deactivated.  There is no log file."});
    EXPECT_TRUE(client.critical.empty());
    EXPECT_TRUE(client.displayed.empty());
    // A job that is not cancelled and has no log is an error.
    EXPECT_FALSE(client.downloader->DownloadLogFile("13", IdIsJob, client.connection));
    ASSERT_EQ(client.critical.size(), 1u);
    EXPECT_TRUE(client.critical[0].text.find("Could not retrieve Logfile name from table TASK_FILENAME. Job 13.") !=
                std::string::npos)
        << client.critical[0].text;
  });
}

// A failed download (here: the log is missing on the server) is told by the
// task's status: as a message for a finished task, as an error for a
// failed one.
TEST_F(LogRequests, AFailedLogIsToldByTheTasksStatus) {
  std::filesystem::remove(prefix_.Path() / "spool" / "job10" / "job10.log");
  const std::string reason = "Velquor Server Error: \r\n'Empty Spool File'";
  WithClient([&](RequestClient& client) {
    EXPECT_FALSE(client.downloader->DownloadLogFile("12", IdIsTask, client.connection));
    EXPECT_EQ(client.informational, std::vector<std::string>{"Download log failed,Task 12: " + reason});
    ASSERT_EQ(client.critical.size(), 1u) << "the download's own report";
    EXPECT_TRUE(client.critical[0].text.ends_with("Routine: DownloadSpoolFile")) << client.critical[0].text;

    client.critical.clear();
    client.informational.clear();
    EXPECT_FALSE(client.downloader->DownloadLogFile("13", IdIsTask, client.connection));
    EXPECT_TRUE(client.informational.empty());
    ASSERT_EQ(client.critical.size(), 2u);
    EXPECT_EQ(client.critical[1].number, 0);
    EXPECT_EQ(client.critical[1].text, "Logfile download failed: " + reason);

    client.critical.clear();
    client.informational.clear();
    EXPECT_FALSE(client.downloader->DownloadLogFile("10", IdIsJob, client.connection));
    EXPECT_EQ(client.informational, std::vector<std::string>{"Job Group download log failed,Job 10: " + reason});
    EXPECT_TRUE(client.displayed.empty());
    // The names the failed downloads had reserved are free again.
    EXPECT_TRUE(std::filesystem::is_empty(dest_)) << "an empty r*.tmp stayed behind";
  });
}

// A link at the log's name is never written through, even one that leads
// nowhere: the log is saved under the next free name beside it.
TEST_F(LogRequests, ALinkAtTheLogsNameIsNeverFollowed) {
  std::filesystem::create_symlink(dest_ / "gone" / "r12.tmp", dest_ / "r12.tmp");
  WithClient([&](RequestClient& client) {
    EXPECT_TRUE(client.downloader->DownloadLogFile("12", IdIsTask, client.connection));
    EXPECT_TRUE(client.critical.empty());
    ASSERT_EQ(client.displayed.size(), 1u);
    EXPECT_EQ(client.displayed[0], (dest_ / "r12_1.tmp").string());
  });
  EXPECT_TRUE(std::filesystem::is_symlink(dest_ / "r12.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dest_ / "gone"));
}

class EnterpriseLogRequests : public LogRequests {
protected:
  EnterpriseLogRequests() : LogRequests(true) {}
};

TEST_F(EnterpriseLogRequests, TrafficAndExportTasksKeepTheirOwnLogs) {
  WithClient([&](RequestClient& client) {
    const struct {
      const char* task;
      const char* saved;
      std::vector<std::string> told;
    } cases[] = {
        {"19", "nineteen\r\n", {}},                     // "Traffic": its file that is not its spool file
        {"18", "job ten\r\nsecond line\r\n", {}},       // "traffic" is not "Traffic"
        {"21", "export\r\n", {}},
        {"22", "job ten\r\nsecond line\r\n", {"There is no logfile for this task. The job logfile will be viewed."}},
    };
    for (const auto& c : cases) {
      client.informational.clear();
      client.displayed.clear();
      EXPECT_TRUE(client.downloader->DownloadLogFile(c.task, IdIsTask, client.connection)) << c.task;
      ASSERT_EQ(client.displayed.size(), 1u) << c.task;
      EXPECT_EQ(runtime::testing::ReadFile(client.displayed[0]), c.saved) << c.task;
      EXPECT_EQ(client.informational, c.told) << c.task;
    }
    EXPECT_TRUE(client.critical.empty());
  });
}

}  // namespace
}  // namespace webfetchwork
