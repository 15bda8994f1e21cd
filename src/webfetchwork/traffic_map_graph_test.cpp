// Graph and map output against the stand-in over loopback and the real
// emitstation program: the flags from rg_tasklist, the report text's hash in
// its record, the group identifier, and the failures that stop before the
// output server.
#include "webfetchwork/traffic_map_graph.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/prefix.hpp"
#include "runtime/testing/files.hpp"
#include "runtime/testing/temp_prefix.hpp"
#include "webfetchwork/cea_group_item.hpp"
#include "webfetchwork/class_registration.hpp"
#include "webfetchwork/ctask.hpp"
#include "webfetchwork/itask_type.hpp"
#include "webfetchwork/test_support.hpp"

namespace webfetchwork {
namespace {

namespace fs = std::filesystem;

// Gives each test its own prefix, holding one report file, and its own data server, whose usual
// task options are extended with the traffic fixture script.
class MapGraph : public ::testing::Test {
protected:
  MapGraph() {
    fs::create_directories(Dest());
    runtime::testing::WriteFile(Dest() / "Cell map.tmp", kReport);
    dataserver::ServerOptions options = testing::TaskServerOptions();
    options.scripts.push_back(testing::FixtureFolder() / "traffic_fixture.sql");
    server_ = std::make_unique<dataserver::testing::TestServer>(options);
  }

  fs::path Dest() const { return prefix_.Path() / "dest"; }
  std::string ReportPath() const { return (Dest() / "Cell map.tmp").string(); }

  // The downloader's client with an engine core, whose output server is the
  // emitstation program.
  template <class F>
  void WithCore(F&& body) {
    testing::WithRequestClient(server_->Port(), Dest().string(), [&](testing::RequestClient& client) {
      RegisterWebFetchworkClasses();
      auto main = std::make_shared<CMain>();
      main->DownloaderRef(client.downloader);
      body(client, main);
    });
  }

  // DoMapGraph takes the id, job, report name and connection from the record, not from the task,
  // so the record gets its own values. The id is passed on unchecked, which lets the failure cases
  // send malformed ones.
  static std::shared_ptr<ITaskType> Task(testing::RequestClient& client, const std::shared_ptr<CMain>& main,
                                         std::string_view taskId) {
    auto task = std::make_shared<ITaskType>();
    task->Key(taskId);
    task->Main(main);
    task->Connection(client.connection);
    auto record = std::make_shared<CTask>();
    record->TaskId(taskId);
    record->JobId("50");
    record->ReportName("Cell map");
    record->Connection(client.connection);
    task->Task(record);
    return task;
  }

  // Reads the calls that the output program logged under the prefix, one JSON object per line, in
  // the order written. When the file does not exist the loop never runs and the result is empty,
  // which is what the failure test expects.
  std::vector<nlohmann::json> OutputCalls() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(runtime::Prefix() / "emitstation" / "calls.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto call = nlohmann::json::parse(line);
      if (call["member"] == "DoOutput") calls.push_back(std::move(call));
    }
    return calls;
  }

  // Ends in CR LF, so a read that dropped or changed line ends would show in the byte count and
  // the hash.
  static constexpr std::string_view kReport = "<RESPONSE><Map><Cell Id=\"1\"/></Map></RESPONSE>\r\n";
  // Declared before the server so that it is destroyed after it: the server stops while the folder
  // still exists.
  runtime::testing::TempPrefix prefix_;
  std::unique_ptr<dataserver::testing::TestServer> server_;
};

// The cases run one after another through one core, and the logged calls are then matched to them
// by position. They cover each combination of graph and map, a null id and a task without a row.
TEST_F(MapGraph, FlagsAndIdsComeFromTheTaskListAndTheTextFromTheFile) {
  const struct {
    const char* taskId;
    int flags;
    int graphId;
    int mapId;
  } cases[] = {
      {"701", 4, 0, 12},  // a null GraphId
      {"702", 2, 5, 0},
      {"703", 6, 5, 12},
      {"704", 0, 0, 0},
      {"799", 0, 0, 0},  // no row
  };
  WithCore([&](testing::RequestClient& client, const std::shared_ptr<CMain>& main) {
    for (const auto& c : cases) EXPECT_EQ(DoMapGraph(*Task(client, main, c.taskId), ReportPath()), "") << c.taskId;
    EXPECT_TRUE(client.critical.empty());
  });
  const auto calls = OutputCalls();
  // Stops the test on a wrong count, because the loop below uses the call's index to pick its
  // case.
  ASSERT_EQ(calls.size(), std::size(cases));
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& args = calls[i]["args"];
    EXPECT_EQ(args["taskId"], cases[i].taskId);
    EXPECT_EQ(args["flags"], cases[i].flags) << cases[i].taskId;
    EXPECT_EQ(args["graphId"], cases[i].graphId) << cases[i].taskId;
    EXPECT_EQ(args["mapId"], cases[i].mapId) << cases[i].taskId;
    EXPECT_EQ(args["reportBytes"], kReport.size());
    EXPECT_EQ(args["reportFnv1a64"], testing::Fnv1a64Hex(kReport));
    EXPECT_EQ(args["host"], "127.0.0.1");
    EXPECT_EQ(args["port"], std::to_string(server_->Port()));
    EXPECT_EQ(args["user"], "demo");
    EXPECT_EQ(args["destPath"], Dest().string());
    EXPECT_EQ(args["reportName"], "Cell map");
    EXPECT_EQ(args["jobId"], "50");
    EXPECT_FALSE(calls[i].contains("error"));
  }
  // Tasks 701 and 702 are not enterprise tasks, so each call made its own GUID.
  EXPECT_NE(calls[0]["args"]["groupGuid"], calls[1]["args"]["groupGuid"]) << "a fresh identifier per call";
}

// The same task object runs twice with the group already set, and only IsEnterprise changes
// between the runs. This shows that a group alone is not enough for its GUID to be sent.
TEST_F(MapGraph, AnEnterpriseTaskSendsItsGroupsIdentifier) {
  WithCore([&](testing::RequestClient& client, const std::shared_ptr<CMain>& main) {
    auto group = std::make_shared<CEaGroupItem>();
    group->GUID = "{5B0F3C1E-0000-4000-8000-000000000701}";
    const auto task = Task(client, main, "701");
    task->EnterpriseInfo(group);
    EXPECT_EQ(DoMapGraph(*task, ReportPath()), "");
    task->IsEnterprise(true);
    EXPECT_EQ(DoMapGraph(*task, ReportPath()), "");
  });
  const auto calls = OutputCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0]["args"]["groupGuid"], "{5B0F3C1E-0000-4000-8000-000000000701}") << "not an enterprise task";
  EXPECT_EQ(calls[1]["args"]["groupGuid"], "{5B0F3C1E-0000-4000-8000-000000000701}");
}

// The queried column tells how far a case gets. A vanished report is noticed only after the
// select, so the request count grows by one, while a malformed id stops before it. The id "7e2"
// would pass a loose numeric conversion as 700, and "-701" is a whole number but still refused.
TEST_F(MapGraph, FailuresAreReportedOnceAndStopBeforeTheOutputServer) {
  const struct {
    const char* taskId;
    std::string path;
    bool queried;
  } cases[] = {
      {"701", (Dest() / "vanished.tmp").string(), true},
      {"701 OR 1=1", ReportPath(), false},
      {"7e2", ReportPath(), false},
      {"-701", ReportPath(), false},
      {"", ReportPath(), false},
  };
  WithCore([&](testing::RequestClient& client, const std::shared_ptr<CMain>& main) {
    for (const auto& c : cases) {
      // Cleared for each case, so that a size of 1 below means exactly one report for this
      // failure.
      client.critical.clear();
      // The server's request log grows over all the cases, so each one compares with the count
      // just before its call.
      const size_t queries = testing::RequestsWith(*server_, "rg_tasklist").size();
      EXPECT_EQ(DoMapGraph(*Task(client, main, c.taskId), c.path), "MapGraph function failed") << c.taskId;
      EXPECT_EQ(client.critical.size(), 1u) << c.taskId;
      EXPECT_EQ(testing::RequestsWith(*server_, "rg_tasklist").size(), queries + (c.queried ? 1 : 0)) << c.taskId;
    }
  });
  EXPECT_TRUE(OutputCalls().empty());
}

}  // namespace
}  // namespace webfetchwork
